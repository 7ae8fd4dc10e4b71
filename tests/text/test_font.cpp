// The rasteriser on the font double: advances, rectangles and effects, the reduction, the bold
// pass and the Mincho strikes, the free text built-ins; and the advances of the real fonts.
#include "text/text_fixture.h"

namespace {

using FontTest = TextTest;

std::vector<int32_t> advances_of(const TFontState& s, const std::string& text, int32_t* total) {
  text_measure(&s, text.c_str(), true, total, nullptr);
  return text_advance_list();
}

TEST_F(FontTest, AdvancesFollowTheExtentsAtEachScale) {
  host_font_double_on(HostFontDouble{20, 40});
  TFontState s = state();
  struct Case {
    int mode;
    bool skipping;
    const char* text;
    std::vector<int32_t> adv;
  } const cases[] = {
      {1, false, "ab", {4, 4}},          // ceil(20 / 4) - 1 for single bytes
      {1, false, "あ", {10}},            // 40 / 4 for a double-byte character
      {1, false, "aあb", {4, 10, 4}},
      {0, false, "aあ", {20, 40}},       // scale 1: the extent itself
      {2, false, "aあ", {4, 10}},
      {2, true, "aあ", {20, 40}},        // mode 2 draws at scale 1 while skipping
      {7, false, "a", {4}},
  };
  for (const Case& c : cases) {
    font_antialias_set(c.mode);
    if (c.skipping) skip_permit_set(true), skip_set_mode(4);
    int32_t total = -1, size = -1;
    EXPECT_EQ(advances_of(s, sj(c.text), &total), c.adv) << c.text << " mode " << c.mode;
    text_measure(&s, sj(c.text).c_str(), false, &total, &size);
    int32_t sum = 0;
    for (int32_t a : c.adv) sum += a;
    EXPECT_EQ(total, sum);
    EXPECT_EQ(size, 20);
    skip_set_mode(0);
  }
}

TEST_F(FontTest, RequestsFollowSizeWidthAndProportion) {
  TFontState s = state();
  s.size = 21;  // odd: s / 2 more width
  int32_t total;
  text_measure(&s, "a", false, &total, nullptr);
  HostFontRequest r = host_font_double_last_request();
  EXPECT_EQ(r.height, 84);
  EXPECT_EQ(r.width, 42);
  EXPECT_EQ(r.escapement, 0);
  const int made = host_font_double_creates();
  text_measure(&s, "b", false, &total, nullptr);
  EXPECT_EQ(host_font_double_creates(), made);  // the same request is not made twice
  // The proportional flag alone makes the font again: width 0, 96 % of the height as the em.
  s.proportional = 1;
  text_measure(&s, "a", false, &total, nullptr);
  EXPECT_EQ(host_font_double_creates(), made + 1);
  r = host_font_double_last_request();
  EXPECT_EQ(r.height, -(96 * 84) / 100);
  EXPECT_EQ(r.width, 0);
  font_antialias_set(0);
  s.proportional = 0;
  text_measure(&s, "a", false, &total, nullptr);
  EXPECT_EQ(host_font_double_last_request().height, 21);
  EXPECT_EQ(host_font_double_last_request().width, 10);
}

TEST_F(FontTest, ReductionWeighsTheCentreTwice) {
  TPage* w = page_new8(8, 4, 0);
  auto fill_block = [&](uint8_t outer, uint8_t centre) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) page_row(w, y)[x] = (y == 1 || y == 2) && (x == 1 || x == 2) ? centre : outer;
  };
  fill_block(255, 255);
  EXPECT_EQ(text_reduce_block(w, 0, 0), 255);
  fill_block(0, 0);
  EXPECT_EQ(text_reduce_block(w, 0, 0), 0);
  fill_block(255, 0);
  EXPECT_EQ(text_reduce_block(w, 0, 0), 153);
  // Samples outside the page read as paper: a block half outside keeps only its inside ink.
  fill_block(0, 0);
  EXPECT_EQ(text_reduce_block(w, -2, 0), 255 * 10 / 20);
  page_free(w, 1);
}

TEST_F(FontTest, EmptyTextDrawsAndMarksNothing) {
  TFontState s = state(40, 40);
  TRect r{1, 2, 3, 4};
  EXPECT_EQ(text_draw(&s, screen, "", &r, true), 0);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(painted(screen).w, 0);
  TDirtyMap* m = dirty_map_find(screen);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < m->cols * m->rows; ++i) EXPECT_EQ(m->cells[i], 0);
}

// Kinds of effect: the rectangle handed back grows only right and down; the pixels painted
// show each stamp's place (text box of "a": 9 x size at (100, 100), over grey).
TEST_F(FontTest, EffectKindsStampAndGrow) {
  struct Case {
    int32_t effect;
    int size;
    int shadow, fuchidori;
    int grow_w, grow_h;
    int left, top, right, bottom;  // painted beyond the text box
  } const cases[] = {
      // size 20: s9 2, s18 1 (= m)
      {-1, 20, 1, 1, 0, 0, 0, 0, 0, 0},
      {0x00000000, 20, 1, 1, 3, 1, 0, 0, 2, 1},  // a black shadow at (+2, +1)
      {0x010000FF, 20, 1, 1, 3, 1, 1, 1, 1, 1},  // outline
      {0x020000FF, 20, 1, 1, 5, 2, 1, 1, 2, 2},  // outline and two at 2m
      {0x030000FF, 20, 1, 1, 5, 2, 1, 1, 2, 2},
      {0x040000FF, 20, 1, 1, 5, 2, 1, 1, 2, 2},
      {0x040000FF, 20, 0, 1, 5, 2, 1, 1, 1, 1},  // outline only; R still grows
      {0x040000FF, 20, 1, 0, 5, 2, 0, 0, 2, 2},  // shadow only
      {0x040000FF, 20, 0, 0, 5, 2, 0, 0, 0, 0},
      {0x050000FF, 20, 1, 1, 5, 2, 1, 1, 3, 2},  // shadows one further right
      {0x060000FF, 20, 1, 1, 5, 2, 1, 1, 2, 2},
      {0x070000FF, 20, 1, 1, 5, 2, 1, 1, 2, 2},
      {0x080000FF, 20, 1, 1, 5, 2, 1, 1, 2, 2},
      {0x090000FF, 20, 1, 1, 0, 0, 0, 0, 0, 0},  // no such kind: nothing
      // size 8: s9 = s18 = 1
      {0x000000FF, 8, 1, 1, 2, 1, 0, 0, 1, 1},
      {0x020000FF, 8, 1, 1, 3, 2, 1, 1, 2, 2},
  };
  for (const Case& c : cases) {
    reg_write_int(cfg_reg_global(), cfg_reg_local(), "FontShadow", c.shadow);
    reg_write_int(cfg_reg_global(), cfg_reg_local(), "Fuchidori", c.fuchidori);
    TRect all{0, 0, screen->width, screen->height};
    grp_fill_rect(screen, &all, 0x404040);
    TFontState s = state(100, 100);
    s.size = c.size;
    s.effect = c.effect;
    TRect r;
    const int32_t a = text_draw(&s, screen, "a", &r, true);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 100);
    EXPECT_EQ(r.w, 9 + c.grow_w) << std::hex << c.effect;
    EXPECT_EQ(r.h, c.size + c.grow_h) << std::hex << c.effect;
    const TRect p = painted(screen, 0x404040);
    EXPECT_EQ(p.x, 100 - c.left) << std::hex << c.effect;
    EXPECT_EQ(p.y, 100 - c.top) << std::hex << c.effect;
    EXPECT_EQ(p.w, 9 + c.left + c.right) << std::hex << c.effect;
    EXPECT_EQ(p.h, c.size + c.top + c.bottom) << std::hex << c.effect;
  }
}

TEST_F(FontTest, StampColoursAndTheTextOnTop) {
  TFontState s = state(100, 100);
  s.colour = 0x00FF00;
  s.effect = 0x030000FF;  // kind 3: shadows in E | 0x808080, then the outline in E
  TRect r;
  text_draw(&s, screen, "a", &r, true);
  EXPECT_EQ(pix(screen, 104, 110), 0x00FF00u);      // inside the box: the text
  EXPECT_EQ(pix(screen, 99, 110), 0x0000FFu);       // left: the outline
  EXPECT_EQ(pix(screen, 110, 121), 0x8080FFu);      // far right and down: the shadow
}

TEST_F(FontTest, OutlineLeftAndAboveIsMarkedDirty) {
  // Cells are 40 x 54 pixels; the text starts on a cell's corner, the outline one pixel before.
  TFontState s = state(dirty_cell_w(), dirty_cell_h());
  s.effect = 0x01000000;
  TDirtyMap* m = dirty_map_find(screen);
  TRect r;
  text_draw(&s, screen, "a", &r, true);
  EXPECT_EQ(r.x, dirty_cell_w());
  EXPECT_EQ(m->cells[0], 1);           // the cell above-left holds the outline's corner
  EXPECT_EQ(m->cells[1 * m->cols + 1], 1);
}

// Coverage of "a" on the double (box 40 x 80 at scale 4 drawn from row 1): the top row reduces
// to 51 unless something fills row 0 of the blocks.
TEST_F(FontTest, BoldAndMinchoThickenTheTopRow) {
  struct Case {
    const char* face;
    int bold;
    const char* config;
    uint32_t top;  // green of the text's top row over black
  } const cases[] = {
      {"ＭＳ ゴシック", 0, "", 0xCC},       // 255 - 51 of the colour
      {"ＭＳ ゴシック", 1, "", 0xFF},       // bold takes the row below
      {"ＭＳ 明朝", 0, "", 0xFF},           // strikes one row higher
      {"ＭＳ 明朝", 0, "FONTCACHESMART 1\n", 0xCC},
  };
  for (const Case& c : cases) {
    configure(c.config);
    reg_write_int(cfg_reg_global(), cfg_reg_local(), "FontBold", c.bold);
    TFontState s = state(10, 10);
    font_state_set_face(&s, sj(c.face).c_str());
    s.colour = 0x00FF00;
    TRect r;
    text_draw(&s, screen, "a", &r, true);
    EXPECT_EQ(pix(screen, 12, 10) >> 8 & 0xFF, c.top) << c.face << c.bold << c.config;
    EXPECT_EQ(pix(screen, 12, 11), 0x00FF00u);
  }
}

TEST_F(FontTest, VerticalWritingHangsFromTheColumnsRightEdge) {
  configure("TATEGAKI 1\n");
  TFontState s = state(200, 50);
  font_state_set_face(&s, sj("ＭＳ ゴシック").c_str());
  EXPECT_EQ(s.face[0], '@');
  TRect r;
  const std::string text = sj("あい");
  EXPECT_EQ(text_draw(&s, screen, text.c_str(), &r, true), 40);
  EXPECT_EQ(r.x, 180);
  EXPECT_EQ(r.y, 50);
  EXPECT_EQ(r.w, 20);
  EXPECT_EQ(r.h, 40);
  const TRect p = painted(screen);
  EXPECT_TRUE(inside(p, r));
  EXPECT_GT(p.h, 30);
  // Scale 1 has no vertical renderer: the rectangle and advance stay, nothing is drawn.
  font_antialias_set(0);
  TRect all{0, 0, 640, 480};
  grp_fill_rect(screen, &all, 0);
  EXPECT_EQ(text_draw(&s, screen, text.c_str(), &r, true), 40);
  EXPECT_EQ(painted(screen).w, 0);
}

TEST_F(FontTest, WideGlyphsAndTallSizesStayInsideTheWorkPage) {
  // An advance far above 8/3 of the width reads past the work page's right edge, and a vertical
  // size above 4 x width past its bottom; both must read paper there (ASan checks the reads).
  host_font_double_on(HostFontDouble{200, 400});
  TFontState s = state(0, 0);
  TRect r;
  EXPECT_EQ(text_draw(&s, screen, "a", &r, true), 49);
  configure("TATEGAKI 1\n");
  s = state(300, 0);
  s.size = 60;
  s.width = 5;
  EXPECT_GT(text_draw(&s, screen, sj("あ").c_str(), &r, true), 0);
  // A width of 0 makes no work page: nothing is drawn.
  configure("");
  host_font_double_on(HostFontDouble{});
  TRect all{0, 0, 640, 480};
  grp_fill_rect(screen, &all, 0);
  s = state(0, 0);
  s.width = 0;
  text_draw(&s, screen, "a", &r, true);
  EXPECT_EQ(painted(screen).w, 0);
}

TEST_F(FontTest, LongTextIsCutAtTheCoverageEdge) {
  TFontState s = state(0, 0);
  std::string text(100, 'a');  // 900 pixels on a 640-pixel line
  TRect r;
  EXPECT_EQ(text_draw(&s, screen, text.c_str(), &r, true), 900);
  EXPECT_EQ(text_advance_list().size(), 100u);
  EXPECT_EQ(r.w, 900);
  EXPECT_EQ(painted(screen).w, 640);
}

TEST_F(FontTest, StackBuiltins) {
  EXPECT_EQ(callv("fontout_pop", {}), 0);  // empty: nothing
  EXPECT_EQ(current_thread->font_stack, nullptr);
  callv("fontout_color", {0x123456});      // makes a record first
  TFontState* s = current_thread->font_stack;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->colour, 0x123456u);
  EXPECT_EQ(s->effect, -1);
  EXPECT_EQ(s->page, screen->handle);
  callv("fontout_color", {0x123456, 0x01000000});
  EXPECT_EQ(s->effect, 0x01000000);
  callv("fontout_font", {sj("ＭＳ 明朝"), 30, 15, 33, 1});
  EXPECT_EQ(s->size, 30);
  EXPECT_EQ(s->width, 15);
  EXPECT_EQ(s->pitch, 33);
  EXPECT_EQ(s->proportional, 1);
  EXPECT_EQ(s->mincho, 1);
  callv("fontout_font", {sj("ＭＳ ゴシック")});
  EXPECT_EQ(s->size, 20);   // a missing size is 20 again
  EXPECT_EQ(s->width, 15);  // width and pitch stay
  EXPECT_EQ(s->proportional, 0);
  EXPECT_EQ(s->mincho, 0);
  callv("fontout_push", {});
  EXPECT_NE(current_thread->font_stack, s);
  EXPECT_EQ(current_thread->font_stack->size, 20);  // a copy of the template, not of the top
  EXPECT_EQ(current_thread->font_stack->width, 10);
  EXPECT_EQ(current_thread->font_stack->next, s);
  callv("fontout_pop", {});
  EXPECT_EQ(current_thread->font_stack, s);
  TPage* other = page_new32(100, 100, 0);
  callv("fontout_locate", {other->handle, 5, 6});
  EXPECT_EQ(s->page, other->handle);
  EXPECT_EQ(s->x, 5);
  EXPECT_EQ(s->y, 6);
  EXPECT_EQ(errors_of("fontout_locate", {999999, 7, 8}), 1);
  EXPECT_EQ(s->page, screen->handle);
  EXPECT_EQ(s->x, 7);
  callv("font_antialias_set", {0});
  EXPECT_EQ(font_antialias_get(), 0);
  thread_reset(current_thread);
  EXPECT_EQ(current_thread->font_stack, nullptr);
}

TEST_F(FontTest, FontoutAlignsInTheBoxAndMovesThePen) {
  host_font_double_on(HostFontDouble{20, 40});
  const std::string text = sj("あいうえ");  // 4 x 10
  struct Case {
    std::vector<int32_t> box;  // width, height[, align]
    int x_after;
  } const cases[] = {
      {{}, 50 + 40},
      {{100, 40}, 50 + 30 + 40},
      {{100, 40, 0}, 50 + 30 + 40},
      {{100, 40, -1}, 50 + 40},
      {{100, 40, -2}, 50 + 60 + 40},
      {{30, 40}, 50 - 5 + 40},  // (30 - 40) / 2 toward zero
  };
  for (const Case& c : cases) {
    callv("fontout_locate", {screen->handle, 50, 60});
    for (size_t i = c.box.size(); i-- > 0;) stack_push_int(c.box[i]);
    stack_push_string(text.c_str());
    EXPECT_FALSE(call("fontout", int(1 + c.box.size())));
    EXPECT_EQ(pop_int(), 0);
    EXPECT_EQ(current_thread->font_stack->x, c.x_after) << c.box.size();
    EXPECT_EQ(current_thread->font_stack->y, 60);
  }
  // The box's height centres the line: drawn 10 pixels lower for a box of 40 at size 20.
  TRect all{0, 0, 640, 480};
  grp_fill_rect(screen, &all, 0);
  callv("fontout_locate", {screen->handle, 50, 60});
  callv("fontout", {text, 40, 40});
  EXPECT_EQ(painted(screen).y, 70);
}

TEST_F(FontTest, FontoutToAMissingPageIsAnError) {
  TPage* p = page_new32(100, 100, 0);
  callv("fontout_locate", {p->handle, 0, 0});
  page_free(p, 1);
  EXPECT_EQ(errors_of("fontout", {"a"}), 1);
  EXPECT_EQ(current_thread->font_stack->x, 0);
}

TEST_F(FontTest, LoadFontLooksInTheFontFolderAndReportsAMissingFile) {
  EXPECT_EQ(errors_of("load_font", {"nothing.ttf"}), 1);
  EXPECT_STREQ(host_message_box_last_text() + std::strlen(host_message_box_last_text()) -
                   sj("load_font: ファイル[nothing.ttf]が存在しません").size(),
               sj("load_font: ファイル[nothing.ttf]が存在しません").c_str());
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(root);
  std::filesystem::create_directories(root + "/font");
  std::filesystem::copy_file("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", root + "/font/mine.ttf");
  hostfs_invalidate();
  EXPECT_EQ(errors_of("load_font", {"mine.ttf"}), 0);
  std::filesystem::current_path(cwd);
}

TEST_F(FontTest, RealFontsAdvanceByTheWidth) {
  host_font_double_off();
  TFontState s = state();
  int32_t total;
  const std::string a = sj("あ");
  EXPECT_EQ(advances_of(s, a, &total), std::vector<int32_t>{20});
  EXPECT_EQ(advances_of(s, "a", &total), std::vector<int32_t>{9});
  font_antialias_set(0);
  EXPECT_EQ(advances_of(s, a + "a", &total), (std::vector<int32_t>{20, 10}));
  // Drawn: ink inside the rectangle, white text over black.
  font_antialias_set(1);
  TRect r;
  s.x = 30, s.y = 40;
  EXPECT_EQ(text_draw(&s, screen, sj("国語").c_str(), &r, true), 40);
  const TRect p = painted(screen);
  EXPECT_TRUE(inside(p, r));
  EXPECT_GT(p.w, 30);
  EXPECT_LT(p.h, 20);  // glyphs, not the double's boxes: the em is smaller than the cell
}

}  // namespace
