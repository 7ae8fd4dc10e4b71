// The graphics module's seams (see module.h).
#include "graphics/module.h"

#include "graphics/dirty.h"
#include "graphics/display.h"
#include "graphics/frame.h"
#include "graphics/image.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "script/hooks.h"

void graphics_builtins_bind() {
  builtins_bind(picture_builtins());
  builtins_bind(sprite_builtins());
  builtins_bind(frame_builtins());
}

void graphics_hooks_install() {
  GraphicsHooks h{};
  h.frame_due = frame_due;
  h.frame_update = frame_update;
  h.frame_timer_restart = frame_timer_restart;
  h.screen_freeze_get = screen_freeze_get;
  h.shift_reset = [] { view_set_shift(0, 0); };
  h.reset = sprite_reset;
  h.fullscreen_get = disp_is_fullscreen;
  h.fullscreen_set = disp_fullscreen_set;
  h.fsmenu_track_mouse = view_fsmenu_track_mouse;
  h.fsmenu_shown = view_fsmenu_shown;
  h.fsmenu_show = view_fsmenu_show;
  hooks_set_graphics(h);
}
