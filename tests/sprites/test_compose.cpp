// Frame composition: the kernel choice, chains of off-screen pages, and random scenes where
// the incremental composition must equal a full redraw of every cell, frame after frame.

#include <cstring>

#include "host/rng.h"
#include "sprites/sprite_fixture.h"

TEST_F(SpriteTest, BlitChoosesByModeAlfaAndDepth) {
  TPage* s32 = page_new32(4, 4, 0);
  TPage* d32 = page_new32(4, 4, 0);
  const TRect r{0, 0, 4, 4};
  auto reset = [&](uint32_t src, uint32_t dst) {
    fill(s32, src);
    fill(d32, dst);
  };
  // Additive source: saturating add.
  reset(0x404040, 0xF01010);
  s32->draw_mode = 1;
  sprite_blit(s32, r, d32, r, 0);
  EXPECT_EQ(pix(d32, 0, 0), 0xFF5050u);
  s32->draw_mode = 0;
  // Plain copy and blend.
  reset(0x204060, 0);
  sprite_blit(s32, r, d32, r, 0);
  EXPECT_EQ(pix(d32, 1, 1), 0x204060u);
  reset(0xFFFFFF, 0);
  sprite_blit(s32, r, d32, r, 255);
  EXPECT_EQ(pix(d32, 1, 1), 0x000000u);

  // A destination with an alfa page: copy makes the area shown (0); a blend moves it toward 0.
  TPage* da = page_new8(4, 4, 0);
  d32->alfa_page = da;
  fill(da, 200);
  reset(0x204060, 0);
  sprite_blit(s32, r, d32, r, 0);
  EXPECT_EQ(pix(da, 2, 2), 0u);
  fill(da, 200);
  sprite_blit(s32, r, d32, r, 128);
  EXPECT_GT(pix(da, 2, 2), 0u);
  EXPECT_LT(pix(da, 2, 2), 200u);
  d32->alfa_page = nullptr;

  // An alfa source onto 32 bits goes through its alfa page: 255 leaves the destination.
  TPage* sa = page_new8(4, 4, 0);
  fill(sa, 255);
  s32->alfa_page = sa;
  reset(0x204060, 0x111111);
  sprite_blit(s32, r, d32, r, 0);
  EXPECT_EQ(pix(d32, 0, 0), 0x111111u);
  // Onto an 8-bit destination the alfa copy does not exist: the plain copy draws.
  TPage* d8 = page_new8(4, 4, 0);
  sprite_blit(s32, r, d8, r, 0);
  EXPECT_EQ(pix(d8, 0, 0), 0x60u);  // the R byte
  // 8-bit sources draw through their palette onto 32 bits.
  TPage* s8 = page_new8(4, 4, 0);
  fill(s8, 7);
  s8->palette[7 * 4 + 0] = 0x11, s8->palette[7 * 4 + 1] = 0x22, s8->palette[7 * 4 + 2] = 0x33;
  sprite_blit(s8, r, d32, r, 0);
  EXPECT_EQ(pix(d32, 3, 3), 0x112233u);
}

TEST_F(SpriteTest, CellsComposeOverThePagesOwnPixels) {
  fill(screen, 0x0000FF);
  TPage* p = page_new32(10, 10, 0);
  fill(p, 0x00FF00);
  const int32_t a = callv("sprite_create", {p->handle});
  callv("sprite_move", {a, 45, 60});
  frame_update();
  EXPECT_EQ(pix(screen, 45, 60), 0x00FF00u);
  EXPECT_EQ(pix(screen, 44, 60), 0x0000FFu);
  // Moved away: the old place keeps what the sprite left (nothing lies beneath it).
  callv("sprite_move", {a, 300, 300});
  frame_update();
  EXPECT_EQ(pix(screen, 300, 300), 0x00FF00u);
  EXPECT_EQ(pix(screen, 45, 60), 0x00FF00u);
  // A source rectangle reaching left of its page draws each pixel where the marks put it.
  fill(p, 0x00FF00);
  TRect px{0, 0, 1, 10};
  grp_fill_rect(p, &px, 0xFF0000);
  callv("sprite_clip", {a, -5, 0, 10, 10});
  frame_update();
  EXPECT_EQ(pix(screen, 305, 300), 0xFF0000u);
  EXPECT_EQ(pix(screen, 306, 300), 0x00FF00u);
}

TEST_F(SpriteTest, OffscreenChainIsCurrentInOneFrame) {
  // A shown on B, B on C, C on the screen; the maps are made so that C's comes before B's.
  TPage* a = page_new32(40, 40, 0);
  TPage* b = page_new32(80, 80, 0);
  TPage* c = page_new32(120, 120, 0);
  TSprite* cs = sprite_alloc(c, 0, 0, 120, 120, screen);
  TSprite* ab = sprite_alloc(a, 0, 0, 40, 40, b);
  TSprite* bc = sprite_alloc(b, 0, 0, 80, 80, c);
  cs->x = cs->y = 0;
  ab->x = ab->y = 0;
  bc->x = bc->y = 0;
  ASSERT_EQ(dirty_map_list_head()->page, c);
  fill(a, 0x123456);
  page_mark_dirty(a, TRect{0, 0, 40, 40});
  frame_update();
  EXPECT_EQ(pix(b, 10, 10), 0x123456u);
  EXPECT_EQ(pix(c, 10, 10), 0x123456u);
  EXPECT_EQ(pix(screen, 10, 10), 0x123456u);
}

namespace {

int rnd(int n) { return n <= 0 ? 0 : rng_next() % n; }

void noise(TPage* p) {
  for (int y = 0; y < p->height; y++) {
    uint8_t* r = page_row(p, y);
    for (int i = 0; i < p->stride; i++) r[i] = (uint8_t)rng_next();
  }
}

}  // namespace

TEST_F(SpriteTest, IncrementalCompositionEqualsFullRedraw) {
  rng_seed(20261219);
  // Destinations: the screen, and C <- B (an off-screen chain shown on the screen). Each gets an
  // opaque background sprite at the bottom, so that a full redraw of a cell depends only on the
  // sprites.
  TPage* b = page_new32(200, 150, 0);
  TPage* c = page_new32(260, 200, 0);
  std::vector<TPage*> dests = {screen, b, c};
  std::vector<TPage*> sources;
  auto source = [&](int w, int h, int depth, int mode, bool alfa) {
    TPage* p = depth == 8 ? page_new8(w, h, 0) : page_new32(w, h, 0);
    noise(p);
    if (depth == 8)
      for (int i = 0; i < 1024; i++) p->palette[i] = (uint8_t)rng_next();
    p->draw_mode = mode;
    if (alfa) {
      p->alfa_page = page_new8(w, h, 0);
      p->owns_alfa = 1;
      noise(p->alfa_page);
    }
    sources.push_back(p);
    return p;
  };
  std::vector<TSprite*> sprites;
  auto sprite = [&](TPage* src, TPage* dest, bool transformable = false) {
    TSprite* s = sprite_alloc(src, 0, 0, src->width, src->height, dest);
    s->transformable = transformable;
    sprites.push_back(s);
    callv("sprite_move", {s->handle, rnd(dest->width) - 40, rnd(dest->height) - 40});
    return s;
  };
  // Off-screen sprites first: C's map is then linked before B's, against the chain's order.
  TSprite* bg_b = sprite_alloc(source(200, 150, 32, 0, false), 0, 0, 200, 150, b);
  (void)bg_b;
  for (int i = 0; i < 3; i++) sprite(source(30 + rnd(60), 30 + rnd(60), 32, i == 1 ? 1 : 0, i == 2), b);
  TSprite* bc = sprite_alloc(b, 0, 0, 200, 150, c);
  bc->x = 30, bc->y = 20;
  TSprite* bg_c = sprite_alloc(source(260, 200, 32, 0, false), 0, 0, 260, 200, c);
  bg_c->x = bg_c->y = 0;
  sprite_link_below(bg_c, nullptr);
  TSprite* bg_s = sprite_alloc(source(640, 480, 32, 0, false), 0, 0, 640, 480, screen);
  bg_s->x = bg_s->y = 0;
  sprite_link_below(bg_s, nullptr);
  sprite_link_below(bg_b, nullptr);
  bg_b->x = bg_b->y = 0;
  const int kinds[][3] = {{32, 0, 0}, {32, 0, 1}, {8, 0, 0}, {32, 1, 0}, {32, 3, 0}, {32, 4, 0},
                          {32, 0, 1}, {8, 0, 0}};
  for (const auto& k : kinds) sprite(source(20 + rnd(150), 20 + rnd(120), k[0], k[1], k[2]), screen);
  sprite(source(70, 50, 32, 0, false), screen, true);
  TSprite* cs = sprite_alloc(c, 0, 0, 260, 200, screen);
  sprites.push_back(cs);
  callv("sprite_move", {cs->handle, 300, 200});

  auto mark_all = [] {
    for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next) {
      if (!m->cells) continue;
      std::memset(m->cells, 1, (size_t)m->cols * m->rows);
      m->redraw_pending = 1;
    }
  };
  mark_all();
  frame_update();
  std::vector<std::vector<uint8_t>> before(dests.size());
  for (int frame = 0; frame < 160; frame++) {
    const int ops = 1 + rnd(4);
    for (int k = 0; k < ops; k++) {
      TSprite* s = sprites[(size_t)rnd((int)sprites.size())];
      TPage* d = s->dest_page;
      switch (rnd(9)) {
        case 0:  // jump, sometimes twice before the frame
          callv("sprite_move", {s->handle, rnd(d->width + 80) - 80, rnd(d->height + 80) - 80});
          if (rnd(2)) callv("sprite_move", {s->handle, rnd(d->width), rnd(d->height)});
          break;
        case 1:  // timed move with easing
          callv("sprite_move", {s->handle, rnd(d->width), rnd(d->height),
                                (int32_t)((uint32_t)rnd(16) << 27 | (uint32_t)(50 + rnd(300)))});
          break;
        case 2:  // level change, marked as a level change is
          s->level = rnd(3) == 0 ? 255 : rnd(256);
          sprite_mark_area(s);
          break;
        case 3:  // hide and show
          if (s->hide_count == 0) {
            callv("sprite_push", {s->handle});
            sprite_mark_area(s);  // hiding marks nothing; the script marks the area
          } else {
            callv("sprite_pop", {s->handle});
          }
          break;
        case 4: {  // draw into a source page or its alfa page
          TPage* p = sources[(size_t)rnd((int)sources.size())];
          if (p->alfa_page && rnd(2)) p = p->alfa_page;
          TRect r{rnd(p->width) - 5, rnd(p->height) - 5, 1 + rnd(40), 1 + rnd(40)};
          const TRect marked = r;
          grp_fill_rect(p, &r, (uint32_t)rng_next() << 8 | (uint32_t)rng_next());
          page_mark_dirty(p, marked);
          break;
        }
        case 5: {  // priority, with a reference now and then
          static const char* const names[] = {"sprite_priority_high", "sprite_priority_low",
                                              "sprite_priority_high_single", "sprite_priority_low_single"};
          TSprite* ref = sprites[(size_t)rnd((int)sprites.size())];
          if (rnd(2)) callv(names[rnd(4)], {s->handle, ref->handle});
          else callv(names[rnd(4)], {s->handle});
          break;
        }
        case 6:  // a new source rectangle, at times reaching outside the page
          if (!s->transformable && s->src_page != b && s->src_page != c)
            callv("sprite_clip", {s->handle, rnd(30) - 10, rnd(30) - 10, 5 + rnd(100), 5 + rnd(100)});
          break;
        default:
          break;
      }
    }
    // The backgrounds stay at the bottom of their pages.
    for (TSprite* f : {bg_b, bg_c, bg_s}) sprite_link_below(f, nullptr);
    next_pass((uint32_t)(5 + rnd(60)));
    frame_update();
    for (size_t i = 0; i < dests.size(); i++) {
      TPage* p = dests[i];
      before[i].assign(p->bits, p->bits + (size_t)p->stride * p->height);
    }
    // Full redraw of every cell at the same clock: nothing may change.
    mark_all();
    frame_update();
    for (size_t i = 0; i < dests.size(); i++) {
      TPage* p = dests[i];
      const uint8_t* now = p->bits;
      for (int y = 0; y < p->height; y++) {
        const int off = y * p->stride;
        if (std::memcmp(now + off, before[i].data() + off, (size_t)p->width * 4) != 0) {
          int x = 0;
          while (now[off + x] == before[i][(size_t)(off + x)]) x++;
          FAIL() << "frame " << frame << ", page " << i << ": stale pixel at (" << x / 4 << ", " << y
                 << ")";
        }
      }
    }
  }
}

// Sprites that draw into another page's alfa page: the page that shows that alfa page is
// composed after it, in the same frame.
TEST_F(SpriteTest, PageShownThroughADrawnAlfaPageIsCurrentInOneFrame) {
  // M (8-bit) drawn onto A's alfa page; A shown on B through that alfa page; B on the screen.
  // B's map is made last, so it comes first in the list.
  TPage* a = page_new32(40, 40, 0);
  fill(a, 0x0000FF);
  a->alfa_page = page_new8(40, 40, 0);
  a->owns_alfa = 1;
  fill(a->alfa_page, 255);  // A hidden at first
  TPage* m = page_new8(40, 40, 0);
  TPage* b = page_new32(80, 80, 0);
  fill(b, 0xFF0000);
  TSprite* mt = sprite_alloc(m, 0, 0, 40, 40, a->alfa_page);
  TSprite* ab = sprite_alloc(a, 0, 0, 40, 40, b);
  TSprite* bs = sprite_alloc(b, 0, 0, 80, 80, screen);
  mt->x = mt->y = 0;
  ab->x = ab->y = 0;
  bs->x = bs->y = 0;
  ASSERT_EQ(dirty_map_list_head()->page, b);

  fill(m, 0);  // A fully shown
  page_mark_dirty(m, TRect{0, 0, 40, 40});
  frame_update();
  EXPECT_EQ(pix(a->alfa_page, 10, 10), 0u);
  EXPECT_EQ(pix(b, 10, 10), 0x0000FFu);
  EXPECT_EQ(pix(screen, 10, 10), 0x0000FFu);
}
