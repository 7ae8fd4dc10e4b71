// Sprite animation on the test clock: cell tables and their grid, the catch-up of a late frame,
// the table limits, alfa fades and stops, clock-aligned tables, the cross-fade, rotation and
// scale tables, and the rendering of a transformed sprite into its work page.
#include <cmath>
#include <cstring>
#include <variant>
#include <vector>

#include "sprite_fixture.h"

namespace {

// Drives the animation built-ins through the script stack and then steps single sprites by hand,
// so a test picks the exact millisecond at which it reads the sprite's fields. A typical test
// creates a sprite, defines a table, calls step_at with rising times and compares src_x, level,
// angle or scale. Tests that check the screen also mark it dirty and call frame_update.
struct AnimTest : SpriteTest {
  uint32_t t0 = 0;
  void SetUp() override {
    SpriteTest::SetUp();
    t0 = vm_time;
  }
  // Calls a built-in with int and float arguments (first first); its result stays on top.
  using Arg = std::variant<int32_t, double>;
  // Pushes from the last argument to the first, so the first ends up on top of the stack. The
  // literal's type picks the pushed type: 90.0 goes as a float and 1000 as an int, so a float
  // parameter needs its decimal point here.
  void push_call(const char* name, const std::vector<Arg>& args) {
    for (size_t i = args.size(); i-- > 0;) {
      if (const int32_t* n = std::get_if<int32_t>(&args[i])) stack_push_int(*n);
      else stack_push_float((float)std::get<double>(args[i]));
    }
    EXPECT_FALSE(call(name, (int)args.size())) << name;
  }
  // For built-ins that return an int. Float results must be read from stack_top after push_call.
  int32_t calla(const char* name, const std::vector<Arg>& args) {
    push_call(name, args);
    return pop_int();
  }
  // Works like errors_of but also accepts float arguments, and drops the result without reading
  // it, so it suits built-ins that return a float. Clearing the presets keeps unused Retry answers
  // from reaching a later error box.
  int errors_a(const char* name, const std::vector<Arg>& args) {
    retry_next_errors(4);
    const int before = host_message_box_count();
    push_call(name, args);
    stack_pop();
    const int n = host_message_box_count() - before;
    host_message_box_clear_presets();
    return n;
  }
  // Sets the script clock to t0 + ms and steps the sprite.
  void step_at(TSprite* s, uint32_t ms) {
    // The order matters: the host clock is set first, the pass start carries it to the script
    // clock, and only then does the sprite step. Times may also go backwards, which some tests use
    // to return to 0.
    host_clock_set(500000 + ms);
    vm_clock_pass_start();
    sprite_step(s);
  }
  // The fields x and y are set directly, so the picture's top left corner lies at the page origin.
  TSprite* sprite_on(TPage* src, int x, int y, int w, int h) {
    TSprite* s = sprite_from_handle(callv("sprite_create", {src->handle, x, y, w, h}));
    s->x = s->y = 0;
    return s;
  }
  // The cell list (cell, 100 ms) for each of cells, then the trailing values.
  static std::vector<Arg> cells(int32_t spr, std::vector<int32_t> list, std::vector<int32_t> tail = {}) {
    std::vector<Arg> a{spr};
    for (int32_t c : list) a.push_back(c), a.push_back(100);
    for (int32_t c : tail) a.push_back(c);
    return a;
  }
};

TEST_F(AnimTest, CellsRepeatEvery100MsOrStopOnATrailingCell) {
  TPage* src = page_new32(256, 128, 0);
  TSprite* s = sprite_on(src, 0, 0, 64, 64);
  calla("sprite_animate_define", cells(s->handle, {0, 1}));
  // Two cells of 100 ms in a 64-pixel-wide sprite: cell 1 starts at column 64, and at 200 ms the
  // table is back at cell 0.
  const int want[] = {0, 64, 0, 64};
  for (int k = 0; k < 4; k++) {
    step_at(s, 100 * k);
    EXPECT_EQ(s->src_x, want[k]) << k;
  }
  EXPECT_EQ(s->anim_state, 2) << "wrapped";
  calla("sprite_animate_define", cells(s->handle, {0, 1}, {2}));
  // Steps at 400, 500, 600 and 700 ms: cells 0 and 1 take one step each, then the trailing cell 2
  // (2 x 64 = 128) stays.
  for (int k = 0; k < 4; k++) step_at(s, 400 + 100 * k);
  EXPECT_EQ(s->src_x, 128);
  EXPECT_EQ(s->anim_state, 0);
  // Alone the sprite stops and keeps its cell.
  calla("sprite_animate_define", {s->handle});
  step_at(s, 900);
  EXPECT_EQ(s->anim_state, 0);
  EXPECT_EQ(s->src_x, 128);
}

TEST_F(AnimTest, CellGridOfTheSourcePage) {
  TPage* src = page_new32(256, 256, 0);
  // Columns are the page width over the sprite width, at least one. With width 64 there are 4, so
  // cell 5 is column 1, row 1. Widths 300 and 0 both fall back to one column, so cell 7 lies at
  // row 7 x 64 = 448. Cell -2 leaves the source origin at 10, 20.
  struct Case { int w, cell, x, y; } cases[] = {
      {64, 5, 64, 64}, {64, 3, 192, 0}, {64, -2, 10, 20}, {300, 2, 0, 128}, {0, 7, 0, 448}};
  for (const Case& c : cases) {
    TSprite* s = sprite_on(src, 10, 20, 64, 64);
    s->src_w = c.w;  // 0 reaches the grid unchanged
    calla("sprite_animate_define", {s->handle, c.cell});
    step_at(s, 0);
    EXPECT_EQ(s->src_x, c.x) << c.w << " " << c.cell;
    EXPECT_EQ(s->src_y, c.y) << c.w << " " << c.cell;
  }
}

TEST_F(AnimTest, TablesRefuseTooLongListsWhole) {
  TPage* src = page_new32(64, 64, 0);
  TSprite* s = sprite_on(src, 0, 0, 8, 8);
  std::vector<int32_t> c63(63, 1), c64(64, 1);
  // 63 pairs and the trailing cell make 64 entries, the most that fit. 64 pairs with no trailing
  // cell are refused by this built-in, though the clock-aligned one takes them.
  EXPECT_EQ(errors_a("sprite_animate_define", cells(s->handle, c63, {2})), 0);
  EXPECT_EQ(s->anim_count, 64);
  calla("sprite_animate_define", {s->handle});
  EXPECT_EQ(errors_a("sprite_animate_define", cells(s->handle, c64)), 1);
  EXPECT_EQ(s->anim_count, 0);
  EXPECT_EQ(s->anim_state, 0);
  EXPECT_EQ(errors_a("sprite_animate_define_abs", cells(s->handle, c64)), 0) << "holds 64 entries";
  EXPECT_EQ(s->anim_count, 64);
  calla("sprite_animate_define", cells(s->handle, std::vector<int32_t>(60, 3)));
  EXPECT_EQ(errors_a("sprite_animate_add", cells(s->handle, {1, 2, 3, 4})), 1);
  // 60 + 3 pairs + 1 trailing cell = 64. The exact count also shows that the refused add before it
  // left no entries behind.
  EXPECT_EQ(errors_a("sprite_animate_add", cells(s->handle, {1, 2, 3}, {9})), 0);
  EXPECT_EQ(s->anim_count, 64);
  // The 32-entry tables: the alfa and both scale tables.
  for (const char* name : {"sprite_alfa_define", "sprite_xmodify_define", "sprite_ymodify_define"}) {
    std::vector<Arg> a32{s->handle}, a33{s->handle};
    for (int k = 0; k < 32; k++) a32.push_back(1), a32.push_back(10);
    a33 = a32;
    // One trailing value after 32 pairs is the 33rd entry.
    a33.push_back(1);
    EXPECT_EQ(errors_a(name, a32), 0) << name;
    EXPECT_EQ(errors_a(name, a33), 1) << name;
  }
  // The last alfa call was the refused one, so the count is still that of the accepted table.
  EXPECT_EQ(s->alfa_count, 32);
}

TEST_F(AnimTest, ALateFrameLandsOnTheEntryThatIsDue) {
  TPage* src = page_new32(1000, 10, 0);
  TSprite* s = sprite_on(src, 0, 0, 10, 10);
  calla("sprite_animate_define", cells(s->handle, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  step_at(s, 0);
  // 450 ms is four whole cells and 50 ms into the fifth, so entry 4 is due and the skipped ones
  // are passed in a single step.
  step_at(s, 450);
  EXPECT_EQ(s->src_x, 40);
  // Had the late step restarted its cell at 450, cell 4 would last until 550 and this would still
  // read 40.
  step_at(s, 500);
  EXPECT_EQ(s->src_x, 50) << "the step start kept the remainder";
}

TEST_F(AnimTest, AlfaFadesStopsAndRepeats) {
  TPage* src = page_new32(10, 10, 0);
  TSprite* s = sprite_on(src, 0, 0, 10, 10);
  calla("sprite_alfa_set", {s->handle, 255});
  EXPECT_EQ(s->level, 255) << "at once";
  calla("sprite_alfa_set", {s->handle, 0, 1000});
  step_at(s, 0);
  EXPECT_EQ(s->level, 255);
  step_at(s, 500);
  // Halfway from 255 to 0 is 127.5, which comes out as 127.
  EXPECT_EQ(s->level, 127);
  step_at(s, 1000);
  EXPECT_EQ(s->level, 0);
  EXPECT_EQ(s->alfa_state, 0);
  // No stop entry: in and out until replaced.
  calla("sprite_alfa_define", {s->handle, 255, 500, 0, 500});
  step_at(s, 1000);
  // Each entry is a target level and the time to reach it. The level starts at 0, so 250 ms into
  // the first 500 ms fade it is 127 on the way to 255; at 1750 it is 127 again on the way down.
  step_at(s, 1250);
  EXPECT_EQ(s->level, 127);
  step_at(s, 1500);
  step_at(s, 1750);
  EXPECT_EQ(s->level, 127);
  step_at(s, 2000);
  step_at(s, 2250);
  EXPECT_EQ(s->level, 127);
  EXPECT_EQ(s->alfa_state, 2);
  // sprite_tl_set: nothing on a still sprite; a running fade takes the level and stops.
  calla("sprite_alfa_set", {s->handle, 40});
  calla("sprite_tl_set", {s->handle, 128});
  step_at(s, 2300);
  EXPECT_EQ(s->level, 40);
  calla("sprite_alfa_set", {s->handle, 0, 1000});
  step_at(s, 2300);
  calla("sprite_tl_set", {s->handle, 128});
  // A fade from 40 that was still running would be just below 40 here, so 128 shows that it was
  // replaced.
  step_at(s, 2310);
  EXPECT_EQ(s->level, 128);
  EXPECT_EQ(s->alfa_state, 0);
}

TEST_F(AnimTest, ClockAlignedTablesRunInStep) {
  TPage* src = page_new32(100, 10, 0);
  TSprite* a = sprite_on(src, 0, 0, 10, 10);
  TSprite* b = sprite_on(src, 0, 0, 10, 10);
  // The two tables are defined 140 ms apart, at different points of a cell, so a start taken from
  // the call would put them out of step.
  step_at(a, 130);
  calla("sprite_animate_define_abs", cells(a->handle, {0, 1, 2}));
  step_at(b, 270);
  calla("sprite_animate_define_abs", cells(b->handle, {0, 1, 2}));
  // A stride of 37 ms samples the 100 ms cells at changing offsets.
  for (uint32_t t = 270; t < 1200; t += 37) {
    step_at(a, t);
    step_at(b, t);
    ASSERT_EQ(a->src_x, b->src_x) << t;
    // The cell depends on the clock alone: at t = 270, 500270 / 100 = 5002 and 5002 % 3 = 1, so
    // src_x is 10. The 500000 must match the base in step_at.
    ASSERT_EQ(a->src_x, 10 * (int)(((500000 + t) / 100) % 3)) << t;
  }
}

TEST_F(AnimTest, CrossFadeBlendsTheNextCellIn) {
  TPage* src = page_new32(20, 10, 0);
  TRect left{0, 0, 10, 10}, right{10, 0, 10, 10};
  grp_fill_rect(src, &left, 0x000000);
  grp_fill_rect(src, &right, 0xC8C8C8);
  TSprite* s = sprite_on(src, 0, 0, 10, 10);
  calla("sprite_animate_define", cells(s->handle, {0, 1}));
  calla("sprite_set_smooth_animation", {s->handle});
  step_at(s, 0);
  EXPECT_EQ(pix(s->xfade_page, 3, 3), 0u) << "level 255 at the start of the step";
  step_at(s, 30);
  EXPECT_EQ(pix(s->xfade_page, 3, 3), 0u) << "not again within 50 ms";
  step_at(s, 50);
  // The black cell 0 adds nothing, so the grey is only the share of cell 1: 200 x 128 / 256 = 100.
  const uint32_t v = (200 * (256 - 128)) >> 8;  // level 255 - 50 x 255 / 100 = 128
  EXPECT_EQ(pix(s->xfade_page, 3, 3), v << 16 | v << 8 | v);
  // The composed screen shows the cross-fade page.
  clean(screen);
  s->x = s->y = 0;
  page_mark_dirty(screen, TRect{0, 0, 640, 480});
  frame_update();
  EXPECT_EQ(pix(screen, 3, 3), pix(s->xfade_page, 3, 3));
}

TEST_F(AnimTest, RotationOverTimeAndContinuous) {
  TPage* src = page_new32(10, 10, 0);
  TSprite* s = sprite_on(src, 0, 0, 10, 10);
  // The turn counts from the clock at this call, not from the first step: the first step comes at
  // 500 ms and already finds half the turn done.
  calla("sprite_rotate", {s->handle, 90.0, 1000});
  EXPECT_EQ(s->transformable, 1);
  step_at(s, 500);
  EXPECT_FLOAT_EQ(s->angle, 45.0f);
  // Past the end the angle holds at its target and the mode goes back to 0.
  step_at(s, 1200);
  EXPECT_FLOAT_EQ(s->angle, 90.0f);
  EXPECT_EQ(s->rot_mode, 0);
  step_at(s, 0);  // the turn below starts at the clock's start
  // With the last argument 1 the turn goes on past its target. Its speed is the way from the
  // present angle to the target over the time, (180 - 90) / 1000 = 0.09 degrees per ms, so 1500 ms
  // gives 90 + 135 = 225.
  calla("sprite_rotate", {s->handle, 180.0, 1000, 1});
  step_at(s, 1500);
  EXPECT_FLOAT_EQ(s->angle, 225.0f);
  step_at(s, 5000);
  EXPECT_FLOAT_EQ(s->angle, 180.0f) << "90 + 5000 x 0.09, within one turn";
  calla("sprite_rotate", {s->handle, 30.0});
  EXPECT_EQ(s->rot_mode, 0);
  EXPECT_FLOAT_EQ(s->angle, 30.0f);
}

TEST_F(AnimTest, ScaleTablesEaseByTheirAxisFlags) {
  TPage* src = page_new32(10, 10, 0);
  // Each case goes from scale 1 to 2 and is read at half time, where the linear value is 1.5. An
  // eased value is about 1.293 when it lags and 1.707 when it leads. The same bit can differ by
  // axis: 0x10000000 does nothing for x but makes y lag.
  struct Case { const char* set; const char* get; int32_t flags; double at_half; } cases[] = {
      {"sprite_xmodify_set", "sprite_xmodify_get%", 0, 1.5},
      {"sprite_xmodify_set", "sprite_xmodify_get%", 0x40000000, 2 - std::sin(M_PI / 4)},
      {"sprite_xmodify_set", "sprite_xmodify_get%", 0x20000000, 1 + std::sin(M_PI / 4)},
      {"sprite_xmodify_set", "sprite_xmodify_get%", 0x10000000, 1.5},
      {"sprite_ymodify_set", "sprite_ymodify_get%", 0x10000000, 2 - std::sin(M_PI / 4)},
      {"sprite_ymodify_set", "sprite_ymodify_get%", 0x08000000, 1 + std::sin(M_PI / 4)},
  };
  for (const Case& c : cases) {
    TSprite* s = sprite_on(src, 0, 0, 10, 10);
    // Puts the clock back to 0, since the previous case left it at 1000, before the scale is set.
    step_at(s, 0);
    // The easing flags share one argument with the duration, in its high bits.
    calla(c.set, {s->handle, 2.0, (int32_t)(c.flags | 1000)});
    step_at(s, 0);
    step_at(s, 500);
    push_call(c.get, {s->handle});
    EXPECT_NEAR(stack_top()->v.f, c.at_half, 1e-5) << c.set << " " << std::hex << c.flags;
    stack_pop();
    step_at(s, 1000);
    // Character 7 follows "sprite_" and is the axis letter. Whatever the easing, the end value is
    // reached exactly.
    EXPECT_FLOAT_EQ(c.set[7] == 'x' ? s->xscale : s->yscale, 2.0f);
  }
}

TEST_F(AnimTest, TransformedSpriteRendersIntoItsSquare) {
  TPage* src = page_new32(100, 100, 0);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 100; x++) {
      uint8_t* p = page_row(src, y) + 4 * x;
      // Each pixel holds its own column and row, so a copied pixel tells where it came from. The
      // constant 9 keeps every source pixel different from the empty value 0.
      p[0] = (uint8_t)x, p[1] = (uint8_t)y, p[2] = 9;
    }
  TSprite* s = sprite_from_handle(callv("sprite_create_ext", {src->handle, 0, 0, 100, 100}));
  calla("sprite_move", {s->handle, 300, 200});
  step_at(s, 0);
  ASSERT_NE(s->work_page, nullptr);
  EXPECT_EQ(s->work_w, 200);  // r 70.7, a 71, n 2
  // The sprite's position is the centre of the square: 300 - 200 / 2 = 200, and 200 - 100 = 100
  // for y.
  EXPECT_EQ(s->work_x, 200);
  EXPECT_EQ(s->work_y, 100);
  EXPECT_EQ(pix(s->work_page, 50, 50), 0x000009u);  // the copy sits centred
  // The 100-pixel picture has a margin of 50 in the 200-pixel square, so 149 is source column and
  // row 99, or 0x63.
  EXPECT_EQ(pix(s->work_page, 149, 149), 0x636309u);
  // Cut at the left: the work page starts at x 0 and the picture moves by the cut.
  calla("sprite_move", {s->handle, 30, 200});
  step_at(s, 10);
  // The square would start at 30 - 100 = -70. With 70 columns cut, page column 0 is square column
  // 70, less the margin of 50 gives source column 20, or 0x14.
  EXPECT_EQ(s->work_x, 0);
  EXPECT_EQ(pix(s->work_page, 0, 50), 0x140009u);  // source column 20
  // Turned, then back: nothing of the turned picture stays in the reused page.
  calla("sprite_move", {s->handle, 300, 200});
  calla("sprite_rotate", {s->handle, 45.0});
  step_at(s, 20);
  TPage* w = s->work_page;
  // At 45 degrees the corner reaches 70.7 rows above the centre at 100, to about row 29. Unturned,
  // the picture starts at row 50, so row 35 would be empty.
  EXPECT_NE(pix(w, 100, 35), 0u) << "the turned corner reaches up here";
  calla("sprite_rotate", {s->handle, 0.0});
  step_at(s, 30);
  EXPECT_EQ(s->work_page, w) << "same size, same page";
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 200; x++)
      if (x < 50 || x >= 150 || y < 50 || y >= 150) {
        // This margin must be cleared on each render, because the page is reused and the turned
        // corners were drawn there.
        ASSERT_EQ(pix(w, x, y), 0u) << x << "," << y;
      }
  // The composed screen shows the work page at the square.
  page_mark_dirty(screen, TRect{0, 0, 640, 480});
  frame_update();
  // Screen 250, 150 is the square's origin 200, 100 plus the margin, which is source pixel 0, 0.
  EXPECT_EQ(pix(screen, 250, 150), 0x000009u);
}

TEST_F(AnimTest, SmoothedEightBitSpriteRendersThroughItsCrossFadePage) {
  // The cross-fade page is 32-bit: the work page follows it, not the 8-bit source.
  TPage* src = page_new8(20, 10, 0);
  // Every pixel has index 5, so both cells look alike and the cross-fade gives one colour
  // throughout. The later comparison then doesn't depend on which source pixel lands at 50, 50.
  std::memset(src->bits, 5, (size_t)src->stride * 10);
  src->palette[4 * 5] = 0x30, src->palette[4 * 5 + 1] = 0x20, src->palette[4 * 5 + 2] = 0x10;
  TSprite* s = sprite_from_handle(callv("sprite_create_ext", {src->handle, 0, 0, 10, 10}));
  calla("sprite_move", {s->handle, 300, 200});
  step_at(s, 0);
  ASSERT_NE(s->work_page, nullptr);
  // Without smoothing the work page takes the depth of the source; the step after the cross-fade
  // is switched on must replace it.
  EXPECT_EQ(s->work_page->depth, 8);
  calla("sprite_animate_define", cells(s->handle, {0, 1}));
  calla("sprite_set_smooth_animation", {s->handle});
  step_at(s, 10);
  ASSERT_NE(s->work_page, nullptr);
  EXPECT_EQ(s->work_page->depth, 32);
  EXPECT_EQ(pix(s->work_page, 50, 50), pix(s->xfade_page, 0, 0));
  EXPECT_NE(pix(s->work_page, 50, 50), 0u);
}

TEST_F(AnimTest, MissingSpritesAreReported) {
  const char* names[] = {"sprite_alfa_set", "sprite_tl_set", "sprite_alfa_define",
                         "sprite_alfa_define_abs", "sprite_animate_define", "sprite_animate_add",
                         "sprite_animate_define_abs", "sprite_set_smooth_animation", "sprite_rotate",
                         "sprite_xmodify_define", "sprite_xmodify_set", "sprite_ymodify_define",
                         "sprite_ymodify_set"};
  for (const char* n : names) {
    // Starts at -1 so that a result of 0 must come from the call.
    int32_t r = -1;
    EXPECT_EQ(errors_of(n, {12345, 1, 2}, &r), 1) << n;
    EXPECT_EQ(r, 0) << n;
  }
  for (const char* n : {"sprite_xmodify_get%", "sprite_ymodify_get%"}) {
    EXPECT_EQ(errors_a(n, {12345}), 1) << n;
    // errors_a has cleared the presets, so this second failing call needs its own Retry answer.
    retry_next_errors(1);
    push_call(n, {12345});
    // For a missing sprite the getters return 1, the unscaled size, where the built-ins above
    // return 0.
    EXPECT_EQ(stack_top()->v.f, 1.0f);
    stack_pop();
  }
}

}  // namespace
