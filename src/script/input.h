// Keyboard and mouse input state: per key a down flag and the script-clock time of its last
// press, copied once per pass so that every thread of a pass sees the same input.
//
// Minimal stand-in: the key state, presses, the pass copy, CapsLock and the enabled switch are
// here; the window hook, the key table, the repeat filter and the mouse conversions arrive with
// the input module itself.
#pragma once
#include <cstdint>

// Pseudo keys.
enum : int {
  KEY_TAB = 128, KEY_SHIFT_TAB = 129, KEY_DECIDE = 130, KEY_CANCEL = 131, KEY_UP = 132,
  KEY_DOWN = 133, KEY_RIGHT = 134, KEY_LEFT = 135, KEY_MIDDLE = 136, KEY_EXTRA = 147,
  KEY_WHEEL_UP = 33, KEY_WHEEL_DOWN = 34,
};

void input_init();
// Once per pass: copies the live state to the pass copy and samples CapsLock.
void input_snapshot();
// Records a press (down) or a release of index k at the pass clock.
void input_button_event(int k, bool down);
// Takes a press of k: the pass copy's press time when less than 60 ms old, else 0.
int32_t input_take_press(int k);
// Whether k is held, or was pressed less than 15 ms ago, in the pass copy.
int input_is_down(int k);
// CapsLock as the skip switch / as the auto switch (by the setting "CAPSMODE").
int input_caps_skip();
int input_caps_auto();
// Sends a CapsLock press and release when its toggle state differs from on.
void input_capslock_set(int on);
int input_capslock_get();
// One press of the middle pseudo key.
void input_press_middle();
int input_event_count();
void input_disable();
void input_enable();
int input_is_disabled();
// Mouse position in script coordinates.
int input_mouse_x();
int input_mouse_y();
void input_mouse_set(int x, int y);
void input_mouse_warp(int x, int y);
int input_mouse_inside();
// How the space key acts in messages ("ERASEONSPACE").
void input_space_mode_set(int mode);
