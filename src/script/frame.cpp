// Full screen and the cursor, until the display and input modules provide them: the window is
// never in full screen. (Frame composition and the view's menu band are in graphics.)
#include "script/vm_services.h"

bool disp_is_fullscreen() { return false; }
void disp_fullscreen_set(int) {}
void cursor_screen_pos(int* x, int* y) { *x = *y = 0; }
void cursor_client_pos(int* x, int* y) { *x = *y = 0; }
