// The transforming copies: centred copies, mirroring and turning by nearest pixel, the banded
// bilinear copy (hand-computed samples and the same bytes for every band count), the stretch
// with its clip, the half-size filter and the outline effect over every control byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/bands.h"
#include "graphics/kernel.h"
#include "graphics/transform.h"

namespace {

class Transform : public ::testing::Test {
 protected:
  void TearDown() override {
    // The forced count outlives the test that set it; 0 ends the forcing, so later tests get the
    // usual choice again.
    hq_band_count_force(0);
    page_free_all();
  }
};

TRect R(int x, int y, int w, int h) { return TRect{x, y, w, h}; }

uint8_t* px(const TPage* p, int x, int y) { return page_row(p, y) + x * (p->depth / 8); }
uint32_t word(const TPage* p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, px(p, x, y), 4);
  return v;
}

// Every pixel a word of its own: 0x00YYXX01 (32-bit) or x + 16 y (8-bit).
TPage* numbered(int w, int h, int depth) {
  // The low byte 1 keeps pixel (0, 0) from looking like cleared memory and every pixel from
  // matching the 0xEE filler. At 8 bits the values are unique only up to 16 columns and 16 rows.
  TPage* p = page_alloc(w, h, depth, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (depth == 8) *px(p, x, y) = (uint8_t)(x + 16 * y);
      else {
        const uint32_t v = 0x01u | (uint32_t)x << 8 | (uint32_t)y << 16;
        std::memcpy(px(p, x, y), &v, 4);
      }
    }
  return p;
}

TPage* filled(int w, int h, int depth, uint8_t byte) {
  TPage* p = page_alloc(w, h, depth, 0);
  // Fills the row padding as well. Tests use 0xEE as the mark of a pixel nobody has drawn.
  std::memset(p->bits, byte, (size_t)p->stride * h);
  return p;
}

// The alfa page has the size of its page and is an ordinary listed page, so TearDown frees it.
void add_alfa(TPage* p, uint8_t v) { p->alfa_page = filled(p->width, p->height, 8, v); }

uint32_t scramble(uint32_t& h) {
  // A xorshift step that updates the caller's state. The seed must not be 0, which would stay 0
  // forever; a fixed seed repeats the same cases on each run.
  h ^= h << 13, h ^= h >> 17, h ^= h << 5;
  return h;
}

TEST_F(Transform, UnturnedUnitScaleIsACentredCopy) {
  // Angle 360 and 0.0004 count as no turn; a destination 10 (11) wider puts the copy 5 (6) in.
  struct Case { double angle; int extra; int offset; } cases[] = {
      {360.0, 10, 5}, {0.0004, 10, 5}, {-720.0, 11, 6}, {0.0, 0, 0}};
  for (const Case& c : cases) {
    TPage* s = numbered(4, 3, 32);
    TPage* d = filled(20, 3, 32, 0xEE);
    add_alfa(d, 255);
    // The copy starts after half the surplus width, rounded up: 10 gives 5, and 11 gives 6.
    grp_modify_copy_rect(s, R(0, 0, 4, 3), d, R(0, 0, 4 + c.extra, 3), c.angle, 1.0, 1.0);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 20; x++) {
        const bool in = x >= c.offset && x < c.offset + 4;
        EXPECT_EQ(word(d, x, y), in ? word(s, x - c.offset, y) : 0xEEEEEEEEu)
            << "angle " << c.angle << " at " << x << "," << y;
        // No source alfa: the destination rectangle as given is shown (0).
        EXPECT_EQ(*px(d->alfa_page, x, y), x < 4 + c.extra ? 0 : 255) << c.angle << " " << x;
      }
  }
}

TEST_F(Transform, TinyScalesDrawNothing) {
  // The limit itself still draws nothing, in either sign. The first call tries it on the x scale
  // of a turned copy, the second on the y scale of an unturned one.
  for (double xs : {0.002, -0.002, 0.0}) {
    TPage* s = numbered(8, 8, 32);
    TPage* d = filled(8, 8, 32, 0xEE);
    grp_modify_copy_rect(s, R(0, 0, 8, 8), d, R(0, 0, 8, 8), 30.0, xs, 1.0);
    grp_modify_copy_rect(s, R(0, 0, 8, 8), d, R(0, 0, 8, 8), 0.0, 1.0, xs);
    for (int i = 0; i < 64; i++) EXPECT_EQ(word(d, i % 8, i / 8), 0xEEEEEEEEu) << xs;
  }
  TPage* s = numbered(8, 8, 32);
  TPage* d8 = filled(8, 8, 8, 0xEE);
  grp_modify_copy_rect(s, R(0, 0, 8, 8), d8, R(0, 0, 8, 8), 30.0, 1.0, 1.0);
  EXPECT_EQ(*px(d8, 4, 4), 0xEE) << "32-bit source onto an 8-bit page";
}

TEST_F(Transform, NegativeScaleMirrorsThroughTheNearestPixelPath) {
  // Source centre 2, destination centre 2: output x takes source 4 - x, so x 0 finds none.
  TPage* s = numbered(4, 2, 32);
  TPage* d = filled(4, 2, 32, 0xEE);
  add_alfa(d, 255);
  grp_modify_copy_rect(s, R(0, 0, 4, 2), d, R(0, 0, 4, 2), 0.0, -1.0, 1.0);
  for (int y = 0; y < 2; y++) {
    EXPECT_EQ(word(d, 0, y), 0xEEEEEEEEu);
    // Only drawn pixels change the alfa here, whereas the centred copy shows its whole rectangle.
    EXPECT_EQ(*px(d->alfa_page, 0, y), 255);
    for (int x = 1; x < 4; x++) {
      EXPECT_EQ(word(d, x, y), word(s, 4 - x, y)) << x << "," << y;
      EXPECT_EQ(*px(d->alfa_page, x, y), 0) << "drawn pixels are shown";
    }
  }
}

TEST_F(Transform, QuarterTurnIsClockwiseAndCarriesAlfaAndPalette) {
  // 90 degrees: destination (x, y) takes source (y, 2 - x) about centres (1, 1).
  TPage* s = numbered(3, 3, 8);
  for (int i = 0; i < 256; i++) {
    // The second byte differs from the first, so a palette entry copied with its bytes swapped
    // would be noticed.
    const uint8_t e[4] = {(uint8_t)i, (uint8_t)(i ^ 0x5A), 7, 0};
    std::memcpy(s->palette + 4 * i, e, 4);
  }
  add_alfa(s, 0);
  for (int i = 0; i < 9; i++) *px(s->alfa_page, i % 3, i / 3) = (uint8_t)(100 + i);
  TPage* d8 = filled(3, 3, 8, 0xEE);
  TPage* d32 = filled(3, 3, 32, 0xEE);
  add_alfa(d32, 255);
  grp_modify_copy_rect(s, R(0, 0, 3, 3), d8, R(0, 0, 3, 3), 90.0, 1.0, 1.0);
  grp_modify_copy_rect(s, R(0, 0, 3, 3), d32, R(0, 0, 3, 3), 90.0, 1.0, 1.0);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) {
      // Destination (0, 0) takes source (0, 2), index 0 + 16 * 2 = 32: the bottom left corner
      // moves to the top left, which is a clockwise turn.
      const uint8_t idx = *px(s, y, 2 - x);
      EXPECT_EQ(*px(d8, x, y), idx) << x << "," << y;
      EXPECT_EQ(0, std::memcmp(px(d32, x, y), s->palette + 4 * idx, 4)) << x << "," << y;
      EXPECT_EQ(*px(d32->alfa_page, x, y), *px(s->alfa_page, y, 2 - x));
    }
}

// The nearest-pixel path as the pixel walk states it: skip to the first inside sample, draw
// while inside. Returns the drawn source (x, y) per destination pixel, -1 where none.
std::vector<int64_t> walked(const TRect& sr, const TRect& cs, const TRect& dr, const TRect& cd,
                            double a, double xs, double ys) {
  // The angle is negated because the walk goes from destination back to source. The factor takes
  // pi as 3.1415926535; its digits matter, since the steps below are cut to whole 1/65536 parts
  // and must agree exactly.
  const double th = -a * 0.017453292519444445;
  // Source movement per destination pixel in 16.16 fixed point: hx, hy for a step right, vx, vy
  // for a step down. Unturned at scale 2, hx is 32768, half a source pixel.
  const int64_t hx = (int64_t)(std::cos(th) * 65536 / xs), hy = (int64_t)(std::sin(th) * 65536 / ys);
  const int64_t vx = (int64_t)(-std::sin(th) * 65536 / xs), vy = (int64_t)(std::cos(th) * 65536 / ys);
  // Centres come from the unclipped rectangles, because taking them from cs and cd would shift the
  // picture whenever an edge is cut. With sr at x -5 and 40 wide, the centre is 15.
  const int64_t scx = sr.x + sr.w / 2, scy = sr.y + sr.h / 2, dcx = dr.x + dr.w / 2, dcy = dr.y + dr.h / 2;
  std::vector<int64_t> out((size_t)cd.w * cd.h, -1);
  for (int y = cd.y; y < cd.y + cd.h; y++) {
    int64_t u = scx * 65536 + (cd.x - dcx) * hx + (y - dcy) * vx;
    int64_t v = scy * 65536 + (cd.x - dcx) * hy + (y - dcy) * vy;
    bool run = false;
    for (int x = cd.x; x < cd.x + cd.w; x++, u += hx, v += hy) {
      const bool in = u >= (int64_t)cs.x * 65536 && u < (int64_t)(cs.x + cs.w) * 65536 &&
                      v >= (int64_t)cs.y * 65536 && v < (int64_t)(cs.y + cs.h) * 65536;
      // The samples of a row lie on a straight line, which crosses a rectangle in one unbroken
      // stretch, so nothing after the first exit can be inside again.
      if (!in && run) break;
      if (!in) continue;
      run = true;
      // Packs x into the low 16 bits and y above them, so source (2, 1) becomes 65538. Both are
      // non-negative here, which leaves -1 free to mean not drawn.
      out[(size_t)(y - cd.y) * cd.w + (x - cd.x)] = (u >> 16) | (v >> 16) << 16;
    }
  }
  return out;
}

TEST_F(Transform, TurnedRunsMatchThePixelWalk) {
  uint32_t h = 99;
  for (int round = 0; round < 40; round++) {
    // The half degree keeps the angle, -359.5 to 359.5, away from whole turns, so the unturned
    // shortcut is never taken.
    const double a = (int)(scramble(h) % 720) - 360 + 0.5;
    const double xs = ((int)(scramble(h) % 400) - 200) / 60.0, ys = ((int)(scramble(h) % 400) - 200) / 60.0;
    if (std::fabs(xs) <= 0.002 || std::fabs(ys) <= 0.002) continue;
    TPage* s = numbered(40, 30, 32);
    TPage* d = filled(60, 50, 32, 0xEE);
    const TRect sr = R(-5, 3, 40, 30), dr = R(-7, -4, 70, 52);
    grp_modify_copy_rect(s, sr, d, dr, a, xs, ys);
    // The clipped rectangles are worked out by hand: the source loses 5 columns on the left and 3
    // rows below the page, leaving 35 x 27; the destination keeps 60 columns and 52 - 4 = 48 rows.
    const std::vector<int64_t> want = walked(sr, R(0, 3, 35, 27), dr, R(0, 0, 60, 48), a, xs, ys);
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 60; x++) {
        const int64_t w = want[(size_t)y * 60 + x];
        const uint32_t expect = w < 0 ? 0xEEEEEEEEu : word(s, (int)(w & 0xFFFF), (int)(w >> 16));
        ASSERT_EQ(word(d, x, y), expect) << "angle " << a << " scale " << xs << " " << ys << " at " << x << "," << y;
      }
    page_free_all();
  }
}

TEST_F(Transform, BandCountsByRowsAndProcessors) {
  // Below 100 rows there is one band. From 100 on, the count is the largest power of two within
  // the processors, at most 8: 6 gives 4, 3 gives 2 and 64 gives 8.
  struct Case { int rows, cpus, bands; } cases[] = {
      {99, 16, 1}, {100, 6, 4}, {100, 8, 8}, {4000, 64, 8}, {100, 3, 2}, {100, 1, 1}, {100, 4, 4}};
  for (const Case& c : cases) EXPECT_EQ(hq_band_count(c.rows, c.cpus), c.bands) << c.rows << " " << c.cpus;
}

TEST_F(Transform, BilinearSamplesAndTrimmedEdges) {
  // 4 x 4 onto 8 x 8, every row alike (B = 0, 64, 128, 192): samples from 1/4 pixel in steps
  // of 1/2; columns 0 and 7 (and rows 0 and 7) lose their neighbours and are dropped.
  TPage* s = filled(4, 4, 32, 0);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) *px(s, x, y) = (uint8_t)(64 * x), px(s, x, y)[3] = 0x77;
  TPage* d = filled(8, 8, 32, 0xEE);
  hq_grp_modify_copy(s, R(0, 0, 4, 4), d, R(0, 0, 8, 8), 2.0, 2.0);
  // Column 1 samples source x 0.25, giving 64 * 0.25 = 16, and each further column adds half a
  // pixel, or 32. Column 6 samples 2.75 and gives 176.
  const int want[6] = {16, 48, 80, 112, 144, 176};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      if (x == 0 || x == 7 || y == 0 || y == 7) {
        EXPECT_EQ(word(d, x, y), 0xEEEEEEEEu) << x << "," << y;
        continue;
      }
      EXPECT_EQ(px(d, x, y)[0], want[x - 1]) << x << "," << y;
      EXPECT_EQ(px(d, x, y)[3], 0) << "the X byte is written";
    }
  // Scale 1: the rows are read directly and the copy is exact, short of the last column and row.
  TPage* n = numbered(6, 5, 32);
  TPage* e = filled(6, 5, 32, 0xEE);
  hq_grp_modify_copy(n, R(0, 0, 6, 5), e, R(0, 0, 6, 5), 1.0, 1.0);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 6; x++)
      EXPECT_EQ(word(e, x, y), x < 5 && y < 4 ? word(n, x, y) : 0xEEEEEEEEu) << x << "," << y;
}

TEST_F(Transform, BandCountNeverChangesTheBytes) {
  uint32_t h = 12345;
  for (int depth : {32, 8}) {
    for (int round = 0; round < 6; round++) {
      const int sw = 50 + (int)(scramble(h) % 300), sh = 100 + (int)(scramble(h) % 300);
      const double xs = 0.3 + (scramble(h) % 3000) / 1000.0, ys = 0.3 + (scramble(h) % 3000) / 1000.0;
      TPage* s = page_alloc(sw, sh, depth, 0);
      for (int i = 0; i < s->stride * sh; i++) s->bits[i] = (uint8_t)scramble(h);
      // Both rectangles reach past their pages, so clipping is part of what every band count has
      // to repeat.
      const TRect sr = R(-3, 2, sw + 5, sh - 1);
      const int dw = (int)(sw * xs) + 7, dh = (int)(sh * ys) + 9;
      std::vector<uint8_t> first;
      for (int bands : {1, 2, 4, 8}) {
        hq_band_count_force(bands);
        // A fresh 0xEE page for each count makes the comparison cover the untouched margins as
        // well.
        TPage* d = filled(dw, dh, depth, 0xEE);
        hq_grp_modify_copy(s, sr, d, R(-2, 3, dw, dh - 4), xs, ys);
        std::vector<uint8_t> got(d->bits, d->bits + (size_t)d->stride * dh);
        // One band comes first and becomes the reference for the others.
        if (first.empty()) first = got;
        else EXPECT_EQ(got, first) << depth << " bits, " << bands << " bands, scale " << xs << " " << ys;
        page_free(d, 1);
      }
      page_free(s, 1);
    }
  }
  EXPECT_GE(band_pool_workers(), 7);
}

TEST_F(Transform, MixedDepthsAreRefusedWithTheirMessage) {
  TPage* s = numbered(20, 99, 32);
  TPage* d = filled(40, 200, 8, 0xEE);
  ::testing::internal::CaptureStderr();
  hq_grp_modify_copy(s, R(0, 0, 20, 99), d, R(0, 0, 40, 198), 2.0, 2.0);
  // The capture has to enclose the call, and ends before the checks so that their own output is
  // not swallowed.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "HQGrpModifyCopy NotSupportFormat\n");
  for (int i = 0; i < d->stride * d->height; i++) ASSERT_EQ(d->bits[i], 0xEE) << i;
}

// The B bytes of row y of a 32-bit page, or the indices of an 8-bit one.
std::vector<int> row_of(const TPage* p, int y, int w) {
  std::vector<int> out;
  for (int x = 0; x < w; x++) out.push_back(*px(p, x, y));
  return out;
}

TEST_F(Transform, StretchRepeatsAndSkipsByErrorTerms) {
  TPage* s = numbered(8, 2, 32);  // B byte 1, G byte = x
  // Reads byte 1, where a numbered 32-bit page holds x; row_of reads byte 0, which is 1 in all its
  // pixels.
  auto g_row = [](const TPage* p, int y, int w) {
    std::vector<int> out;
    for (int x = 0; x < w; x++) out.push_back(px(p, x, y)[1]);
    return out;
  };
  TPage* up = filled(8, 4, 32, 0xEE);
  grp_stretch_rect(s, R(0, 0, 4, 2), up, R(0, 0, 8, 4));
  for (int y = 0; y < 4; y++) {
    EXPECT_EQ(g_row(up, y, 8), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3})) << y;
    EXPECT_EQ(px(up, 0, y)[2], y / 2) << "rows repeat too";
  }
  TPage* down = filled(4, 1, 32, 0xEE);
  grp_stretch_rect(s, R(0, 0, 8, 2), down, R(0, 0, 4, 1));
  // Shrinking by two keeps the second pixel of each pair, not the first.
  EXPECT_EQ(g_row(down, 0, 4), (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(px(down, 0, 0)[2], 1) << "the second source row of two";
  // 8 -> 8 and 8 -> 32 take whole indices and palette entries.
  TPage* s8 = numbered(4, 1, 8);
  // The fourth byte of the entries is filled too, so the comparisons below cover all four bytes.
  for (int i = 0; i < 1024; i++) s8->palette[i] = (uint8_t)(i * 7);
  TPage* d8 = filled(8, 1, 8, 0xEE);
  grp_stretch_rect(s8, R(0, 0, 4, 1), d8, R(0, 0, 8, 1));
  EXPECT_EQ(row_of(d8, 0, 8), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  TPage* d32 = filled(2, 1, 32, 0xEE);
  grp_stretch_rect(s8, R(0, 0, 4, 1), d32, R(0, 0, 2, 1));
  EXPECT_EQ(0, std::memcmp(px(d32, 0, 0), s8->palette + 4 * 1, 4));
  EXPECT_EQ(0, std::memcmp(px(d32, 1, 0), s8->palette + 4 * 3, 4));
}

TEST_F(Transform, StretchClipRescalesOnce) {
  // A 100-wide source given at x -50, width 200, onto 400 pixels: the visible source half lands
  // on destination 100..299, each pixel twice.
  TPage* s = page_alloc(100, 1, 8, 0);
  for (int x = 0; x < 100; x++) s->bits[x] = (uint8_t)x;
  TPage* d = filled(400, 1, 8, 0xEE);
  grp_stretch_rect(s, R(-50, 0, 200, 1), d, R(0, 0, 400, 1));
  for (int x = 0; x < 400; x++)
    ASSERT_EQ(d->bits[x], x >= 100 && x < 300 ? (x - 100) / 2 : 0xEE) << x;
  // Cut at the destination's left: the source start moves by the cut share.
  TPage* e = filled(100, 1, 8, 0xEE);
  // 50 source pixels cover 100, so cutting 20 on the left skips 10 of them. Column 0 shows 10 and
  // column 79 shows 10 + 39 = 49.
  grp_stretch_rect(s, R(0, 0, 50, 1), e, R(-20, 0, 100, 1));
  for (int x = 0; x < 80; x++) ASSERT_EQ(e->bits[x], 10 + x / 2) << x;
}

TEST_F(Transform, HalfSizeAveragesBlocksInsideBothPages) {
  TPage* s = filled(4, 2, 32, 0);
  const uint8_t b[8] = {10, 20, 30, 41, 1, 2, 3, 4};
  for (int x = 0; x < 4; x++) *px(s, x, 0) = b[x], *px(s, x, 1) = b[x + 4];
  TPage* d = filled(2, 1, 32, 0xEE);
  grp_stretch_rect_alfa(s, R(0, 0, 4, 2), d, R(0, 0, 2, 1));
  EXPECT_EQ(px(d, 0, 0)[0], (10 + 20 + 1 + 2) >> 2);
  // The sum is cut, not rounded: 78 / 4 is 19.5 and gives 19.
  EXPECT_EQ(px(d, 1, 0)[0], (30 + 41 + 3 + 4) >> 2);
  EXPECT_EQ(px(d, 0, 0)[3], 0xEE) << "X is left";
  // A destination or source block past its page draws nothing at all.
  TPage* e = filled(2, 1, 32, 0xEE);
  // This destination would end at column 3 of 2, and the next call's source at column 6 of 4.
  // Unlike grp_stretch_rect, nothing is trimmed to fit.
  grp_stretch_rect_alfa(s, R(0, 0, 4, 2), e, R(1, 0, 2, 1));
  grp_stretch_rect_alfa(s, R(2, 0, 4, 2), e, R(0, 0, 2, 1));
  for (int x = 0; x < 2; x++) EXPECT_EQ(word(e, x, 0), 0xEEEEEEEEu);
}

TEST_F(Transform, OutlineEffectOverEveryControlByte) {
  // Pixel x of one row picks table entry x, whose control byte is x.
  const uint8_t F[3] = {200, 100, 30}, D[3] = {60, 250, 5}, E[3] = {90, 10, 240};
  const uint8_t srcA = 100, dstA = 180;
  uint8_t table[1024];
  // All entries share colour E and differ only in the control byte. The colours reach both limits:
  // 200 + 90 stops at 255 and 30 - 240 at 0.
  for (int i = 0; i < 256; i++) table[4 * i] = E[0], table[4 * i + 1] = E[1], table[4 * i + 2] = E[2], table[4 * i + 3] = (uint8_t)i;
  for (bool with_alfa : {false, true}) {
    TPage* s = filled(256, 1, 32, 0);
    TPage* d = filled(256, 1, 32, 0);
    TPage* t = filled(256, 1, 8, 0);
    for (int x = 0; x < 256; x++) {
      // Different X bytes in source and destination show which page the fourth byte of a result
      // came from.
      std::memcpy(px(s, x, 0), F, 3), px(s, x, 0)[3] = 0x11;
      std::memcpy(px(d, x, 0), D, 3), px(d, x, 0)[3] = 0x22;
      t->bits[x] = (uint8_t)x;
    }
    add_alfa(s, srcA);
    add_alfa(d, dstA);
    if (with_alfa) fuchidori_rect_alfa(s, d, t, R(0, 0, 256, 1), R(0, 0, 256, 1), table);
    else fuchidori_rect(s, d, t, R(0, 0, 256, 1), R(0, 0, 256, 1), table);
    for (int c = 0; c < 256; c++) {
      // Bits 4 and 5 pick the operation, and the low four bits give its strength.
      const int m = c & 0x30, tt = c & 0x0F;
      int want[4] = {D[0], D[1], D[2], 0x22};
      int a = dstA;
      if (c == 0) {
        want[0] = F[0], want[1] = F[1], want[2] = F[2], want[3] = 0x11, a = srcA;
      } else if (c < 64 && m != 48) {
        // Strength 5 blends 60 and 200 to (60 * 5 + 200 * 10) / 15 = 153; at 15 only the
        // destination remains. Operation 48 changes nothing.
        for (int k = 0; k < 3; k++)
          want[k] = m == 0 ? (D[k] * tt + F[k] * (15 - tt)) / 15
                    : m == 16 ? std::min(255, E[k] + F[k]) : std::max(0, F[k] - E[k]);
        a = srcA;
      } else if (c >= 64 && c < 128) {
        // This range works on the destination and E alone, so the source colour and its alfa play
        // no part, and operations 0 and 48 leave the pixel as it was.
        for (int k = 0; k < 3; k++)
          if (m == 16) want[k] = std::min(255, D[k] + E[k]);
          else if (m == 32) want[k] = std::max(0, D[k] - E[k]);
      } else if (c >= 128 && c < 192) {
        want[0] = E[0], want[1] = E[1], want[2] = E[2];
        // Control 128 multiplies the alfas: 180 * 100 >> 8 = 70. The others take the smallest
        // value: strength 3 gives 51, strength 15 is held at 100 by the source, and 144 gives 0.
        a = c == 128 ? (dstA * srcA) >> 8 : std::min({(int)dstA, (int)srcA, tt * 17});
      }
      for (int k = 0; k < 4; k++) ASSERT_EQ(px(d, c, 0)[k], want[k]) << "control " << c << " byte " << k;
      // The plain form must leave the destination alfa at 180 for every control byte.
      ASSERT_EQ(*px(d->alfa_page, c, 0), with_alfa ? a : dstA) << "control " << c;
    }
  }
}

}  // namespace
