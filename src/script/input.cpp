// Keyboard and mouse input: the input hook of the main window, the key table, the repeat
// filter, the pass copy and the queries of the interpreter and the built-ins (see input.h).
#include "script/input.h"

#include <cstring>

#include "host/clock.h"
#include "host/input.h"
#include "host/intmath.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/wnd.h"
#include "script/clock.h"
#include "script/hooks.h"
#include "script/request.h"
#include "script/skip.h"

namespace {

TInputState input_live, input_frame;
int event_count;
int last_key;
bool mouse_moved = true;       // the mouse, not the keyboard, was used last
bool mouse_tracked;            // the pointer is over the window
int32_t real_x, real_y;        // the last position the mouse itself gave (client pixels)
int32_t raw_x = -1, raw_y = -1;  // the previous position of a mouse message
bool disabled;
bool kb_lock;
int caps_sample;
// Repeat filter.
int rep_mask, rep_count;
uint32_t rep_time;
// Whether auto mode ran when Shift or Ctrl went down.
bool auto_was;
bool hooked;

uint16_t key_table[256];

bool valid(int k) { return k >= 0 && k < 256; }

// The defaults: most keys record themselves, the rest raise the pseudo keys.
struct KeyTableInit {
  KeyTableInit() {
    auto self = [](int a, int b) { for (int k = a; k <= b; k++) key_table[k] |= KT_SELF; };
    for (int k : {5, 9, 12, 13, 16, 17, 20, 23, 27, 32, 45, 46, 47, 144, 145}) key_table[k] |= KT_SELF;
    self(33, 40);
    self(48, 57);
    self(65, 90);
    self(96, 111);
    for (int k : {13, 32, 88}) key_table[k] |= KT_DECIDE;              // Enter, Space, X
    for (int k : {27, 35, 45, 46, 90, 96}) key_table[k] |= KT_CANCEL;  // Esc, End, Ins, Del, Z, NumPad0
    key_table[VK_UP] |= KT_UP;
    key_table[VK_NUMPAD0 + 8] |= KT_UP;
    key_table[VK_DOWN] |= KT_DOWN;
    key_table[VK_NUMPAD0 + 2] |= KT_DOWN;
    // NumPad4 lies left of the keypad's centre and NumPad6 right of it, as the click-area
    // navigation and the joystick's second map read them.
    key_table[VK_RIGHT] |= KT_RIGHT;
    key_table[VK_NUMPAD0 + 6] |= KT_RIGHT;
    key_table[VK_LEFT] |= KT_LEFT;
    key_table[VK_NUMPAD0 + 4] |= KT_LEFT;
    for (int k : {16, 17, 20}) key_table[k] |= KT_MIDDLE;               // Shift, Ctrl, CapsLock
    for (int k = (int)VK_F1; k <= (int)VK_F24; k++) key_table[k] = KT_MAIN_WINDOW;
  }
} key_table_init;

int caps_toggle() { return host_key_state(VK_CAPITAL) & 1; }
bool shift_held() { return (host_key_state(VK_SHIFT) & 0x8000) != 0; }

// The repeat filter for button bit b: false when the press is swallowed.
bool repeat_pass(int b) {
  uint32_t now = host_time_ms();
  if ((rep_mask & b) && (int32_t)(now - rep_time) < 350) {
    rep_time = now;
    if (rep_count <= 1) rep_mask = 0;
    rep_count--;
    return false;
  }
  rep_time = now;
  rep_mask = 0;
  return true;
}

void release(int k) {
  if (valid(k)) input_live.key_down[k] = 0;
}

// Presses and releases of a key table entry's pseudo keys.
void entry_press(uint16_t e) {
  if (e & KT_DECIDE) input_button_event(KEY_DECIDE, true);
  if (e & KT_CANCEL) input_button_event(KEY_CANCEL, true);
  if (e & KT_MIDDLE) input_button_event(KEY_MIDDLE, true);
  if (e & KT_UP) input_button_event(KEY_UP, true);
  if (e & KT_DOWN) input_button_event(KEY_DOWN, true);
  if (e & KT_RIGHT) input_button_event(KEY_RIGHT, true);
  if (e & KT_LEFT) input_button_event(KEY_LEFT, true);
  if (e & KT_EXTRA) input_button_event(KEY_EXTRA, true);
}
void entry_release(uint16_t e) {
  static const struct { uint16_t bit; int key; } kBits[] = {
      {KT_DECIDE, KEY_DECIDE}, {KT_CANCEL, KEY_CANCEL}, {KT_UP, KEY_UP}, {KT_DOWN, KEY_DOWN},
      {KT_RIGHT, KEY_RIGHT}, {KT_LEFT, KEY_LEFT}, {KT_MIDDLE, KEY_MIDDLE}, {KT_EXTRA, KEY_EXTRA}};
  for (const auto& b : kBits)
    if (e & b.bit) release(b.key);
}

void key_down(uint32_t v, LParam lp) {
  if (v > 255) return;
  last_key = (int)v;
  // A held key repeats its key-down; only the first one notes whether auto mode ran.
  bool first = ((uint32_t)lp & KF_REPEAT_BIT) == 0;
  bool choice = skip_to_choice_active();
  if (v == VK_SHIFT) {
    if (!caps_toggle() || input_is_disabled()) {
      if (first) auto_was = auto_mode_active();
      if (!choice) skip_set_mode(2);
    }
  } else if (v == VK_CAPITAL) {
    auto_was = auto_mode_active();
    if (!choice) skip_set_mode(0);
  } else if (v == VK_CONTROL) {
    if (first) auto_was = auto_mode_active();
    if (!choice) skip_set_mode(cfg_ctrl_key_default() ? 1 : 4);
  }
  uint16_t e = key_table[v];
  if (e & (KT_DECIDE | KT_CANCEL | KT_UP | KT_DOWN | KT_RIGHT | KT_LEFT)) {
    mouse_moved = false;
    request_clear();
  }
  if (kb_lock) return;
  if (v == VK_TAB && (e & KT_SELF)) {
    if (shift_held()) {
      input_button_event(KEY_SHIFT_TAB, true);
      input_button_event(KEY_RIGHT, true);
    } else {
      input_button_event(KEY_TAB, true);
      input_button_event(KEY_LEFT, true);
    }
  }
  if (e & KT_SELF) input_button_event((int)v, true);
  entry_press(e);
}

void key_up(uint32_t v) {
  if (v > 255) return;
  bool choice = skip_to_choice_active();
  if (v == VK_SHIFT || v == VK_CONTROL) {
    if (!choice) skip_set_mode(auto_was ? 3 : 0);
    auto_was = false;
  } else if (v == VK_CAPITAL) {
    auto_was = auto_mode_active();
    if (!choice) skip_set_mode(0);
  }
  if (kb_lock) return;
  if (v == VK_TAB)
    for (int k : {KEY_TAB, KEY_SHIFT_TAB, KEY_RIGHT, KEY_LEFT}) release(k);
  release((int)v);
  entry_release(key_table[v]);
}

// The pointer's client position from a mouse message: outside the view area the buttons'
// pseudo keys are released and false returned. Inside, the live position follows the mouse
// while it is the one in use; after keyboard navigation a click at the unchanged position
// keeps the position the navigation stored.
bool mouse_at(LParam lp) {
  int x = lparam_x(lp), y = lparam_y(lp);
  if (!graphics_hooks().view_contains(x, y)) {
    release(KEY_DECIDE);
    release(KEY_CANCEL);
    release(KEY_MIDDLE);
    return false;
  }
  if (!mouse_moved && (x != raw_x || y != raw_y)) {
    mouse_tracked = true;
    mouse_moved = true;
  }
  raw_x = x;
  raw_y = y;
  if (mouse_moved) {
    input_live.mouse_x = real_x = x;
    input_live.mouse_y = real_y = y;
  }
  return true;
}

int button_key(uint32_t msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return KEY_DECIDE;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return KEY_CANCEL;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return KEY_MIDDLE;
    default: return 0;
  }
}

int32_t press_clock() {
  // 0 reads as "no press": a press at that instant is stored as 1.
  return vm_time == 0 ? 1 : (int32_t)vm_time;
}

}  // namespace

int input_wnd_hook(WinHandle, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_KEYDOWN: key_down((uint32_t)wparam, lparam); break;
    case WM_KEYUP: key_up((uint32_t)wparam); break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Alt does not open the menu bar while the keyboard is locked.
      if (kb_lock && wparam == VK_MENU) {
        wnd_hook_set_result(0);
        return 1;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: std::memset(input_live.key_down, 0, sizeof input_live.key_down); break;
    case WM_MOUSEWHEEL: {
      int delta = (int16_t)hiword(wparam);
      if (delta > 0) input_live.press_time[KEY_WHEEL_UP] = press_clock();
      else if (delta < 0) input_live.press_time[KEY_WHEEL_DOWN] = press_clock();
      break;
    }
    case WM_MOUSEMOVE:
      mouse_tracked = true;
      mouse_moved = true;
      mouse_at(lparam);
      break;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
      if (!mouse_at(lparam)) break;
      host_mouse_capture(true);
      input_button_event(button_key(msg), true);
      request_clear();
      mouse_moved = true;
      break;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
      host_mouse_capture(false);
      if (mouse_at(lparam)) release(button_key(msg));
      break;
    case WM_PARENTNOTIFY: {
      // A click on one of the program's own windows over the main window.
      int k = button_key(loword(wparam));
      uint32_t m = loword(wparam);
      if (k && m != WM_LBUTTONUP && m != WM_RBUTTONUP && m != WM_MBUTTONUP) {
        input_button_event(k, true);
        release(k);
        mouse_moved = true;
      }
      break;
    }
    case WM_MOUSELEAVE: mouse_tracked = false; break;
    default: break;
  }
  return 0;
}

void input_init() {
  if (!hooked) {
    hooked = true;
    wnd_hook_add(input_wnd_hook);
  }
  std::memset(input_live.key_down, 0, sizeof input_live.key_down);
  std::memset(input_live.press_time, 0, sizeof input_live.press_time);
  std::memset(input_frame.key_down, 0, sizeof input_frame.key_down);
  std::memset(input_frame.press_time, 0, sizeof input_frame.press_time);
  kb_lock = false;
  shell_hooks().joy_set_mode(1);
}

void input_snapshot() {
  if (input_is_disabled()) {
    std::memset(&input_frame, 0, sizeof input_frame);
    caps_sample = 0;
    return;
  }
  std::memcpy(&input_frame, &input_live, sizeof input_frame);
  caps_sample = caps_toggle();
}

void input_button_event(int k, bool down) {
  if (!valid(k)) return;
  if (!down) {
    input_live.key_down[k] = 0;
    return;
  }
  int bit = k == KEY_DECIDE ? 1 : k == KEY_CANCEL ? 2 : k == KEY_MIDDLE ? 4 : 0;
  if (bit && !repeat_pass(bit)) return;
  if (!skip_to_choice_active()) {
    if (k == KEY_DECIDE) skip_set_mode(8);
    else if (k == KEY_CANCEL) skip_set_mode(0);
  }
  input_live.key_down[k] = 1;
  input_live.press_time[k] = press_clock();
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

int input_last_key_take() {
  int k = last_key;
  last_key = 0;
  return k;
}
void input_last_key_clear() { last_key = 0; }

int input_mouse_moved() { return mouse_moved; }
void input_mouse_moved_set(int on) { mouse_moved = on != 0; }

int input_caps_skip() { return cfg_caps_mode() == 0 ? caps_sample : 0; }
int input_caps_auto() { return cfg_caps_mode() == 1 ? caps_sample : 0; }

void input_capslock_set(int on) {
  if (caps_toggle() == (on != 0)) return;
  host_key_event(VK_CAPITAL, false);
  host_key_event(VK_CAPITAL, true);
}
int input_capslock_get() { return caps_toggle(); }

void input_press_middle() {
  input_button_event(KEY_MIDDLE, true);
  release(KEY_MIDDLE);
}

void input_repeat_arm(int mask) {
  rep_mask = mask;
  rep_count = 3;
}

int input_event_count() { return event_count; }

void input_disable() { disabled = true; }
void input_enable() { disabled = false; }
int input_is_disabled() { return disabled && request_current() == 0; }

int input_lock_set() {
  bool was = kb_lock;
  kb_lock = true;
  return was;
}
int input_locked() { return kb_lock; }

int input_mouse_x() {
  int x = input_frame.mouse_x, y = input_frame.mouse_y;
  graphics_hooks().window_to_page(&x, &y);
  return x;
}
int input_mouse_y() {
  int x = input_frame.mouse_x, y = input_frame.mouse_y;
  graphics_hooks().window_to_page(&x, &y);
  return y;
}

void input_mouse_set(int x, int y) {
  if (x == -10000) {
    x = real_x;
    y = real_y;
  } else {
    graphics_hooks().page_to_window(&x, &y);
  }
  input_live.mouse_x = input_frame.mouse_x = x;
  input_live.mouse_y = input_frame.mouse_y = y;
}

void input_mouse_warp(int x, int y) {
  input_mouse_set(x, y);
  host_cursor_warp(input_live.mouse_x, input_live.mouse_y);
}

int input_mouse_inside() {
  if (!mouse_tracked) return 0;
  int x, y;
  cursor_client_pos(&x, &y);
  return graphics_hooks().view_contains(x, y) ? 1 : 0;
}

void input_space_mode_set(int mode) {
  key_table[VK_SPACE] = mode == 0 ? (KT_SELF | KT_DECIDE) : (KT_SELF | KT_EXTRA);
}

uint16_t input_key_entry(int vk) { return valid(vk) ? key_table[vk] : 0; }

const TInputState& input_live_state() { return input_live; }
const TInputState& input_frame_state() { return input_frame; }
