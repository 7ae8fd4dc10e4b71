// The text instructions, until the message layer exists: their operands are skipped and
// nothing is shown.
#include <cstring>

#include "script/interp.h"
#include "script/thread.h"
#include "script/vm.h"

static void skip_bytes() {
  uint16_t n = vm_read_u16();
  current_frame->ip += n;
}

void message_text_instr() { skip_bytes(); }
int message(int) { return 0; }
void message_record_instr() { skip_bytes(); }
