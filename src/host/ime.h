// Text input of the window system (the input method and its composition window): off while
// the game runs, so that keys reach the game as keys; on while a dialog takes typed text.
#pragma once

void host_text_input_set(bool on);
bool host_text_input_active();
// Where the text being typed is, in the main window's pixels: the input method puts its
// candidate window next to it. The same rectangle again is not passed on.
void host_text_input_rect(int x, int y, int w, int h);
