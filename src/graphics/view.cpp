// The view of the screen page: layout state, conversions, invalidation and the paint hook.
// Painting goes through host/present, in place of the system's StretchDIBits. Off the 1:1
// scale the marked cells are first scaled into the work page (bilinear on the band pool, or
// the half-size average), which is then presented 1:1.
#include "graphics/view.h"

#include <algorithm>
#include <cstring>

#include "graphics/transform.h"
#include "host/intmath.h"
#include "host/present.h"
#include "host/ui.h"
#include "host/window.h"
#include "platform/wnd.h"

namespace {

TPage* screen_page = nullptr;
bool screen_lost = false;  // the screen page was freed while shown
const TPage* lost_page = nullptr;
int32_t page_w = 800, page_h = 600;
int32_t shown_w = 800, shown_h = 600;
double scale_x = 1.0, scale_y = 1.0;
TPage* work_page = nullptr;
int32_t centre_x = 0, centre_y = 0, shift_x = 0, shift_y = 0;
int32_t smooth_half = 0;
uint8_t cell_grid[kViewRows][kViewCols];
int32_t fsmenu_mode = 0, fsmenu_shown = 0, band_offset = 0, menu_height = 0;
bool hook_added = false;
bool listening = false;

void page_freed(TPage* p) {
  if (p == screen_page) {
    screen_page = nullptr;
    screen_lost = true;
    lost_page = p;
  }
  if (p == work_page) work_page = nullptr;
}

void free_work_page() {
  TPage* w = work_page;
  work_page = nullptr;
  if (w) page_free(w, 1);
}

void invalidate_client() {
  if (WinHandle h = wnd_get_main_window()) host_invalidate(h, nullptr);
}

inline int clamp_int(int64_t v) {
  return (int)std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2);
}

// Scales the marked view cells of the screen page into the work page and consumes the marks.
void scale_marked_cells() {
  const int64_t pw = page_w, ph = page_h;
  for (int r = 0; r < 9; r++)
    for (int c = 0; c < 16; c++) {
      if (!cell_grid[r][c]) continue;
      const int64_t x0 = c * pw / 16, x1 = (c + 1) * pw / 16;
      const int64_t y0 = r * ph / 9, y1 = (r + 1) * ph / 9;
      if (!smooth_half) {
        // The cell grown by 2 pixels on every side, so that its samples have neighbours.
        const int64_t sx = x0 - 2, sy = y0 - 2, sw = pw / 16 + 4, sh = ph / 9 + 4;
        const TRect sr{(int32_t)sx, (int32_t)sy, (int32_t)sw, (int32_t)sh};
        const TRect dr{f2i(sx * scale_x), f2i(sy * scale_y), f2i(sw * scale_x), f2i(sh * scale_y)};
        hq_grp_modify_copy(screen_page, sr, work_page, dr, scale_x, scale_y);
      } else {
        // Each cell reaches to where the next one starts, at half size: no row or column of the
        // work page is left out where the page's size is not a multiple of the grid.
        const int64_t dx0 = x0 / 2, dx1 = x1 / 2, dy0 = y0 / 2, dy1 = y1 / 2;
        const TRect dr{(int32_t)dx0, (int32_t)dy0, (int32_t)(dx1 - dx0), (int32_t)(dy1 - dy0)};
        const TRect sr{2 * dr.x, 2 * dr.y, 2 * dr.w, 2 * dr.h};
        if (dr.w > 0 && dr.h > 0) grp_stretch_rect_alfa(screen_page, sr, work_page, dr);
      }
    }
  // The margin column and row have no cells of their own on this path.
  std::memset(cell_grid, 0, sizeof cell_grid);
}

}  // namespace

TPage* view_get_screen_page() { return screen_page; }
TPage* view_screen_page() { return screen_page; }
const TPage* view_lost_screen_page() { return lost_page; }

void view_release_screen_page() {
  TPage* p = screen_page;
  view_set_screen_page(nullptr);
  if (p) page_free(p, 1);
}

void view_set_screen_page(TPage* p) {
  if (!hook_added) {
    hook_added = true;
    wnd_hook_add(view_paint_hook);
  }
  if (!listening) {
    listening = true;
    page_on_free(page_freed);
  }
  const bool had_page = screen_page != nullptr || screen_lost;
  screen_page = p;
  screen_lost = false;
  lost_page = nullptr;
  if (!p) {
    free_work_page();
    return;
  }
  if (had_page && p->width == page_w && p->height == page_h) return;
  page_w = shown_w = p->width;
  page_h = shown_h = p->height;
  centre_x = centre_y = shift_x = shift_y = 0;
  scale_x = scale_y = 1.0;
  free_work_page();
  view_invalidate_rect(nullptr);
  invalidate_client();
}

void view_set(int32_t, int32_t, int32_t w, int32_t h, double sx, double sy) {
  free_work_page();
  scale_x = sx;
  scale_y = sy;
  shown_w = w;
  shown_h = h;
  // Off the 1:1 scale the picture is scaled into a kept page of the shown size first.
  if ((sx != 1.0 || sy != 1.0) && w > 0 && h > 0) work_page = page_new32(w, h, 1);
  view_invalidate_rect(nullptr);
  centre_x = centre_y = 0;
  view_invalidate_rect(nullptr);
}

void view_set_offset(int32_t x, int32_t y) {
  centre_x = x;
  centre_y = y;
  view_invalidate_rect(nullptr);
}

void view_set_shift(int32_t x, int32_t y) {
  shift_x = x;
  shift_y = y;
  view_invalidate_rect(nullptr);
  invalidate_client();
}

void view_set_viewport(int32_t x, int32_t y, int32_t w, int32_t h, double sx, double sy) {
  if (!screen_page) return;
  shown_w = w;
  shown_h = h;
  centre_x = x;
  centre_y = y;
  shift_x = shift_y = 0;
  view_invalidate_rect(nullptr);
  invalidate_client();
  view_set(i32_add(w, i32_mul(2, x)), i32_add(h, i32_mul(2, y)), w, h, sx, sy);
  view_invalidate_rect(nullptr);
}

void view_set_smooth_half(int32_t flag) { smooth_half = flag; }

void view_invalidate_rect(const TRect* r) {
  if (!screen_page) return;
  const TRect a = r ? *r : TRect{0, 0, page_w, page_h};
  int64_t left, top, right, bottom;
  if (!work_page) {
    left = a.x, top = a.y;
    right = (int64_t)a.x + a.w, bottom = (int64_t)a.y + a.h;
  } else {
    // The test includes the far edge: a rectangle that ends on a cell boundary also marks the
    // next cell.
    const int64_t x0 = a.x, x1 = (int64_t)a.x + a.w, y0 = a.y, y1 = (int64_t)a.y + a.h;
    for (int c = 0; c < kViewCols; c++) {
      if (!(x0 < (int64_t)(c + 1) * page_w / 16 && x1 >= (int64_t)c * page_w / 16)) continue;
      for (int rr = 0; rr < kViewRows; rr++)
        if (y0 < (int64_t)(rr + 1) * page_h / 9 && y1 >= (int64_t)rr * page_h / 9)
          cell_grid[rr][c] = 1;
    }
    const int64_t lx = f2i(a.x * scale_x), ty = f2i(a.y * scale_y);
    left = lx - 1;
    top = ty - 1;
    right = lx + f2i(a.w * scale_x) + 2;
    bottom = ty + f2i(a.h * scale_y) + 2;
  }
  const int64_t ox = (int64_t)centre_x + shift_x;
  const int64_t oy = (int64_t)centre_y + shift_y - band_offset;
  left += ox, right += ox, top += oy, bottom += oy;
  WinHandle h = wnd_get_main_window();
  if (!h || right <= left || bottom <= top) return;
  HostRect hr{clamp_int(left), clamp_int(top), clamp_int(right - left), clamp_int(bottom - top)};
  host_invalidate(h, &hr);
}

void view_clear_screen_page() {
  if (screen_page) std::memset(screen_page->bits, 0, (size_t)screen_page->stride * screen_page->height);
}

int32_t view_page_to_window_x(int32_t x) { return f2i(x * scale_x + centre_x + shift_x); }
int32_t view_page_to_window_y(int32_t y) {
  return f2i(y * scale_y + centre_y + shift_y - band_offset);
}
int32_t view_window_to_page_x(int32_t x) {
  return f2i(((double)x - shift_x - centre_x) / scale_x);
}
int32_t view_window_to_page_y(int32_t y) {
  return f2i(((double)y + band_offset - shift_y - centre_y) / scale_y);
}

int32_t view_contains_point(int32_t x, int32_t y) {
  const int64_t xm = (int64_t)shown_w + 2 * ((int64_t)centre_x + shift_x);
  const int64_t ym = (int64_t)shown_h + 2 * ((int64_t)centre_y + shift_y);
  return x >= 0 && x <= xm && y >= 0 && y <= ym ? 1 : 0;
}

void view_visible_rect(TRect* out) {
  const int64_t X = (int64_t)centre_x + shift_x, Y = (int64_t)centre_y + shift_y;
  out->x = X < 0 ? (int32_t)std::min<int64_t>(-X, INT32_MAX) : 0;
  out->w = X < 0 ? (int32_t)std::max<int64_t>(page_w + X, INT32_MIN) : page_w;
  out->y = Y < 0 ? (int32_t)std::min<int64_t>(-Y, INT32_MAX) : 0;
  out->h = Y < 0 ? (int32_t)std::max<int64_t>(page_h + Y, INT32_MIN) : page_h;
}

// ---- menu band

void view_fsmenu_enable(int32_t mode) {
  fsmenu_mode = mode;
  fsmenu_shown = 0;
  band_offset = 0;
  host_ui_menu_slide(mode != 0, false);
}
int32_t view_fsmenu_mode() { return fsmenu_mode; }
bool view_fsmenu_shown() { return fsmenu_shown != 0; }

void view_fsmenu_show(bool show) {
  if (!fsmenu_mode || (fsmenu_shown != 0) == show) return;
  fsmenu_shown = show ? 1 : 0;
  band_offset = show ? menu_height : 0;
  // The shown band takes its rows from the top of the client area, where the picture, drawn
  // band_offset higher, keeps its place in the window.
  host_ui_menu_slide(true, show);
  // The picture moves against the client area: all of it is painted again.
  view_invalidate_rect(nullptr);
  invalidate_client();
}

void view_fsmenu_track_mouse(int, int y) {
  if (!fsmenu_mode) return;
  if (fsmenu_shown && y > menu_height) view_fsmenu_show(false);
  else if (!fsmenu_shown && y <= 3) view_fsmenu_show(true);
}

void view_fsmenu_set_height(int32_t h) {
  if (h <= 0 || h == menu_height) return;
  menu_height = h;
  // A shown band that gained or lost rows moves the picture with it.
  if (fsmenu_shown) {
    band_offset = menu_height;
    view_invalidate_rect(nullptr);
    invalidate_client();
  }
}
void view_menu_band_height_set(int h) { view_fsmenu_set_height(h); }

// ---- painting

int view_paint_hook(WinHandle hwnd, uint32_t msg, WParam, LParam) {
  if (msg == WM_SETFOCUS) {
    host_invalidate(hwnd, nullptr);
    return 0;
  }
  if (msg != WM_PAINT) return 0;
  const HostRect pr = host_paint_rect();
  present_begin(hwnd, &pr);
  if (!screen_page) {
    present_fill(0, 0, 9999, 9999, 0xFFFFFF);
    present_end();
    return 0;
  }
  const int X = clamp_int((int64_t)centre_x + shift_x);
  const int Y = clamp_int((int64_t)centre_y + shift_y - band_offset);
  // Scaled: the marked cells into the work page, which is shown 1:1; else the page itself.
  const TPage* shown = screen_page;
  if (work_page) {
    scale_marked_cells();
    shown = work_page;
  }
  PresentImage img;
  img.bits = shown->bits;
  img.width = shown->width;
  img.height = shown->height;
  img.stride = shown->stride;
  img.depth = shown->depth;
  img.palette = shown->palette;
  present_image(img, X, Y, shown_w, shown_h);
  const int XR = clamp_int((int64_t)X + shown_w), YB = clamp_int((int64_t)Y + shown_h);
  present_fill(0, 0, X, 9999, 0);
  present_fill(XR, 0, 9999, 9999, 0);
  present_fill(X, 0, XR, Y, 0);
  present_fill(X, YB, XR, 9999, 0);
  present_end();
  return 0;
}

ViewState view_state() {
  return ViewState{page_w, page_h, shown_w, shown_h, scale_x, scale_y, centre_x, centre_y,
                   shift_x, shift_y, smooth_half, fsmenu_mode, fsmenu_shown, band_offset,
                   menu_height, work_page != nullptr};
}

bool view_cell_marked(int c, int r) {
  return c >= 0 && c < kViewCols && r >= 0 && r < kViewRows && cell_grid[r][c] != 0;
}

void view_cells_clear() { std::memset(cell_grid, 0, sizeof cell_grid); }

void view_reset() {
  hook_added = false;
  screen_page = nullptr;
  lost_page = nullptr;
  screen_lost = false;
  free_work_page();
  page_w = shown_w = 800;
  page_h = shown_h = 600;
  scale_x = scale_y = 1.0;
  centre_x = centre_y = shift_x = shift_y = 0;
  smooth_half = 0;
  view_cells_clear();
  fsmenu_mode = fsmenu_shown = band_offset = menu_height = 0;
  host_ui_menu_slide(false, false);
}
