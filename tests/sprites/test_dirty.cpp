// Cell maps, marking and its propagation, the freeze, the frame limiter, a new screen page and
// the script reset.
#include "sprites/sprite_fixture.h"

#include <cstdlib>

#include "platform/env.h"

using Cells = std::vector<std::pair<int, int>>;

namespace {
std::string env_text;
bool read_env(const char*, std::string& out) {
  out = env_text;
  return true;
}
void load_env(const std::string& text) {
  env_text = text;
  env_set_reader(read_env);
  env_free();
  ASSERT_EQ(env_load("velmar.env"), 0);
  cfg_reset_caches();
}
void unload_env() {
  env_free();
  env_set_reader(nullptr);
  cfg_reset_caches();
}
}  // namespace

TEST_F(SpriteTest, CellGeometryAndMarks) {
  EXPECT_EQ(dirty_cell_w(), 40);
  EXPECT_EQ(dirty_cell_h(), 54);
  TDirtyMap* m = dirty_map_find(screen);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cols, 16);
  EXPECT_EQ(m->rows, 9);
  TRect last = dirty_cell_rect(m, 15, 8);
  EXPECT_EQ(last.x, 600);
  EXPECT_EQ(last.y, 432);
  EXPECT_EQ(last.w, 40);
  EXPECT_EQ(last.h, 48);

  struct Case {
    TRect r;
    Cells cells;
  } const cases[] = {
      {{39, 53, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {{-100, 0, 10, 10}, {}},
      {{-10, 0, 20, 10}, {{0, 0}}},
      {{-30, 0, 10, 10}, {{0, 0}}},      // ends less than a cell left of the page
      {{640, 0, 10, 10}, {}},            // right of the grid
      {{0, 486, 10, 10}, {}},            // below the grid
      {{0, 480, 10, 10}, {{0, 8}}},      // within the last row's cell
      {{600, 430, 500, 500}, {{15, 7}, {15, 8}}},
      {{0, 0, 40, 54}, {{0, 0}}},
      {{INT32_MAX - 5, 0, 100, 10}, {}},  // no wrap into the grid
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {{0, 0}}},  // ends 2 pixels before the page
  };
  for (const Case& c : cases) {
    clean(screen);
    page_mark_dirty(screen, c.r);
    EXPECT_EQ(dirty_cells(screen), c.cells) << c.r.x << "," << c.r.y << " " << c.r.w << "x" << c.r.h;
  }
}

TEST_F(SpriteTest, WidePageGridAndPropagationThroughAChain) {
  TPage* wide = page_new32(1000, 100, 0);
  TPage* a = page_new32(100, 100, 0);
  TPage* b = page_new32(300, 300, 0);
  TSprite* on_wide = sprite_alloc(a, 0, 0, 100, 100, wide);
  ASSERT_NE(on_wide, nullptr);
  EXPECT_EQ(dirty_map_find(wide)->cols, 25);
  EXPECT_EQ(dirty_map_find(wide)->rows, 2);

  // A shown on B at (50, 60) from source offset (10, 0); B shown on the screen at (200, 100).
  TSprite* ab = sprite_alloc(a, 10, 0, 90, 100, b);
  TSprite* bs = sprite_alloc(b, 0, 0, 300, 300, screen);
  ab->x = 50, ab->y = 60;
  bs->x = 200, bs->y = 100;
  on_wide->x = 920, on_wide->y = 0;
  clean(screen), clean(b), clean(wide);
  page_mark_dirty(a, TRect{0, 0, 10, 10});
  // On B at (40, 60): moved, not cut to the shown rectangle; on the screen at (240, 160).
  EXPECT_EQ(dirty_cells(b), (Cells{{1, 1}}));
  EXPECT_EQ(dirty_cells(screen), (Cells{{6, 2}, {6, 3}}));
  EXPECT_EQ(dirty_cells(wide), (Cells{{23, 0}}));

  // A page with no sprite drawing onto it has no map; its marks only propagate.
  EXPECT_EQ(dirty_map_find(a), nullptr);

  // Marks while frozen are lost, not deferred.
  clean(screen), clean(b);
  screen_freeze_set(1);
  page_mark_dirty(a, TRect{0, 0, 10, 10});
  screen_freeze_set(0);
  EXPECT_TRUE(dirty_cells(b).empty());
  EXPECT_TRUE(dirty_cells(screen).empty());
}

TEST_F(SpriteTest, TransformableSourceMarksWholeDestinationAndCyclesEnd) {
  TPage* a = page_new32(64, 64, 0);
  TSprite* t = sprite_alloc(a, 0, 0, 64, 64, screen);
  t->transformable = 1;
  t->render_stamp = 77;
  clean(screen);
  page_mark_dirty(a, TRect{0, 0, 1, 1});
  EXPECT_EQ(dirty_cells(screen).size(), 16u * 9u);
  EXPECT_EQ(t->render_stamp, 0);

  // A shown on B and B shown on A: the mark goes round once and ends.
  TPage* p = page_new32(100, 100, 0);
  TPage* q = page_new32(100, 100, 0);
  TSprite* pq = sprite_alloc(p, 0, 0, 100, 100, q);
  TSprite* qp = sprite_alloc(q, 0, 0, 100, 100, p);
  pq->x = 40, pq->y = 0;
  qp->x = 40, qp->y = 0;
  page_mark_dirty(p, TRect{0, 0, 10, 10});
  EXPECT_EQ(dirty_cells(q), (Cells{{1, 0}}));
  EXPECT_EQ(dirty_cells(p), (Cells{{0, 0}, {2, 0}}));
}

TEST_F(SpriteTest, FrameLimiter) {
  struct Case {
    const char* max_fps;
    int32_t interval;
  } const cases[] = {{"-5", 1000}, {"0", 1000}, {"1", 1000}, {"80", 12}, {"200", 12}, {"50", 20}};
  for (const Case& c : cases) {
    load_env(std::string("MAX_FPS ") + c.max_fps + "\n");
    frame_limiter_reset();
    EXPECT_EQ(frame_interval_ms(), c.interval) << c.max_fps;
    host_clock_set(0xFFFFFFF0u);  // the interval runs across the wrap of the clock
    EXPECT_EQ(frame_due(1), 1);
    host_clock_advance((uint32_t)c.interval - 1);
    EXPECT_EQ(frame_due(0), 0) << c.max_fps;
    host_clock_advance(1);
    EXPECT_EQ(frame_due(0), 1) << c.max_fps;
    EXPECT_EQ(frame_due(0), 0);
    // A clock that went back counts by its distance.
    host_clock_set(host_time_ms() - (uint32_t)c.interval);
    EXPECT_EQ(frame_due(0), 1);
  }
  unload_env();
  // Frozen: never due, also forced. Two unfreezes without a freeze leave -2, which freezes.
  EXPECT_EQ(callv("screen_unfreeze", {}), 0);
  EXPECT_EQ(callv("screen_unfreeze", {}), 0);
  EXPECT_EQ(screen_freeze_get(), -2);
  EXPECT_EQ(frame_due(1), 0);
  callv("screen_freeze", {});
  callv("screen_freeze", {});
  EXPECT_EQ(frame_due(1), 1);
}

TEST_F(SpriteTest, InvalidateRectBuiltin) {
  TPage* b = page_new32(100, 100, 0);
  TSprite* s = sprite_alloc(b, 0, 0, 100, 100, screen);
  s->x = 80, s->y = 0;
  clean(screen);
  EXPECT_EQ(callv("invalidate_rect", {b->handle, 0, 0, 5, 5}), 0);
  EXPECT_EQ(dirty_cells(screen), (Cells{{2, 0}}));
  clean(screen);
  callv("invalidate_rect", {b->handle});
  EXPECT_EQ(dirty_cells(screen), (Cells{{2, 0}, {3, 0}, {4, 0}, {2, 1}, {3, 1}, {4, 1}}));
  clean(screen);
  EXPECT_EQ(errors_of("invalidate_rect", {123456}), 1);
  EXPECT_TRUE(dirty_cells(screen).empty());
}

TEST_F(SpriteTest, RetargetMergesWithTheNewPagesMap) {
  TPage* src = page_new32(10, 10, 0);
  TPage* next = page_new32(1280, 720, 1);
  TSprite* on_old = sprite_alloc(src, 0, 0, 10, 10, screen);
  TSprite* on_new = sprite_alloc(src, 0, 0, 10, 10, next);
  ASSERT_NE(on_old, nullptr);
  ASSERT_NE(on_new, nullptr);
  const int maps = dirty_map_count();
  cfg_client_size_set(1280, 720);
  sprite_retarget_screen(screen, next);
  view_set_screen_page(next);
  EXPECT_EQ(on_old->dest_page, next);
  int with_next = 0;
  for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next) with_next += m->page == next;
  EXPECT_EQ(with_next, 1);
  EXPECT_EQ(dirty_map_count(), maps - 1);
  TDirtyMap* m = dirty_map_find(next);
  EXPECT_EQ(m->ref_count, 3);  // two sprites and the reset's reference
  EXPECT_EQ(m->cols, 16);
  EXPECT_EQ(m->rows, 9);
  EXPECT_EQ(dirty_cells(next).size(), 16u * 9u);
  EXPECT_EQ(dirty_cell_w(), 80);
  EXPECT_EQ(dirty_cell_h(), 80);
}

TEST_F(SpriteTest, ResetUnplacesKeptSpritesAndFreesTheRest) {
  TPage* src = page_new32(10, 10, 1);
  const int32_t loose = page_new32(10, 10, 0)->handle;
  TSprite* kept = sprite_alloc(src, 0, 0, 10, 10, screen);
  callv("sprite_move", {kept->handle, 5, 6});
  frame_update();
  sprite_keep_all();
  TSprite* gone = sprite_alloc(page_from_handle(loose), 0, 0, 10, 10, screen);
  const int32_t gone_handle = gone->handle;
  callv("sprite_move", {kept->handle, 50, 60, 1000});
  kept->hide_count = -2;
  callv("screen_freeze", {});
  sprite_reset();
  EXPECT_EQ(sprite_check(gone_handle), 1);
  EXPECT_EQ(page_check(loose), 1);  // unkept pages go with the reset
  ASSERT_EQ(sprite_check(kept->handle), 0);
  EXPECT_EQ(kept->x, kSpriteUnplaced);
  EXPECT_EQ(kept->move_state, 0);
  EXPECT_EQ(kept->hide_count, 0);
  EXPECT_EQ(kept->move_ms, 1000);  // the move's numbers stay
  EXPECT_EQ(screen_freeze_get(), 0);
  EXPECT_NE(dirty_map_find(screen), nullptr);
}

TEST_F(SpriteTest, FreedPagesLeaveNoLinks) {
  TPage* src = page_new32(10, 10, 0);
  TPage* dest = page_new32(100, 100, 0);
  TSprite* s = sprite_alloc(src, 0, 0, 10, 10, dest);
  TSprite* t = sprite_alloc(dest, 0, 0, 100, 100, screen);
  s->x = s->y = t->x = t->y = 0;
  page_free(dest, 1);
  EXPECT_EQ(s->dest_page, nullptr);
  EXPECT_EQ(t->src_page, nullptr);
  page_free(src, 1);
  EXPECT_EQ(s->src_page, nullptr);
  page_mark_dirty(screen, TRect{0, 0, 640, 480});
  frame_update();  // nothing drawn through the freed pages
  EXPECT_EQ(dirty_map_find(dest), nullptr);
}

TEST_F(SpriteTest, RetargetAfterTheOldScreenWasFreed) {
  // The old screen page is freed first, as the front-buffer switch does.
  TPage* src = page_new32(10, 10, 0);
  TSprite* s = sprite_alloc(src, 0, 0, 10, 10, screen);
  s->x = s->y = 0;
  TPage* next = page_new32(640, 480, 1);
  const int maps = dirty_map_count();
  page_free(screen, 1);
  EXPECT_EQ(s->dest_page, nullptr);
  sprite_retarget_screen(screen, next);
  view_set_screen_page(next);
  EXPECT_EQ(s->dest_page, next);
  ASSERT_NE(dirty_map_find(next), nullptr);
  EXPECT_EQ(dirty_map_find(next)->ref_count, 2);
  EXPECT_EQ(dirty_map_count(), maps);
  fill(src, 0x112233);
  page_mark_dirty(src, TRect{0, 0, 10, 10});
  frame_update();
  EXPECT_EQ(pix(next, 5, 5), 0x112233u);
  screen = next;
}
