// The main window's menus and its hook: the menu of the edition, its greyed and checked
// entries, the commands and function keys that become system requests, closing the window,
// dropped files, the clipboard count and the private messages of the script compiler.
#pragma once
#include <cstdint>
#include <vector>

#include "host/ui.h"
#include "host/winmsg.h"

// The first window hook of the main window.
int main_wnd_hook(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// Picks the menu by the edition keys ("LARKMENU" ... "USEEXTRASETUP", else "VELMAR_MAIN").
void menu_choose();
// Removes and greys entries by the configuration keys (once the window exists).
void menu_adjust();
// Removes the wide-mode entry, or checks it by the "WideMode" setting.
void menu_wide_mode_entry();
// Deletes the entry of that command id wherever it is in the menu.
void menu_remove_entry(int id);
// Keeps the menu aside and takes the bar off the window; Alt and F10 bring it back.
void menu_bar_hide();
// Brings checks and greyed entries up to date and redraws the bar.
void menu_refresh();
// The key that toggles full screen (F4, or F2).
void menu_fullscreen_key_set(uint32_t vk);
// Opens the "HELP_FILE" document (nothing when it is "none").
void help_open();

// Greys or ungreys, checks or unchecks the entry of that id (the links of the shell settings).
void menu_enable(int id, int enabled);
void menu_check(int id, int checked);

// The menu in force (also while kept aside), its resource name, and whether the bar is shown.
const std::vector<HostMenuItem>& menu_tree();
const char* menu_resource_name();
bool menu_bar_shown();
// The entry of that id, or null.
const HostMenuItem* menu_find(int id);

// The last script source dropped on the main window (260 bytes; empty when none).
void wnd_drop_path_set(const char* path);
const char* wnd_drop_path_get();
void wnd_drop_path_clear();
// Clipboard changes seen since the count was last taken; taking it resets it.
int wnd_clipboard_count_take();
// Whether a compile finished since the flag was cleared (the compiler's messages set it).
bool wnd_compile_done_get();
void wnd_compile_done_clear();

// What the commands call outside the menu. Start-up uses the real operations; tests put
// recorders in place.
struct MenuCalls {
  int (*request_try)(int code) = nullptr;
  void (*request_post)(int code) = nullptr;
  int (*request_current)() = nullptr;
  bool (*save_allowed)() = nullptr;                // a save is possible now
  int (*ask)(const char* text) = nullptr;          // the Yes/No question (CP932); 1 Yes
  void (*shutdown)() = nullptr;                    // the orderly shutdown (does not return)
  void (*dialog)(const char* name) = nullptr;      // opens a dialog by its resource name
  void (*capture_screen)() = nullptr;
  void (*compiler_run)(const char* folder) = nullptr;
  void (*open_document)(const char* target) = nullptr;   // CP932 path or address
  void (*editor_open)(const char* file, int line) = nullptr;
  void (*open_debug_log)() = nullptr;
};
// Every member set; null: the real operations again.
void menu_calls_set(const MenuCalls* calls);
// Test hook: the menu, the flags and the calls back to their start.
void menu_reset();
