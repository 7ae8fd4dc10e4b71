// Input state (stand-in until the window hook and the key table are built; see input.h).
#include "script/input.h"

#include "host/intmath.h"
#include "platform/config.h"
#include "script/clock.h"

#include <cstring>

namespace {

struct TInputState {
  uint8_t key_down[256];
  int32_t press_time[256];
  int32_t mouse_x, mouse_y;
};

TInputState input_live, input_frame;
int caps_toggle, caps_sample;
int event_count;
bool disabled;

bool valid(int k) { return k >= 0 && k < 256; }

}  // namespace

void input_init() {
  std::memset(input_live.key_down, 0, sizeof input_live.key_down);
  std::memset(input_live.press_time, 0, sizeof input_live.press_time);
  std::memset(input_frame.key_down, 0, sizeof input_frame.key_down);
  std::memset(input_frame.press_time, 0, sizeof input_frame.press_time);
}

void input_snapshot() {
  if (input_is_disabled()) {
    input_frame = TInputState{};
    caps_sample = 0;
    return;
  }
  input_frame = input_live;
  caps_sample = caps_toggle;
}

void input_button_event(int k, bool down) {
  if (!valid(k)) return;
  if (!down) {
    input_live.key_down[k] = 0;
    return;
  }
  input_live.key_down[k] = 1;
  input_live.press_time[k] = (int32_t)vm_time;
  event_count++;
}

int32_t input_take_press(int k) {
  if (!valid(k) || input_is_disabled()) return 0;
  input_live.press_time[k] = 0;
  int32_t t = input_frame.press_time[k];
  if (t != 0 && i32_sub((int32_t)vm_time, t) < 60) return t;
  return 0;
}

int input_is_down(int k) {
  if (!valid(k) || input_is_disabled()) return 0;
  if (input_frame.key_down[k]) return 1;
  int32_t t = input_frame.press_time[k];
  return t != 0 && i32_sub((int32_t)vm_time, t) < 15;
}

int input_caps_skip() { return cfg_caps_mode() == 0 ? caps_sample : 0; }
int input_caps_auto() { return cfg_caps_mode() == 1 ? caps_sample : 0; }

void input_capslock_set(int on) { caps_toggle = on != 0; }
int input_capslock_get() { return caps_toggle; }

void input_press_middle() {
  input_button_event(KEY_MIDDLE, true);
  input_button_event(KEY_MIDDLE, false);
}
int input_event_count() { return event_count; }

void input_disable() { disabled = true; }
void input_enable() { disabled = false; }
int input_is_disabled() { return disabled; }

int input_mouse_x() { return input_frame.mouse_x; }
int input_mouse_y() { return input_frame.mouse_y; }
void input_mouse_set(int x, int y) {
  if (x == -10000) return;
  input_live.mouse_x = input_frame.mouse_x = x;
  input_live.mouse_y = input_frame.mouse_y = y;
}
void input_mouse_warp(int x, int y) { input_mouse_set(x, y); }
int input_mouse_inside() { return 0; }

static int space_mode = 0;
void input_space_mode_set(int mode) { space_mode = mode; }
