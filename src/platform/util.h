// Small services of the platform layer: the Shift-JIS lead-byte test, the input method of the
// main window, centring of dialogs, the modeless wait notice and the parking of other desktop
// windows around full screen.
#pragma once
#include <cstdint>

#include "host/winmsg.h"

// 1 for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC) in the low 8 bits of c, else 0.
int sjis_is_lead(int c);

// Input method (text input) of the main window: off while the game runs, on while a dialog with
// text entry is open. Turning it off also adds ime_notify_filter to the window hooks.
void ime_disable();
void ime_enable();
int ime_is_enabled();
// Window hook while the input method is off: handles (swallows) the input method's notices that
// its status window closes or opens (WM_IME_NOTIFY, wParam 1 or 2); passes everything else.
int ime_notify_filter(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// Top-left corner that centres a w x h window over the rectangle (ox, oy, ow, oh) and keeps it
// on a screen of sw x sh (a window larger than the screen goes to the top-left corner).
void center_window_over(int w, int h, int ox, int oy, int ow, int oh, int sw, int sh, int* x, int* y);
// The same over the whole screen, without keeping it on the screen.
void center_window_on_screen(int w, int h, int sw, int sh, int* x, int* y);

// The modeless wait notice (template "NAMECACHE": "BOOTING VELMAR...", "フォルダ情報の読み込み中…").
// Opening closes a notice that is open first. 0 shown, -1 for an unknown template.
int wait_dlg_open(const char* template_name);
// 0 closed, 1 when none was open.
int wait_dlg_close();
// 1 while a wait notice is shown (tests).
int wait_dlg_is_open();

// Park and restore the other desktop windows around full screen. The desktop keeps other
// programs' windows apart from a full-screen game by itself, so these do nothing here.
void desktop_windows_save();
void desktop_windows_restore();
