// Operations of other modules that the interpreter's pass, the full-screen switch and the
// shutdown call. Where the owning module is not built yet, a minimal body stands in (the file
// named after that module in this folder).
#pragma once
#include <cstdint>

// Frame composition (graphics): whether a frame is due (force: at once), one frame of sprite
// work and redraw, the interval restart after each due frame, the freeze counter.
int frame_due(int force);
void frame_update();
void frame_timer_restart();
int screen_freeze_get();
// The script reset's part of the sprites and of the view (graphics): sprites stopped and
// unplaced, unkept ones and unkept pages freed; the screen shift back to (0, 0).
void sprite_reset();
void view_set_shift(int32_t x, int32_t y);

// Full screen and the menu band of the view (graphics).
bool disp_is_fullscreen();
void disp_fullscreen_set(int on);
void view_fsmenu_track_mouse(int x, int y);
bool view_fsmenu_shown();
void view_fsmenu_show(bool show);
// The cursor position on the screen and in client coordinates of the main window.
void cursor_screen_pos(int* x, int* y);
void cursor_client_pos(int* x, int* y);

// Joystick poll (input).
void joy_poll();

// System requests: the busy notice of an open section, then the pending request; nonzero when
// a save load was started. request_try/request_post raise a request.
void request_notify_busy();
int request_execute();
int request_try(int code);
void request_post(int code);

// The variable watch of development mode.
void watch_update();

// Movies: stops any playing movie.
void movie_stop_all();

// Shutdown writers: read marks, the system file, grown glyph caches; the sound reset.
void readmark_save();
void sysfile_save();
void fontcache_save();
void sound_reset_all();
