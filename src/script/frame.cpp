// Frame composition and the view, until the graphics module provides them: a frame is due at
// most every 16 ms, composing draws nothing, the screen is never frozen or full screen.
#include "host/clock.h"
#include "script/vm_services.h"

static uint32_t last_frame = 0;

int frame_due(int force) {
  uint32_t now = host_time_ms();
  if (!force && (int32_t)(now - last_frame) < 16 && (int32_t)(now - last_frame) > -16) return 0;
  last_frame = now;
  return 1;
}
void frame_update() {}
void frame_timer_restart() {}
int screen_freeze_get() { return 0; }

bool disp_is_fullscreen() { return false; }
void disp_fullscreen_set(int) {}
void view_fsmenu_track_mouse(int, int) {}
bool view_fsmenu_shown() { return false; }
void view_fsmenu_show(bool) {}
void cursor_screen_pos(int* x, int* y) { *x = *y = 0; }
void cursor_client_pos(int* x, int* y) { *x = *y = 0; }
