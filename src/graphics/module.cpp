// The graphics module's seams (see module.h).
#include "graphics/module.h"

#include "graphics/dirty.h"
#include "graphics/display.h"
#include "graphics/frame.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "script/hooks.h"

// Joins the graphics code to the script side in two separate steps: one binds the built-in tables,
// the other fills a hooks record and hands it over in a single call once every entry is set.
// Entries are plain functions where the signatures fit and captureless lambdas where a handle must
// first be turned into a page.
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
  // bits points into the page's own block, so it is good only while that page lives. An unknown
  // handle returns false and leaves *out untouched.
  h.page_access = [](int32_t handle, PageAccess* out) {
    TPage* p = page_from_handle(handle);
    if (!p) return false;
    *out = PageAccess{p->bits, p->width, p->height, p->stride, p->depth,
                      p->alfa_page ? p->alfa_page->handle : 0};
    return true;
  };
  h.screen_page = [] {
    TPage* p = view_get_screen_page();
    return p ? p->handle : 0;
  };
  h.page_dirty = [](int32_t handle, int32_t x, int32_t y, int32_t w, int32_t hh) {
    // A handle whose page is gone is ignored.
    if (TPage* p = page_from_handle(handle)) page_mark_dirty(p, TRect{x, y, w, hh});
  };
  h.window_to_page = [](int* x, int* y) {
    int wx = *x, wy = *y;
    *x = view_window_to_page_x(wx);
    *y = view_window_to_page_y(wy);
  };
  h.page_to_window = [](int* x, int* y) {
    int px = *x, py = *y;
    *x = view_page_to_window_x(px);
    *y = view_page_to_window_y(py);
  };
  h.view_contains = view_contains_point;
  hooks_set_graphics(h);
}
