// The main window's menus and its hook: the operations start-up calls.
//
// Minimal stand-in: there is no menu bar yet. The hook answers the closing of the window
// (the question, then the orderly shutdown) and the private end message; keys and menu
// commands arrive with the main-window module itself.
#pragma once
#include <cstdint>

#include "host/winmsg.h"

// The first window hook of the main window.
int main_wnd_hook(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// Picks the menu by the edition keys.
void menu_choose();
// Adjusts the entries by configuration keys; the wide-mode entry; removes one entry.
void menu_adjust();
void menu_wide_mode_entry();
void menu_remove_entry(int id);
// Hides the menu bar (the menu stays reachable by Alt and F10).
void menu_bar_hide();
void menu_refresh();
// The key that toggles full screen (F4, or F2).
void menu_fullscreen_key_set(uint32_t vk);

// The last script source dropped on the main window (260 bytes; empty when none).
void wnd_drop_path_set(const char* path);
const char* wnd_drop_path_get();
void wnd_drop_path_clear();
