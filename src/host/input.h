// The pointer and the joysticks on SDL: the cursor's positions, warping, confining and the blank
// cursor shape, and joysticks read by index with the axes and buttons the engine expects.
#pragma once
#include <cstdint>

#include "host/window.h"

// The cursor position on the screen.
void cursor_screen_pos(int* x, int* y);
// The cursor position in client coordinates of the main window (outside it too).
void cursor_client_pos(int* x, int* y);
// Moves the pointer to (x, y) in client pixels of the main window.
void host_cursor_warp(int x, int y);
// Confines the pointer to r (client pixels of the main window); null frees it.
void host_cursor_clip(const HostRect* r);
// Whether the pointer lies over the client area of the main window.
bool host_cursor_over_client();
// Shows the blank cursor (on) or the system's arrow (off) while the pointer is over the window.
void host_cursor_blank(bool on);

// One joystick reading: axes 0 (left, up) to 65535, button n in bit n - 1.
struct HostJoyState {
  uint32_t x = 32767, y = 32767;
  uint32_t buttons = 0;
};

// Starts the joystick subsystem (at most once until host_joy_quit); 0, or -1 when it fails.
int host_joy_init();
// Closes every opened joystick and stops the subsystem.
void host_joy_quit();
// Takes the joysticks' latest state from the system.
void host_joy_update();
// Reads joystick `index` (0 or 1), opening it at the first read. -1 when there is no such
// joystick or it is gone (a gone one is closed; a later read opens whatever has that index).
int host_joy_read(int index, HostJoyState* out);
