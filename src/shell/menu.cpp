// Main window menus and hook (stand-in until the main-window module is built; see menu.h).
#include "shell/menu.h"

#include <cstring>
#include <string>

#include "host/cp932.h"
#include "platform/msgbox.h"
#include "shell/shutdown.h"

static uint32_t fullscreen_key = VK_F4;

int main_wnd_hook(WinHandle, uint32_t msg, WParam, LParam) {
  if (msg == WM_CLOSE) {
    if (question_box("%s", cp932_text("終了してよろしいですか？"))) app_shutdown();
    return 1;
  }
  if (msg == WM_APP_TERMINATE) {
    app_shutdown();
    return 1;
  }
  return 0;
}

void menu_choose() {}
void menu_adjust() {}
void menu_wide_mode_entry() {}
void menu_remove_entry(int) {}
void menu_bar_hide() {}
void menu_refresh() {}
void menu_fullscreen_key_set(uint32_t vk) { fullscreen_key = vk; }

namespace {
char drop_path[260];
}

void wnd_drop_path_set(const char* path) {
  size_t n = path ? std::strlen(path) : 0;
  if (n > sizeof drop_path - 1) n = 0;   // a path that does not fit is no drop path
  if (n) std::memcpy(drop_path, path, n);
  drop_path[n] = '\0';
}
const char* wnd_drop_path_get() { return drop_path; }
void wnd_drop_path_clear() { drop_path[0] = '\0'; }

