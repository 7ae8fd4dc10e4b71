// Text input of the window system (the input method and its composition window): off while
// the game runs, so that keys reach the game as keys; on while a dialog takes typed text.
#pragma once

void host_text_input_set(bool on);
bool host_text_input_active();
