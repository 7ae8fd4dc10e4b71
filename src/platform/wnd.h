// The main window shell: the chain of window hooks that every module registers on the main
// window, its class procedure, the message pump, the error and exit callbacks, the window
// title and the clipboard helpers of the message boxes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/winmsg.h"

// A window hook: nonzero means the hook handled the message. Every hook sees every message.
using WndHook = int (*)(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);
using WndCallback = void (*)();

enum : int { WND_HOOK_MAX = 256 };

void wnd_set_main_window(WinHandle hwnd);
WinHandle wnd_get_main_window();
// The main window's title (CP932, at most 259 bytes) in a buffer of 260 bytes that the next
// call overwrites; "" without a main window.
const char* wnd_get_title();

// 0 added in the first empty slot; 1 when already present or the table is full.
int wnd_hook_add(WndHook hook);
// 0 removed (later hooks move down one slot); 1 when not found.
int wnd_hook_remove(WndHook hook);
// Sets what main_wnd_proc returns for the message the calling hook is handling.
void wnd_hook_set_result(LResult value);
// The hook in slot i, or null (tests, diagnostics).
WndHook wnd_hook_at(int i);

// The window class procedure: offers the message to every hook in slot order; the result of
// the last hook that handled it, else the default window procedure's. WM_DESTROY posts the
// quit message with code 0 and is seen by no hook.
LResult main_wnd_proc(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// Dispatches every waiting message without waiting and returns their number. A quit message
// ends the process with its wParam as the exit code.
int wnd_pump_messages();

void wnd_set_error_hook(WndCallback fn);
// Runs the error hook (it leaves full screen); every module calls this before it opens a
// modal window or another program.
void wnd_call_error_hook();
void wnd_set_exit_hook(WndCallback fn);
// Runs the exit hook (the orderly shutdown) when one is set.
void wnd_call_exit_hook();

// Puts text on the clipboard and marks that the engine put it there: the next box message is
// appended to it. 0, or -1 when it cannot be placed.
int clipboard_set_text(const char* text);
// Copies the clipboard text into buf (at most n - 1 bytes, cut on a character boundary, always
// terminated) and returns its length; 0 and "" when there is no text.
int clipboard_get_text(char* buf, size_t n);
// Puts a box message on the clipboard: appended to the engine's own last clipboard text when
// it fits within 4096 bytes, else alone (at most 4095 bytes). 0 or -1.
int clipboard_put_message(const char* text);
