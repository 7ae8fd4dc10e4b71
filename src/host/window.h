// The main window of the host layer and its message queue. Everything the window sees (keys,
// mouse, focus, size, closing, exposure, dropped files, clipboard changes) is turned into a
// message {window, message, wParam, lParam} in the numbers of host/winmsg.h, queued in order
// with the messages that the engine posts itself, and handed to the window's procedure by
// host_dispatch_message. Timers and the invalid region produce WM_TIMER and WM_PAINT when
// nothing else is waiting. Key, mouse-button and lock state are tracked here from the messages
// this layer produces, so a synthesised event counts exactly as a real one.
//
// All operations belong to the main thread (the one that called host_video_init), except
// host_post_message and host_post_quit, which any thread may call.
#pragma once
#include <climits>
#include <cstdint>
#include <string>

#include "host/winmsg.h"

struct HostMsg {
  WinHandle hwnd = 0;   // 0 for a message to the thread (WM_QUIT)
  uint32_t msg = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

struct HostRect {
  int x = 0, y = 0, w = 0, h = 0;
};

using HostWndProc = LResult (*)(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// Video: starts SDL's video. Without SDL_VIDEODRIVER, a display that cannot be opened makes it
// fall back to the offscreen driver, then to the dummy driver. 0, or -1 when no driver starts.
int host_video_init();
void host_video_quit();
// Name of the running video driver ("x11", "wayland", "offscreen", ...); "" before init.
const char* host_video_driver();
// True when no player can see a window: VELMAR_HEADLESS set to anything but "0", no video, or
// the offscreen or dummy driver. Boxes then answer by themselves.
bool host_headless();
// True on the thread that started the video (the main thread).
bool host_is_main_thread();

enum : int { HOST_POS_DEFAULT = INT_MIN };

// Creates the one window (title in CP932) with a client area of w x h (at least 1 x 1) at the
// screen position x, y (HOST_POS_DEFAULT: centred), hidden until host_window_show. Returns its
// handle (positive, never reused), or 0 when it cannot be made or a window already exists.
// WM_CREATE is sent to proc before the call returns.
WinHandle host_window_create(const char* title, int x, int y, int w, int h, HostWndProc proc);
// Sends WM_DESTROY to the procedure, then closes the window; its queued messages, timers and
// region go with it.
void host_window_destroy(WinHandle hwnd);
bool host_window_exists(WinHandle hwnd);
WinHandle host_window_current();   // the window that exists, or 0

void host_window_show(WinHandle hwnd, bool shown);
void host_window_raise(WinHandle hwnd);   // to the front, with the input focus
void host_window_set_title(WinHandle hwnd, const char* title);   // CP932
void host_window_set_topmost(WinHandle hwnd, bool on);            // kept above other windows
// Whether the desktop may start its screen saver (and power the monitor down).
void host_screen_saver_allow(bool allow);
std::string host_window_get_title(WinHandle hwnd);               // CP932; "" without window
// The client area lies below the menu band's rows while the band is shown: its size, the mouse
// positions of messages, the invalid region and painting are all in client pixels.
bool host_window_client_size(WinHandle hwnd, int* w, int* h);
void host_window_set_client_size(WinHandle hwnd, int w, int h);
bool host_window_position(WinHandle hwnd, int* x, int* y);
void host_window_set_position(WinHandle hwnd, int x, int y);
bool host_window_minimized(WinHandle hwnd);
bool host_window_has_focus(WinHandle hwnd);

// Queue. Posting never waits; messages come out in the order they were posted or produced.
void host_post_message(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);
void host_post_quit(int code);
// Takes the next message without waiting: queued messages first (after turning the pending
// window events into messages), then a due timer, then WM_PAINT when the region is not empty.
bool host_peek_message(HostMsg* out);
// Calls the window's procedure; 0 for a window that does not exist.
LResult host_dispatch_message(const HostMsg& m);
LResult host_send_message(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);
// What the system does with a message no hook handled: WM_CLOSE destroys the window,
// WM_SYSCOMMAND SC_CLOSE posts WM_CLOSE, WM_NCHITTEST answers HTCLIENT, the rest gives 0.
LResult host_def_window_proc(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// Timers: WM_TIMER with wParam = id about every period ms of host_time_ms (at most one
// pending per timer). Setting an existing id restarts it with the new period.
int host_set_timer(WinHandle hwnd, uintptr_t id, uint32_t period_ms);
int host_kill_timer(WinHandle hwnd, uintptr_t id);   // 0, or -1 when there is no such timer

// Invalid region (kept as its bounding rectangle in client pixels). r null: the whole client.
void host_invalidate(WinHandle hwnd, const HostRect* r);
void host_validate(WinHandle hwnd, const HostRect* r);
bool host_update_rect(WinHandle hwnd, HostRect* out);   // false when nothing is invalid
// During WM_PAINT: the rectangle being painted. Taking WM_PAINT from the queue validates it, so
// a paint that draws nothing does not repeat.
HostRect host_paint_rect();

// Key state in the shape the engine reads it: bit 15 (0x8000) while down, bit 0 the toggle
// (CapsLock, NumLock, ScrollLock on; other keys flip with every press). Index = virtual key.
int host_key_state(uint32_t vk);
// Presses (up = false) or releases a key as if the player did: the key message is queued and
// the state updated, as the system's synthesised keyboard input does.
void host_key_event(uint32_t vk, bool up);
// Mouse-button flags of the MK_ set for the current state, as put into mouse messages.
uint32_t host_mouse_flags();
// Confines nothing; asks that the mouse be reported outside the window while a button is held.
void host_mouse_capture(bool on);

// Dropped files: the wParam of WM_DROPFILES names a drop; the files are CP932 paths.
int host_drop_count(WParam drop);
std::string host_drop_file(WParam drop, int index);
void host_drop_finish(WParam drop);

// Clipboard text (CP932; converted at this boundary). Without video a private clipboard stands
// in. Setting returns 0 or -1.
int host_clipboard_set_text(const char* text);
bool host_clipboard_get_text(std::string* out);
