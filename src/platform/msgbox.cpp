// The engine's message boxes over the host's box.
#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "host/msgbox.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/wnd.h"

void msgbox_format(char out[1024], const char* fmt, va_list ap) {
  if (!fmt) {
    out[0] = 0;
    return;
  }
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) {
    out[0] = 0;
    return;
  }
  std::string full((size_t)n + 1, '\0');
  std::vsnprintf(full.data(), full.size(), fmt, ap);
  size_t len = cp932_cut(full.data(), (size_t)n, 1023);
  std::memcpy(out, full.data(), len);
  out[len] = 0;
}

enum BoxKind { BOX_ERROR, BOX_WARNING, BOX_INFO, BOX_QUESTION };

// The common steps: error hook for error boxes, main window to the front, clipboard for error
// and warning texts, then the box. The first three touch the window and belong to the main
// thread; a box shown from another thread (the stream player's) skips them.
static int show(BoxKind kind, unsigned flags, const char* fmt, va_list ap) {
  char text[1024];
  msgbox_format(text, fmt, ap);
  bool main = host_is_main_thread();
  if (main) {
    if (kind == BOX_ERROR) wnd_call_error_hook();
    if (WinHandle w = wnd_get_main_window()) host_window_raise(w);
    if (kind == BOX_ERROR || kind == BOX_WARNING) clipboard_put_message(text);
  }
  // Before the main window the box carries the game's title once the configuration file is
  // read, else the program's name.
  std::string caption = wnd_get_title();
  if (caption.empty()) caption = env_count() > 0 ? cfg_title() : "velmar";
  return host_message_box(text, caption.c_str(), flags);
}

void error_box_retry(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int a = show(BOX_ERROR, MB_TOPMOST | MB_ICONERROR | MB_RETRYCANCEL, fmt, ap);
  va_end(ap);
  if (a == IDRETRY) return;
  wnd_call_exit_hook();
  std::exit(-1);
}

void error_box(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  show(BOX_ERROR, MB_TOPMOST | MB_ICONERROR | MB_OK, fmt, ap);
  va_end(ap);
}

void warning_box(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  show(BOX_WARNING, MB_TOPMOST | MB_ICONWARNING | MB_OK, fmt, ap);
  va_end(ap);
}

void info_box(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  show(BOX_INFO, MB_TOPMOST | MB_OK, fmt, ap);
  va_end(ap);
}

int question_box(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int a = show(BOX_QUESTION, MB_ICONQUESTION | MB_YESNO, fmt, ap);
  va_end(ap);
  return a == IDYES ? 1 : 0;
}
