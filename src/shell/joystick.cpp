// The joystick (see joystick.h).
#include "shell/joystick.h"

#include <cstdlib>

#include "host/clock.h"
#include "host/input.h"
#include "host/window.h"
#include "platform/shellvalues.h"
#include "platform/wnd.h"

namespace {

// Turns joystick readings into key events. joy_poll reads the selected joysticks, bits_of reduces
// a reading to six bits, and send compares them with the bits stored last time and sends events
// for the changed ones. joy_select and joy_set_mode choose the joysticks and the key map, while
// the window filter keeps the flag that holds events back. A failed read ends the selection,
// except for joystick 1 of a pair, which is done without.
int selection = -1;   // -1 none, 0 joystick 0, 1 joystick 1, -2 both
int saved = -1;
int key_mode = 1;
bool suppressed;
bool filter_on;
bool exit_registered;
bool host_up;
uint32_t word, word1;
uint32_t last_poll;
bool polled;

// Virtual keys per bit (1, 2, 4 left, 8 right, 0x10 up, 0x20 down).
struct KeyMap {
  uint32_t keys[6];
};
constexpr KeyMap kSingle{{VK_ESCAPE, VK_RETURN, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}};
constexpr KeyMap kFirst{{'Z', 'X', 'J', 'L', 'I', 'M'}};
constexpr KeyMap kSecond{{VK_RIGHT, VK_LEFT, VK_NUMPAD0 + 4, VK_NUMPAD0 + 6, VK_NUMPAD0 + 8,
                          VK_NUMPAD0 + 2}};

void filter_install() {
  if (filter_on) return;
  filter_on = true;
  suppressed = false;
  word = 0;
  wnd_hook_add(joy_focus_filter);
  if (!exit_registered) {
    exit_registered = true;
    std::atexit(joy_shutdown);
  }
}

void filter_remove() {
  if (!filter_on) return;
  filter_on = false;
  wnd_hook_remove(joy_focus_filter);
}

void deselect() {
  selection = saved = -1;
  filter_remove();
}

uint32_t bits_of(const HostJoyState& s) {
  uint32_t b = 0;
  if (s.buttons & 0x5) b |= 1;   // buttons 1 or 3
  if (s.buttons & 0xA) b |= 2;   // buttons 2 or 4
  // Readings from 10922 to 54612 set no direction, so a stick near its centre presses nothing.
  if (s.x < 10922) b |= 4;
  if (s.x > 54612) b |= 8;
  if (s.y < 10922) b |= 0x10;
  if (s.y > 54612) b |= 0x20;
  return b;
}

// Reads joystick i's bits; false when it cannot be read.
bool read(int i, uint32_t* bits) {
  HostJoyState s;
  if (host_joy_read(i, &s) != 0) return false;
  *bits = bits_of(s);
  return true;
}

// Stores the new bits and sends a press or release for each bit that changed.
void send(uint32_t* state, uint32_t bits, const KeyMap& map) {
  if (bits == *state) return;
  // Stored 0x05 and new 0x06 differ in 0x03: with kSingle, Escape goes up and Return goes down,
  // while the left arrow, set in both, gets no event.
  uint32_t changed = bits ^ *state;
  *state = bits;
  // The bits are stored before this test, so a button pressed while suppressed is not sent as a
  // new press once sending resumes.
  if (suppressed) return;
  for (int b = 0; b < 6; b++)
    if (changed & (1u << b)) host_key_event(map.keys[b], (bits & (1u << b)) == 0);
}

}  // namespace

void joy_poll() {
  uint32_t now = host_time_ms();
  // The signed difference survives the wrap of the clock: from 0xFFFFFFFE to 3 is 5 ms, still too
  // early.
  if (polled && (int32_t)(now - last_poll) < 10) return;
  polled = true;
  last_poll = now;
  if (selection == -1) return;
  if (!host_up) {
    if (host_joy_init() != 0) {
      deselect();
      return;
    }
    host_up = true;
  }
  host_joy_update();
  uint32_t b0 = 0, b1 = 0;
  if (key_mode != 2) {
    if (selection >= 0) {
      if (!read(selection, &b0)) return deselect();
    } else {
      if (!read(0, &b0)) return deselect();
      if (read(1, &b1)) b0 |= b1;
    }
    send(&word, b0, kSingle);
    return;
  }
  if (selection == -2) {
    if (read(1, &b1)) {
      send(&word1, b1, kSecond);
    } else {
      // Joystick 0 carries on alone, from this same pass. saved changes too, so a later return to
      // mode 1 does not bring the pair back.
      selection = saved = 0;
      filter_install();
    }
    if (!read(0, &b0)) return deselect();
    send(&word, b0, kFirst);
    return;
  }
  if (!read(selection, &b0)) return deselect();
  send(&word, b0, kFirst);
}

void joy_select(int type) {
  selection = type == 0 ? 0 : type == 1 ? 1 : type == 2 ? -2 : -1;
  // joy_set_mode(2) overwrites selection with the pair; saved is what another mode restores.
  saved = selection;
  if (selection == -1) filter_remove();
  else filter_install();
}

void joy_set_mode(int mode) {
  key_mode = mode;
  selection = mode == 2 ? -2 : saved;
  if (selection != -1) filter_install();
  if (suppressed) return;
  // Every mapped key that is down goes up (a key that is up stays so either way).
  for (const KeyMap* m : {&kSingle, &kFirst, &kSecond})
    for (uint32_t vk : m->keys)
      if (host_key_state(vk) & 0x8000) host_key_event(vk, true);
}

int joy_focus_filter(WinHandle, uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_SETFOCUS) suppressed = false;
  else if (msg == WM_KILLFOCUS) suppressed = true;
  else if (msg == WM_MENUSELECT) suppressed = !(hiword(wparam) == 0xFFFF && lparam == 0);
  return 0;
}

void joy_shutdown() { filter_remove(); }

void joy_links_install() {
  CfgLinks l = cfg_links();
  l.joy_select = [](int use) { joy_select(use == 1 ? 0 : use == 2 ? 2 : -1); };
  cfg_set_links(l);
}

JoyState joy_state() { return JoyState{selection, saved, key_mode, suppressed, filter_on, word, word1}; }

void joy_reset() {
  deselect();
  key_mode = 1;
  suppressed = false;
  word = word1 = 0;
  polled = false;
  if (host_up) host_joy_quit();
  host_up = false;
}
