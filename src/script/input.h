// Keyboard and mouse input state: per key a down flag and the script-clock time of its last
// press, and the mouse position, written by the main window's input hook and copied once per
// pass so that every thread of a pass sees the same input. Keys reach the scripts as pseudo
// keys through the key table; Shift, Ctrl and CapsLock switch skipping on the way.
#pragma once
#include <cstdint>

#include "host/winmsg.h"

// Pseudo keys.
enum : int {
  KEY_TAB = 128, KEY_SHIFT_TAB = 129, KEY_DECIDE = 130, KEY_CANCEL = 131, KEY_UP = 132,
  KEY_DOWN = 133, KEY_RIGHT = 134, KEY_LEFT = 135, KEY_MIDDLE = 136, KEY_EXTRA = 147,
  KEY_WHEEL_UP = 33, KEY_WHEEL_DOWN = 34,
};

// Key table entry bits: the key itself, the pseudo keys 130 to 136 (bits 1 to 7) and 147.
enum : uint16_t {
  KT_SELF = 0x001, KT_DECIDE = 0x002, KT_CANCEL = 0x004, KT_UP = 0x008, KT_DOWN = 0x010,
  KT_RIGHT = 0x020, KT_LEFT = 0x040, KT_MIDDLE = 0x080, KT_EXTRA = 0x100, KT_MAIN_WINDOW = 0x200,
};

// One key's state and presses, as written by the hook and as copied for a pass.
struct TInputState {
  uint8_t key_down[256];   // 1 while the key or pseudo key is held
  int32_t press_time[256]; // script-clock time of the last press, 0 none
  int32_t mouse_x, mouse_y;  // client pixels
};

// Installs the input hook once; clears keys and presses of both copies and the keyboard lock;
// sets the joystick's single key map. Engine reset and the end of dialogs call it.
void input_init();
// The main window's input hook: keys, buttons, wheel, focus and the pointer into the state.
int input_wnd_hook(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);
// Once per pass: copies the live state to the pass copy and samples CapsLock (both cleared
// while input is disabled).
void input_snapshot();
// Records a press (down) of index k at the pass clock, through the repeat filter for decide,
// cancel and middle, or releases k.
void input_button_event(int k, bool down);
// Takes a press of k: the pass copy's press time when less than 60 ms old, else 0.
int32_t input_take_press(int k);
// Whether k is held, or was pressed less than 15 ms ago, in the pass copy.
int input_is_down(int k);
// The virtual key of the last key press: taken (and cleared), or cleared.
int input_last_key_take();
void input_last_key_clear();
// Whether the mouse (not the keyboard) was used last.
int input_mouse_moved();
void input_mouse_moved_set(int on);
// CapsLock as the skip switch / as the auto switch (by the setting "CAPSMODE").
int input_caps_skip();
int input_caps_auto();
// Sends a CapsLock press and release when its toggle state differs from on.
void input_capslock_set(int on);
// CapsLock's toggle state, 0 or 1.
int input_capslock_get();
// One press of the middle pseudo key through the repeat filter, released at once.
void input_press_middle();
// Arms the repeat filter: presses of the masked buttons (1 decide, 2 cancel, 4 middle) that
// follow the last one within 350 ms are swallowed, at most three.
void input_repeat_arm(int mask);
// Every recorded press counts one.
int input_event_count();
void input_disable();
void input_enable();
// The disabled flag, unless a system request is being carried out.
int input_is_disabled();
// The keyboard lock: keys then switch skipping but record nothing. Returns the old state.
int input_lock_set();
int input_locked();
// The pass copy's mouse position in script coordinates.
int input_mouse_x();
int input_mouse_y();
// Stores a position in script coordinates in both copies (x = -10000: the last real one).
void input_mouse_set(int x, int y);
// As input_mouse_set, and moves the pointer there.
void input_mouse_warp(int x, int y);
// Whether the pointer is over the window and inside the view area.
int input_mouse_inside();
// The space key: 0 itself and decide, 1 itself and the extra key ("ERASEONSPACE").
void input_space_mode_set(int mode);
// The key table entry of a virtual key.
uint16_t input_key_entry(int vk);
// The live and the pass copy (tests, benchmarks).
const TInputState& input_live_state();
const TInputState& input_frame_state();
