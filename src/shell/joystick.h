// The joystick: the poll of every pass.
//
// Minimal stand-in: no joystick until the joystick module is built.
#pragma once

// Turns the joystick state into key presses (once per pass).
void joy_poll();
