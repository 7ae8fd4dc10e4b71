// Script errors, for now without the script position, the debug log and the editor: the text
// goes to the Retry/Cancel box.
#include "script/error.h"

#include <cstdarg>
#include <cstdio>

#include "platform/msgbox.h"
#include "script/vm.h"

void vm_error(const char* fmt, ...) {
  if (run_mode_get() == 1) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  error_box_retry("%s", text);
}
