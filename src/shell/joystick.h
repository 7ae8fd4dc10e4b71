// The joystick: once per pass the selected joystick or joysticks are read and their changes of
// buttons and stick directions are sent as key presses and releases, which the main window's
// input hook then handles like typed keys. Mode 1 maps one player's decide, cancel and arrows;
// mode 2 maps two joysticks to two sets of keys.
#pragma once
#include <cstdint>

#include "host/winmsg.h"

// Turns the joystick state into key presses (once per pass, at most every 10 ms).
void joy_poll();
// 0 joystick 0, 1 joystick 1, 2 both, anything else none.
void joy_select(int type);
// The key map mode (1 single, 2 two joysticks); releases every mapped key unless suppressed.
void joy_set_mode(int mode);
// The main window's filter: no keys are sent while the window has no focus or a menu is open.
int joy_focus_filter(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);
// Removes the filter (at exit).
void joy_shutdown();
// Installs the link through which the setting "JoyUse" selects joysticks (0 none, 1
// joystick 0, 2 both).
void joy_links_install();

// State for tests: the selection (-1 none, 0, 1, -2 both), the key map mode, the suppressed
// flag and the bits last sent for the first joystick and for joystick 1.
struct JoyState {
  int selection, saved, mode;
  bool suppressed, filter;
  uint32_t word, word1;
};
JoyState joy_state();
// Back to no selection, mode 1, the poll clock forgotten (tests).
void joy_reset();
