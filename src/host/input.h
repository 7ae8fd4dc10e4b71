// The mouse cursor's position as the desktop and the main window see it.
//
// Minimal stand-in: positions read 0 until the input layer is built.
#pragma once

// The cursor position on the screen.
void cursor_screen_pos(int* x, int* y);
// The cursor position in client coordinates of the main window.
void cursor_client_pos(int* x, int* y);
