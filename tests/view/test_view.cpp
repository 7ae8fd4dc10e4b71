// The view of the screen page in a real (offscreen) window: conversions, invalidation, and the
// canvas after a paint.
#include <gtest/gtest.h>

#include "graphics/dirty.h"
#include "graphics/frame.h"
#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/present.h"
#include "host/window.h"
#include "platform/wnd.h"
#include "support/window_fixture.h"

namespace {

class ViewTest : public WindowTest {
 protected:
  ViewTest() {
    title = "view";
    client_w = 400;
    client_h = 300;
  }
  void TearDown() override {
    while (wnd_hook_at(0)) wnd_hook_remove(wnd_hook_at(0));
    present_shutdown();
    view_reset();
    sprite_free_all();
    dirty_map_free_all();
    page_free_all();
    WindowTest::TearDown();
  }
  // The window's invalid rectangle as (left, top, right, bottom), after clearing it first.
  HostRect invalidated_by(const TRect& r) {
    host_validate(hwnd, nullptr);
    view_invalidate_rect(&r);
    HostRect out;
    host_update_rect(hwnd, &out);
    return out;
  }
  // Dispatches everything waiting, WM_PAINT included.
  void paint() { wnd_pump_messages(); }
  uint32_t canvas(int x, int y) {
    int w = 0, h = 0;
    const uint32_t* c = present_canvas(&w, &h);
    EXPECT_NE(c, nullptr);
    if (!c || x < 0 || y < 0 || x >= w || y >= h) return 0xDEADBEEF;
    return c[(size_t)y * w + x];
  }
};

void fill(TPage* p, const TRect& r, uint32_t bbggrr) {
  TRect c = r;
  grp_fill_rect(p, &c, bbggrr);
}

}  // namespace

TEST_F(ViewTest, ConversionsAndInvalidationAtTwoScales) {
  TPage* page = page_new32(640, 480, 1);
  view_set_screen_page(page);
  view_set_offset(80, 60);
  HostRect r = invalidated_by(TRect{10, 20, 30, 40});
  EXPECT_EQ(r.x, 90);
  EXPECT_EQ(r.y, 80);
  EXPECT_EQ(r.x + r.w, 120);
  EXPECT_EQ(r.y + r.h, 120);

  view_set(1120, 840, 960, 720, 1.5, 1.5);
  view_set_offset(80, 60);
  EXPECT_TRUE(view_state().has_work_page);
  view_cells_clear();
  // The window is 400 x 300, so the invalid rectangle is cut at its edges: use the near corner.
  r = invalidated_by(TRect{10, 20, 30, 40});
  EXPECT_EQ(r.x, 94);
  EXPECT_EQ(r.y, 89);
  EXPECT_EQ(r.x + r.w, 142);
  EXPECT_EQ(r.y + r.h, 152);
  for (int c = 0; c < kViewCols; c++)
    for (int rr = 0; rr < kViewRows; rr++)
      EXPECT_EQ(view_cell_marked(c, rr), c <= 1 && rr <= 1) << c << "," << rr;
  view_cells_clear();
  invalidated_by(TRect{0, 0, 39, 52});
  for (int c = 0; c < kViewCols; c++)
    for (int rr = 0; rr < kViewRows; rr++) EXPECT_EQ(view_cell_marked(c, rr), c == 0 && rr == 0);

  struct Conv {
    int32_t in, to_page, to_window;
  } const conv[] = {{400, 213, 680}, {80, 0, 200}, {0, -53, 80}, {-10, -60, 65}};
  for (const Conv& c : conv) {
    EXPECT_EQ(view_window_to_page_x(c.in), c.to_page) << c.in;
    EXPECT_EQ(view_page_to_window_x(c.in), c.to_window) << c.in;
  }
  EXPECT_EQ(view_page_to_window_x(213), 399);
  EXPECT_EQ(view_window_to_page_y(60), 0);

  // A page of the same size keeps the layout; another size goes back to 1:1 at the top-left.
  TPage* same = page_new32(640, 480, 1);
  view_set_screen_page(same);
  EXPECT_EQ(view_state().scale_x, 1.5);
  EXPECT_EQ(view_state().centre_x, 80);
  TPage* other = page_new32(320, 240, 1);
  view_set_screen_page(other);
  ViewState v = view_state();
  EXPECT_EQ(v.scale_x, 1.0);
  EXPECT_EQ(v.centre_x, 0);
  EXPECT_EQ(v.shown_w, 320);
  EXPECT_FALSE(v.has_work_page);

  // The menu band in full screen draws the picture higher by its height.
  view_set_offset(0, 30);
  view_fsmenu_set_height(20);
  view_fsmenu_enable(1);
  view_fsmenu_show(true);
  EXPECT_EQ(view_page_to_window_y(0), -20 + 30);
  EXPECT_TRUE(view_fsmenu_shown());
  view_fsmenu_track_mouse(0, 21);
  EXPECT_FALSE(view_fsmenu_shown());
  view_fsmenu_track_mouse(0, 3);
  EXPECT_TRUE(view_fsmenu_shown());
  view_fsmenu_enable(0);
  EXPECT_EQ(view_page_to_window_y(0), 30);

  view_set_shift(-10, 5);
  TRect vis;
  view_visible_rect(&vis);
  EXPECT_EQ(vis.x, 10);
  EXPECT_EQ(vis.w, 310);
  EXPECT_EQ(vis.y, 0);
  EXPECT_EQ(vis.h, 240);
}

TEST_F(ViewTest, CanvasAfterPaint) {
  // No page: white.
  view_set_screen_page(nullptr);
  host_invalidate(hwnd, nullptr);
  paint();
  EXPECT_EQ(canvas(0, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas(399, 299), 0xFFFFFFu);

  TPage* page = page_new32(320, 240, 1);
  fill(page, TRect{0, 0, 320, 240}, 0x0000FF);         // red
  fill(page, TRect{160, 0, 160, 240}, 0xFF0000);       // right half blue
  view_set_screen_page(page);
  view_set_offset(40, 30);
  host_invalidate(hwnd, nullptr);
  paint();
  EXPECT_EQ(canvas(40, 30), 0xFF0000u);  // canvas pixels are 0xRRGGBB
  EXPECT_EQ(canvas(39, 30), 0u);
  EXPECT_EQ(canvas(40, 29), 0u);
  EXPECT_EQ(canvas(359, 269), 0x0000FFu);
  EXPECT_EQ(canvas(360, 269), 0u);
  EXPECT_EQ(canvas(359, 270), 0u);

  // Shake: the picture 8 pixels right, the uncovered strip black again.
  view_set_shift(8, 0);
  paint();
  EXPECT_EQ(canvas(47, 30), 0u);
  EXPECT_EQ(canvas(48, 30), 0xFF0000u);
  view_set_shift(0, 0);
  paint();
  EXPECT_EQ(canvas(40, 30), 0xFF0000u);

  // A change of the page reaches the window only where it was invalidated.
  fill(page, TRect{0, 0, 320, 240}, 0x00FF00);
  TRect small{0, 0, 10, 10};
  view_invalidate_rect(&small);
  const uint64_t before = present_uploaded_bytes();
  paint();
  EXPECT_EQ(canvas(45, 35), 0x00FF00u);
  EXPECT_EQ(canvas(60, 60), 0xFF0000u);  // outside the invalid rectangle: the old picture
  EXPECT_EQ(present_uploaded_bytes() - before, 10u * 10u * 4u);

  // Scaled 1.5 through the work page, bilinear: the edge between page x 159 (red) and 160
  // (green) lands at window 40 + 239 as a blend of the two.
  fill(page, TRect{0, 0, 160, 240}, 0x0000FF);
  view_set(400, 300, 480, 360, 1.5, 1.5);
  view_set_offset(-40, -30);
  host_invalidate(hwnd, nullptr);
  paint();
  EXPECT_EQ(canvas(-40 + 200, 100), 0xFF0000u);
  EXPECT_EQ(canvas(-40 + 280, 100), 0x00FF00u);
  EXPECT_EQ(canvas(-40 + 239, 100), 0xD42A00u);  // 159 + 2741/16384 of a pixel
  EXPECT_FALSE(view_cell_marked(0, 0));  // the scaled paint consumed the marks
}

TEST_F(ViewTest, HalfSizeViewAveragesWithoutGaps) {
  // 480 rows make cells of 53 and 54 rows: every window row of the half-size picture is drawn.
  TPage* page = page_new32(640, 480, 1);
  for (int y = 0; y < 480; y += 2) fill(page, TRect{0, y, 640, 1}, 0xFEFEFE);
  view_set_screen_page(page);
  view_set(400, 300, 320, 240, 0.5, 0.5);
  view_set_smooth_half(1);
  host_invalidate(hwnd, nullptr);
  paint();
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) ASSERT_EQ(canvas(x, y), 0x7F7F7Fu) << x << "," << y;
  EXPECT_EQ(canvas(320, 100), 0u);
  EXPECT_EQ(canvas(100, 240), 0u);
}

TEST_F(ViewTest, ComposedCellsReachTheWindow) {
  TPage* page = page_new32(640, 480, 1);
  view_set_screen_page(page);
  dirty_map_create(1);
  host_validate(hwnd, nullptr);
  TPage* src = page_new32(20, 20, 0);
  fill(src, TRect{0, 0, 20, 20}, 0x00FFFF);
  TSprite* s = sprite_alloc(src, 0, 0, 20, 20, page);
  s->x = 100, s->y = 100;
  page_mark_dirty(src, TRect{0, 0, 20, 20});
  frame_update();
  HostRect r;
  ASSERT_TRUE(host_update_rect(hwnd, &r));
  // The composed cells (80..120, 54..162) are what is invalid.
  EXPECT_EQ(r.x, 80);
  EXPECT_EQ(r.y, 54);
  EXPECT_EQ(r.w, 40);
  EXPECT_EQ(r.h, 108);
  paint();
  EXPECT_EQ(canvas(100, 100), 0xFFFF00u);
}
