// The view of the screen page in the main window: where and how large the page is shown (a
// shown size with x and y scales, a centring offset that leaves black borders, a script shift
// for shaking the screen, and in full screen the menu band that slides over the picture), the
// conversions between page and window coordinates, the invalidation of changed page rectangles
// in the window, and the paint hook that puts the page into the window.
#pragma once
#include <cstdint>

#include "graphics/page.h"
#include "host/winmsg.h"

constexpr int kViewCols = 17;  // the screen page's 16 x 9 cells plus a margin column and row
constexpr int kViewRows = 10;

TPage* view_get_screen_page();
TPage* view_screen_page();  // the same
// The screen page that was freed while it was shown, until the next view_set_screen_page
// (compared, never followed).
const TPage* view_lost_screen_page();
// At exit: the view is given none, then the page is freed (the menu band mode stays).
void view_release_screen_page();
// Makes the page (or none) the screen page; the first call registers the paint hook. A page of
// another size than the last one resets the view to 1:1 at the top-left.
void view_set_screen_page(TPage* page);
// A layout: client size, shown size, scales. Off the 1:1 scale the view keeps a work page of
// the shown size.
void view_set(int32_t client_w, int32_t client_h, int32_t shown_w, int32_t shown_h, double sx,
              double sy);
void view_set_offset(int32_t x, int32_t y);
void view_set_shift(int32_t x, int32_t y);
void view_set_viewport(int32_t x, int32_t y, int32_t w, int32_t h, double sx, double sy);
void view_set_smooth_half(int32_t flag);
// Invalidates the window rectangle that shows the page rectangle (null: the whole page).
void view_invalidate_rect(const TRect* r);
// Every byte of the screen page's pixels 0; nothing is marked.
void view_clear_screen_page();

int32_t view_page_to_window_x(int32_t x);
int32_t view_page_to_window_y(int32_t y);
int32_t view_window_to_page_x(int32_t x);
int32_t view_window_to_page_y(int32_t y);
int32_t view_contains_point(int32_t x, int32_t y);
void view_visible_rect(TRect* out);

// Full-screen menu band.
void view_fsmenu_enable(int32_t mode);
int32_t view_fsmenu_mode();
bool view_fsmenu_shown();
void view_fsmenu_show(bool show);
void view_fsmenu_track_mouse(int x, int y);
void view_fsmenu_set_height(int32_t h);
void view_menu_band_height_set(int h);  // the same

// The paint hook of the main window's hook chain: WM_SETFOCUS invalidates the client area,
// WM_PAINT puts the screen page (or white without one) and the black borders into the window.
// Always 0: the message stays unhandled for the hooks after it.
int view_paint_hook(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam);

// State for tests and the display layout.
struct ViewState {
  int32_t page_w, page_h, shown_w, shown_h;
  double scale_x, scale_y;
  int32_t centre_x, centre_y, shift_x, shift_y;
  int32_t smooth_half;
  int32_t fsmenu_mode, fsmenu_shown, band_offset, menu_height;
  bool has_work_page;
};
ViewState view_state();
// The marks of view cell (c, r), c 0..16, r 0..9.
bool view_cell_marked(int c, int r);
void view_cells_clear();
// Back to the start state (no page, 800 x 600, scale 1); the hook stays registered (tests).
void view_reset();
