// Cursor positions (stand-in until the input layer is built; see input.h).
#include "host/input.h"

void cursor_screen_pos(int* x, int* y) { *x = *y = 0; }
void cursor_client_pos(int* x, int* y) { *x = *y = 0; }
