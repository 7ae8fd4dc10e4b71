// Backlogs of any bytes (as a save file may bring them): every walk, the counts, cutting the
// last screen and the replay from the end and from positions the data names. Each must end
// without reading outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/font.h"
#include "platform/runmode.h"
#include "script/builtin_table.h"
#include "script/dispatch.h"
#include "script/hooks.h"
#include "script/thread.h"
#include "shell/module.h"
#include "text/backlog.h"
#include "text/font.h"
#include "text/message.h"

namespace {

uint8_t code[16];

// Runs the replay built-in from pos as the interpreter would: again while it moves ip back.
void replay(int32_t pos) {
  static const uint32_t key = builtin_by_name("message_replay")->key;
  TFontState* s = message_state();
  *s = font_state_new();
  s->page = 0;   // no page: lines are measured, not drawn
  current_frame->wait_frame = 0;
  int32_t top = current_frame->top;
  stack_push_int(pos);
  for (int step = 0; step < 200000; step++) {
    current_frame->ip = code + 8;
    builtin_call(key, 1, true);
    if (current_frame->ip != code) return;
    // Records may set any font size or move the area's cursor; keep the lines small.
    if (s->size < 1 || s->size > 64) s->size = 20;
    if (s->width < 1 || s->width > 64) s->width = 10;
    if (s->pitch < 1 || s->pitch > 64) s->pitch = 25;
  }
  while (current_frame->top > top) stack_pop();
  message_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    modules_install_all();
    run_mode_set(2);   // distribution: errors are silent
    host_font_double_on(HostFontDouble{});
    font_antialias_set(0);
    thread_switch(thread_create(0));
    return true;
  }();
  (void)ready;
  uint8_t* b = backlog_buffer();
  size_t n = size < size_t(BACKLOG_SIZE) ? size : size_t(BACKLOG_SIZE);
  std::memset(b, 0, BACKLOG_SIZE);
  std::memcpy(b + BACKLOG_SIZE - n, data, n);
  int32_t at = 0;
  if (size >= 2) at = (data[0] | data[1] << 8) % (BACKLOG_SIZE + 1);

  backlog_screen_count();
  backlog_page_count();
  backlog_prev_page(at);
  backlog_next_page(at);
  backlog_next_page(-1);
  replay(-1);
  std::memcpy(b + BACKLOG_SIZE - n, data, n);
  replay(-2);
  std::memcpy(b + BACKLOG_SIZE - n, data, n);
  replay(at);
  std::memcpy(b + BACKLOG_SIZE - n, data, n);
  backlog_drop_last();
  backlog_screen_count();
  return 0;
}
