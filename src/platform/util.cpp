// Small platform services.
#include "platform/util.h"

#include <cstdio>
#include <cstring>

#include "host/cp932.h"
#include "host/ime.h"
#include "platform/wnd.h"

namespace {

// Switches text input on and off together with the hook that goes with it, works out window
// corners and keeps the flag of the wait notice. The two flags are independent and the centring
// code touches neither. ime_enable takes out the hook that ime_disable adds, so a disabled stretch
// ends with a call to it.
int ime_on = 1;
int wait_open = 0;

constexpr WParam kImeCloseStatus = 1, kImeOpenStatus = 2;   // WM_IME_NOTIFY wParam

}  // namespace

int sjis_is_lead(int c) { return cp932_is_lead((unsigned char)(c & 0xFF)) ? 1 : 0; }

void ime_disable() {
  ime_on = 0;
  host_text_input_set(false);
  // A second ime_disable still leaves one copy, as wnd_hook_add refuses a hook already in the
  // chain.
  wnd_hook_add(ime_notify_filter);
}

void ime_enable() {
  wnd_hook_remove(ime_notify_filter);
  ime_on = 1;
  host_text_input_set(true);
}

int ime_is_enabled() { return ime_on; }

int ime_notify_filter(WinHandle, uint32_t msg, WParam wparam, LParam) {
  if (msg != WM_IME_NOTIFY || (wparam != kImeCloseStatus && wparam != kImeOpenStatus)) return 0;
  wnd_hook_set_result(0);
  return 1;
}

void center_window_over(int w, int h, int ox, int oy, int ow, int oh, int sw, int sh, int* x, int* y) {
  // 64-bit sums: no rectangle the window layer reports can overflow them.
  long long cx = (long long)ox + ((long long)ow - w) / 2;
  long long cy = (long long)oy + ((long long)oh - h) / 2;
  long long maxx = (long long)sw - w, maxy = (long long)sh - h;
  // The upper limit comes before zero: a width of 800 on a 640 screen gives maxx -160, which the
  // later test raises to 0.
  if (cx > maxx) cx = maxx;
  if (cy > maxy) cy = maxy;
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  if (x) *x = (int)cx;
  if (y) *y = (int)cy;
}

void center_window_on_screen(int w, int h, int sw, int sh, int* x, int* y) {
  if (x) *x = (int)(((long long)sw - w) / 2);
  if (y) *y = (int)(((long long)sh - h) / 2);
}

int wait_dlg_open(const char* template_name) {
  // Runs before the name is checked, so an unknown template also closes an open notice.
  wait_dlg_close();
  if (!template_name || std::strcmp(template_name, "NAMECACHE") != 0) return -1;
  // No window exists while folders are indexed at start-up: the notice is a line of the log.
  std::fprintf(stderr, "[BOOTING VELMAR...] フォルダ情報の読み込み中…\n");
  wait_open = 1;
  return 0;
}

int wait_dlg_close() {
  if (!wait_open) return 1;
  wait_open = 0;
  return 0;
}

int wait_dlg_is_open() { return wait_open; }

void desktop_windows_save() {}
void desktop_windows_restore() {}
