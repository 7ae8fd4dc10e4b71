// The shell's system built-ins that the main window's commands share: the screen capture and
// the scripts' drop mode.
//
// Minimal stand-in: no capture and drop mode 0 until the system built-ins are built.
#pragma once

// Saves the screen as a picture ("CAPTURE_NAME" and a number).
void capture_screen();
// The drop mode the scripts chose (2: a compiled drop ends every script thread).
int drop_accept_get();
