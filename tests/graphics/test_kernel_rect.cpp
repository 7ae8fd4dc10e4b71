// The rectangle kernels: hand-computed values, vector against scalar over many widths and
// offsets on padded pages, and transfers within one page.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/kernel.h"

namespace {

// Each implementation a test runs where the processor has it (kernel_impl_set says).
const KernelImpl kAllImpls[] = {KernelImpl::scalar, KernelImpl::sse2, KernelImpl::avx2, KernelImpl::avx512};
// The scalar loop is left out here because the comparison tests use it as the reference for these
// three.
const KernelImpl kVectorImpls[] = {KernelImpl::sse2, KernelImpl::avx2, KernelImpl::avx512};

// The chosen implementation is state that outlives a test, and tests switch it freely. TearDown
// also runs after a failed ASSERT has left the test body early, so leftover pages and a switched
// implementation do not reach the next test.
class Kernels : public ::testing::Test {
 protected:
  void TearDown() override {
    page_free_all();
    kernel_impl_set(best);
  }
  // Read while the fixture is constructed, before the test body can call kernel_impl_set, so it
  // holds the choice that TearDown has to bring back.
  KernelImpl best = kernel_impl();
};

// A fixed scramble of (index, seed): page contents that every byte value turns up in.
uint8_t mix(uint32_t i, uint32_t seed) {
  // All of this is unsigned 32-bit arithmetic, so the products wrap by definition and the same
  // index and seed give the same byte on each run.
  uint32_t h = (i + 1) * 2654435761u ^ (seed * 40503u + 0x9E37u);
  h ^= h >> 15;
  h *= 2246822519u;
  return (uint8_t)(h >> 24);
}

// The fill runs over stride times height, not width, so padding bytes at the row ends get known
// contents too. same_pixels compares them, which exposes a kernel that writes past the end of a
// row.
void fill_mixed(TPage* p, uint32_t seed) {
  const size_t n = (size_t)p->stride * p->height;
  for (size_t i = 0; i < n; i++) p->bits[i] = mix((uint32_t)i, seed);
  if (p->palette)
    for (int i = 0; i < 1024; i++) p->palette[i] = mix((uint32_t)i, seed + 7);
}

// The caller gets a page it does not have to free one by one, since the tests release pages with
// page_free_all. The alfa page uses a seed 1000 higher, so its bytes do not simply repeat the
// pixel pattern.
TPage* make(int w, int h, int depth, uint32_t seed, bool alfa = false) {
  TPage* p = page_alloc(w, h, depth, 0);
  fill_mixed(p, seed);
  // After the mixed fill every fifth alfa byte is overwritten in the cycle 0, 255, 255: byte 0
  // becomes 0, bytes 5 and 10 become 255, byte 15 becomes 0 again.
  if (alfa) {
    p->alfa_page = page_alloc(w, h, 8, 0);
    fill_mixed(p->alfa_page, seed + 1000);
    // Plenty of the values with their own branches.
    for (int i = 0; i < p->alfa_page->stride * h; i += 5) p->alfa_page->bits[i] = (i / 5) % 3 == 0 ? 0 : 255;
  }
  return p;
}

// The copy takes p's stride for both pages, so it relies on page_alloc giving equal strides for
// equal width and depth. The alfa page is cloned as well, not shared, so an operation on the clone
// leaves the original's alfa values alone.
TPage* clone(const TPage* p) {
  TPage* q = page_alloc(p->width, p->height, p->depth, 0);
  std::memcpy(q->bits, p->bits, (size_t)p->stride * p->height);
  if (p->palette) std::memcpy(q->palette, p->palette, 1024);
  if (p->alfa_page) q->alfa_page = clone(p->alfa_page);
  return q;
}

// Both pages must have the same size and depth, because only a's stride and height are used.
// Padding counts, palettes do not. The double negation turns the pointers into flags: one page
// with an alfa page and one without are unequal.
bool same_pixels(const TPage* a, const TPage* b) {
  if (std::memcmp(a->bits, b->bits, (size_t)a->stride * a->height) != 0) return false;
  if (!a->alfa_page != !b->alfa_page) return false;
  return !a->alfa_page || same_pixels(a->alfa_page, b->alfa_page);
}

// Depth is in bits, so x moves by 1 byte on an 8-bit page and by 4 on a 32-bit one.
uint8_t* px(TPage* p, int x, int y) { return page_row(p, y) + x * (p->depth / 8); }

// The bytes lie in memory as B, G, R, X. Many kernels leave X alone, so tests give it a value of
// its own to see whether it survived.
void set32(TPage* p, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t xx) {
  uint8_t* d = px(p, x, y);
  d[0] = b, d[1] = g, d[2] = r, d[3] = xx;
}

TRect R(int x, int y, int w, int h) { return TRect{x, y, w, h}; }

// The destination weighs level + 1 and the source 256 - level, 257 together, so the largest sum is
// 255 * 257 = 65535 and still fits a byte after the shift. The ends are exact: at 255, (d * 256 +
// s) >> 8 is d, and at 0, (d + s * 256) >> 8 is s.
TEST_F(Kernels, ConstantBlendEndsAndFormula) {
  for (KernelImpl impl : kAllImpls) {
    if (!kernel_impl_set(impl)) continue;
    TPage* s = make(20, 2, 32, 1);
    TPage* d = make(20, 2, 32, 2);
    TPage* d0 = clone(d);
    grp_blend_rect(s, R(0, 0, 20, 2), d, R(0, 0, 20, 2), 255);
    EXPECT_TRUE(same_pixels(d, d0));
    grp_blend_rect(s, R(0, 0, 20, 2), d, R(0, 0, 20, 2), 0);
    EXPECT_EQ(std::memcmp(d->bits, s->bits, 160), 0);
    // The level 0 blend has replaced the destination with the source, so the old pixels go back
    // before the next level is tried.
    std::memcpy(d->bits, d0->bits, 160);
    grp_blend_rect(s, R(0, 0, 20, 2), d, R(0, 0, 20, 2), 100);
    for (int i = 0; i < 160; i++)
      ASSERT_EQ(d->bits[i], (d0->bits[i] * 101 + s->bits[i] * 156) >> 8) << i;
    // Freed in each round, as TearDown runs once for the whole loop.
    page_free_all();
  }
}

TEST_F(Kernels, PaletteBlendTruncatesEachTermOnItsOwn) {
  TPage* s = page_new8(1, 1, 0);  // grey palette: entry 1 is (1, 1, 1)
  s->bits[0] = 1;
  TPage* d = page_new32(1, 1, 0);
  set32(d, 0, 0, 1, 1, 1, 9);
  grp_blend_rect(s, R(0, 0, 1, 1), d, R(0, 0, 1, 1), 128);
  // (1*129 >> 8) + (1*128 >> 8) = 0, where the 32-bit formula (129 + 128) >> 8 gives 1.
  EXPECT_EQ(d->bits[0], 0);
  EXPECT_EQ(d->bits[3], 9);  // X left
  s->bits[0] = 200;
  set32(d, 0, 0, 50, 60, 70, 9);
  grp_blend_rect(s, R(0, 0, 1, 1), d, R(0, 0, 1, 1), 30);
  EXPECT_EQ(d->bits[0], ((50 * 31) >> 8) + ((200 * 226) >> 8));
  // This channel tells the two roundings apart: 2170 >> 8 is 8 and 45200 >> 8 is 176, giving 184,
  // while one shift of the sum 47370 would give 185.
  EXPECT_EQ(d->bits[2], ((70 * 31) >> 8) + ((200 * 226) >> 8));
}

// Going from 8 to 32 bits looks each index up in the source palette and keeps the destination's X.
// Going back does no colour matching: it takes one byte of the pixel as the index.
TEST_F(Kernels, CopiesBetweenDepths) {
  TPage* p8 = page_new8(2, 1, 0);
  p8->bits[0] = 3;
  p8->bits[1] = 200;
  TPage* p32 = page_new32(2, 1, 0);
  set32(p32, 0, 0, 1, 2, 3, 0x44);
  set32(p32, 1, 0, 1, 2, 3, 0x55);
  // Palette entries are 4 bytes each in B, G, R order. Only entry 200 gets a colour, so index 3
  // still shows the grey (3, 3, 3).
  p8->palette[4 * 200 + 0] = 10, p8->palette[4 * 200 + 1] = 20, p8->palette[4 * 200 + 2] = 30;
  grp_copy_rect(p8, R(0, 0, 2, 1), p32, R(0, 0, 2, 1));
  const uint8_t want[8] = {3, 3, 3, 0x44, 10, 20, 30, 0x55};
  EXPECT_EQ(std::memcmp(p32->bits, want, 8), 0);
  TPage* back = page_new8(2, 1, 0);
  grp_copy_rect(p32, R(0, 0, 2, 1), back, R(0, 0, 2, 1));
  EXPECT_EQ(back->bits[0], 3);
  EXPECT_EQ(back->bits[1], 30);  // the R byte
}

TEST_F(Kernels, SwapExchangesAndMixedDepthsDoNothing) {
  TPage* a = make(5, 3, 32, 1);
  TPage* b = make(6, 4, 32, 2);
  TPage* a0 = clone(a);
  TPage* b0 = clone(b);
  // Each side is checked against the clone of the other, because after the swap neither page holds
  // its old pixels. The 12 bytes compared per row are three 32-bit pixels.
  grp_swap_rect(a, R(1, 0, 3, 3), b, R(2, 1, 3, 3));
  for (int y = 0; y < 3; y++) {
    EXPECT_EQ(std::memcmp(px(a, 1, y), px(b0, 2, y + 1), 12), 0);
    EXPECT_EQ(std::memcmp(px(b, 2, y + 1), px(a0, 1, y), 12), 0);
  }
  TPage* c8 = make(6, 4, 8, 3);
  TPage* c80 = clone(c8);
  // A new clone is needed here: the first swap changed a, so a0 no longer describes it.
  TPage* a1 = clone(a);
  grp_swap_rect(a, R(0, 0, 2, 2), c8, R(0, 0, 2, 2));
  EXPECT_TRUE(same_pixels(a, a1));
  EXPECT_TRUE(same_pixels(c8, c80));
}

// The destination weight is k = alfa + level + 1 and the source weight 257 - k, so a low alfa
// value shows the source and a high one the destination. The destination alfa page is multiplied
// by (alfa + 1) / 256 apart from that.
TEST_F(Kernels, AlfaCopyThresholdsAndComposition) {
  for (KernelImpl impl : kAllImpls) {
    if (!kernel_impl_set(impl)) continue;
    TPage* s = page_new32(8, 1, 0);
    s->alfa_page = page_new8(8, 1, 0);
    TPage* d = page_new32(8, 1, 0);
    d->alfa_page = page_new8(8, 1, 0);
    for (int x = 0; x < 8; x++) {
      set32(s, x, 0, 200, 100, 50, 255);
      set32(d, x, 0, 10, 20, 30, 40);
      d->alfa_page->bits[x] = 200;
    }
    const uint8_t alfa[8] = {0, 254, 255, 128, 1, 0, 254, 255};
    std::memcpy(s->alfa_page->bits, alfa, 8);
    grp_alfa_copy_rect(s, R(0, 0, 8, 1), d, R(0, 0, 8, 1), 0);
    const uint8_t* p = px(d, 0, 0);
    EXPECT_EQ(std::memcmp(p, px(s, 0, 0), 4), 0);                      // alfa 0: the source
    EXPECT_EQ(px(d, 1, 0)[0], (10 * 255 + 200 * 2) >> 8);               // 254: k = 255
    EXPECT_EQ(px(d, 1, 0)[3], (40 * 255 + 255 * 2) >> 8);               // all four bytes
    EXPECT_EQ(px(d, 2, 0)[0], 10);                                       // 255: left
    EXPECT_EQ(px(d, 3, 0)[1], (20 * 129 + 100 * 128) >> 8);
    // Alfa 0 takes the stored 200 to 200 >> 8 = 0, 128 takes it to 25800 >> 8 = 100, and 255
    // leaves it at 200.
    for (int x = 0; x < 8; x++) EXPECT_EQ(d->alfa_page->bits[x], (200 * (alfa[x] + 1)) >> 8) << x;

    // Level 255: colours stay, the destination alfa page is composed all the same.
    TPage* d1 = clone(d);
    // The alfa page already holds the results of the first call, so the expected values start from
    // the clone d1 and not from 200.
    grp_alfa_copy_rect(s, R(0, 0, 8, 1), d, R(0, 0, 8, 1), 255);
    EXPECT_EQ(std::memcmp(d->bits, d1->bits, 32), 0);
    for (int x = 0; x < 8; x++) EXPECT_EQ(d->alfa_page->bits[x], (d1->alfa_page->bits[x] * (alfa[x] + 1)) >> 8);

    // Level 100: k = v + 101, kept from v = 154 on.
    s->alfa_page->bits[0] = 153;
    // Value 153 gives k = 254 and blends to 3140 >> 8 = 12. Value 154 gives k = 255, where
    // blending would yield 2950 >> 8 = 11, so the expected 10 proves that the pixel was kept.
    s->alfa_page->bits[1] = 154;
    // The level 0 call has already changed these two pixels, so they are set back first.
    set32(d, 0, 0, 10, 20, 30, 40);
    set32(d, 1, 0, 10, 20, 30, 40);
    grp_alfa_copy_rect(s, R(0, 0, 2, 1), d, R(0, 0, 2, 1), 100);
    EXPECT_EQ(px(d, 0, 0)[0], (10 * 254 + 200 * 3) >> 8);
    EXPECT_EQ(px(d, 1, 0)[0], 10);
    page_free_all();
  }
}

TEST_F(Kernels, PaletteAlfaCopyThresholds) {
  TPage* s = page_new8(4, 1, 0);
  s->alfa_page = page_new8(4, 1, 0);
  for (int x = 0; x < 4; x++) s->bits[x] = 200;
  s->palette[4 * 200 + 3] = 77;  // the reserved byte travels with a whole-entry copy
  // The thresholds differ from those of a 32-bit source. With k = alfa + 1, k = 2 copies the whole
  // entry where blending would give 199, and k = 255 keeps the pixel where blending would give 11.
  // Values 2 and 100 are blended, to 198 in the first channel for 2.
  const uint8_t alfa[4] = {1, 254, 2, 100};
  std::memcpy(s->alfa_page->bits, alfa, 4);
  TPage* d = page_new32(4, 1, 0);
  for (int x = 0; x < 4; x++) set32(d, x, 0, 10, 20, 30, 40);
  grp_alfa_copy_rect(s, R(0, 0, 4, 1), d, R(0, 0, 4, 1), 0);
  const uint8_t whole[4] = {200, 200, 200, 77};
  EXPECT_EQ(std::memcmp(px(d, 0, 0), whole, 4), 0);    // k = 2: whole entry
  EXPECT_EQ(px(d, 1, 0)[0], 10);                        // k = 255: left
  EXPECT_EQ(px(d, 2, 0)[0], (200 * 254 + 10 * 3) >> 8);  // k = 3: blended
  EXPECT_EQ(px(d, 2, 0)[3], 40);                        // X left
  EXPECT_EQ(px(d, 3, 0)[2], (200 * 156 + 30 * 101) >> 8);
}

TEST_F(Kernels, DrawModesAndEightBitMultiplications) {
  TPage* s = page_new32(1, 1, 0);
  TPage* d = page_new32(1, 1, 0);
  // All four bytes of each pixel get the same value, X included, and only byte 0 is returned. The
  // pixel stays in d afterwards, which the X check after the last multiply relies on.
  auto one = [&](std::function<void()> op, uint8_t sv, uint8_t dv) {
    std::memset(s->bits, sv, 4);
    std::memset(d->bits, dv, 4);
    op();
    return d->bits[0];
  };
  const TRect r = R(0, 0, 1, 1);
  // The level is captured by value because the returned closure outlives the parameter l.
  auto add = [&](int l) { return [&, l] { grp_add_rect(s, r, d, r, l); }; };
  // The source is scaled before it is added: 25400 >> 8 = 99, so the result is 109. At level 0 the
  // sum passes 255 and saturates instead of wrapping.
  EXPECT_EQ(one(add(128), 200, 10), 10 + ((200 * 127) >> 8));
  EXPECT_EQ(one(add(0), 200, 100), 255);
  EXPECT_EQ(one(add(255), 200, 100), 100);
  auto lighten = [&](int l) { return [&, l] { grp_lighten_rect(s, r, d, r, l); }; };
  EXPECT_EQ(one(lighten(0), 200, 100), 200);
  // These weights add up to 256, not 257: (6400 + 38400) >> 8 = 175.
  EXPECT_EQ(one(lighten(64), 200, 100), (100 * 64 + 200 * 192) >> 8);
  EXPECT_EQ(one(lighten(255), 200, 100), 100);
  auto multiply = [&](int l) { return [&, l] { grp_multiply_rect(s, r, d, r, l); }; };
  EXPECT_EQ(one(multiply(255), 7, 180), 180);
  // The product comes first, 18180 >> 8 = 71, and is then mixed with the old value: (180 + 71 *
  // 255) >> 8 = 71.
  EXPECT_EQ(one(multiply(0), 100, 180), (180 + ((180 * 101) >> 8) * 255) >> 8);
  EXPECT_EQ(d->bits[3], 180);  // X left by multiply

  TPage* s8 = page_new8(1, 1, 0);
  TPage* d8 = page_new8(1, 1, 0);
  const TRect r8 = R(0, 0, 1, 1);
  // For the reverse form source 0 is neutral and 255 saturates whatever was there. The plain form
  // scales by (source + 1) / 256, so with source 100 a 255 becomes 100, 128 becomes 50 and 1
  // becomes 0.
  for (int dv : {0, 1, 128, 255}) {
    s8->bits[0] = 0, d8->bits[0] = (uint8_t)dv;
    grp_revmulcopy_rect(s8, r8, d8, r8);
    EXPECT_EQ(d8->bits[0], dv);
    s8->bits[0] = 255, d8->bits[0] = (uint8_t)dv;
    grp_revmulcopy_rect(s8, r8, d8, r8);
    EXPECT_EQ(d8->bits[0], 255);
    s8->bits[0] = 100, d8->bits[0] = (uint8_t)dv;
    grp_mulcopy_rect(s8, r8, d8, r8);
    EXPECT_EQ(d8->bits[0], (dv * 101) >> 8);
  }
}

// Coverage works the inverted way: low values paint, high ones keep. Coverage 1 must paint the
// full colour, where the blend would give 13025 >> 8 = 50 instead of 0x33 = 51. Coverage 100 mixes
// to 8966 >> 8 = 35.
TEST_F(Kernels, ColourThroughCoverage) {
  TPage* cov = page_new8(4, 1, 0);
  const uint8_t c[4] = {0, 1, 254, 100};
  std::memcpy(cov->bits, c, 4);
  TPage* d = page_new32(4, 1, 0);
  d->alfa_page = page_new8(4, 1, 0);
  for (int x = 0; x < 4; x++) set32(d, x, 0, 10, 20, 30, 40), d->alfa_page->bits[x] = 255;
  grp_color_fill_alfa(cov, R(0, 0, 4, 1), d, R(0, 0, 4, 1), 0x332211);  // B 0x33, G 0x22, R 0x11
  const uint8_t painted[4] = {0x33, 0x22, 0x11, 40};
  EXPECT_EQ(std::memcmp(px(d, 0, 0), painted, 4), 0);
  EXPECT_EQ(std::memcmp(px(d, 1, 0), painted, 4), 0);
  EXPECT_EQ(px(d, 2, 0)[0], 10);
  EXPECT_EQ(px(d, 3, 0)[0], (10 * 101 + 0x33 * 156) >> 8);
  EXPECT_EQ(px(d, 3, 0)[3], 40);
  // Since the alfa page started at 255, the formula returns the coverage value itself here: 0, 1,
  // 254 and 100.
  for (int x = 0; x < 4; x++) EXPECT_EQ(d->alfa_page->bits[x], (255 * (c[x] + 1)) >> 8);
}

TEST_F(Kernels, FillsClipThemselves) {
  TPage* p = page_new32(4, 3, 0);
  // X numbers the pixels from 0 to 11, so a copied X byte can be told from one that stayed.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) set32(p, x, y, 1, 2, 3, (uint8_t)(x + 4 * y));
  // Columns -2 to 1 are cut to 0 and 1, rows 1 to 9 to 1 and 2. The clipped rectangle is written
  // back through the pointer, and a return of 0 means something was filled.
  TRect r = R(-2, 1, 4, 9);
  EXPECT_EQ(grp_fill_rect(p, &r, 0x0A0B0C), 0);
  EXPECT_TRUE(r.x == 0 && r.y == 1 && r.w == 2 && r.h == 2);
  for (int y = 1; y < 3; y++)
    for (int x = 0; x < 2; x++) {
      // Later rows are copies of the whole first row, X bytes included.
      const uint8_t want[4] = {0x0A, 0x0B, 0x0C, (uint8_t)(x + 4 * 1)};
      EXPECT_EQ(std::memcmp(px(p, x, y), want, 4), 0) << x << "," << y;
    }
  EXPECT_EQ(px(p, 2, 1)[0], 1);
  // Column 4 is the first one past the width, so nothing is left after clipping and the fills
  // report 1.
  TRect out = R(4, 0, 5, 5);
  EXPECT_EQ(grp_fill_rect(p, &out, 0), 1);
  EXPECT_EQ(grp_fill_rect_blend(p, &out, 0, 1), 1);

  TRect all = R(0, 0, 4, 3);
  TPage* before = clone(p);
  // The last argument is the destination weight k, with 257 - k for the colour: 256 keeps the page
  // as it is and 1 gives the colour exactly.
  EXPECT_EQ(grp_fill_rect_blend(p, &all, 0x808080, 256), 0);
  EXPECT_TRUE(same_pixels(p, before));
  EXPECT_EQ(grp_fill_rect_blend(p, &all, 0x405060, 1), 0);
  EXPECT_EQ(px(p, 3, 2)[0], 0x40);
  EXPECT_EQ(px(p, 3, 2)[2], 0x60);
  // X of pixel (3, 2) is 3 + 4 * 2 = 11. Unlike the plain fill, the blended one keeps each row's
  // own X; a copy of the first row would leave 3 here.
  EXPECT_EQ(px(p, 3, 2)[3], 11);

  TPage* g = page_new8(5, 2, 0);
  TRect gr = R(1, 0, 2, 2);
  // An 8-bit page takes the low byte of the colour as its value. Byte 3 is the first pixel to the
  // right of the rectangle and has to stay 0.
  EXPECT_EQ(grp_fill_rect(g, &gr, 0x1234AB), 0);
  EXPECT_EQ(g->bits[1], 0xAB);
  EXPECT_EQ(g->bits[3], 0);
  EXPECT_EQ(grp_fill_rect_blend(g, &gr, 0x10, 129), 0);
  EXPECT_EQ(g->bits[1], (0xAB * 129 + 0x10 * 128) >> 8);
}

TEST_F(Kernels, AlfaTables) {
  uint8_t table[256];
  // No byte equals 255 minus itself, so a pixel that missed the table cannot pass by chance.
  for (int i = 0; i < 256; i++) table[i] = (uint8_t)(255 - i);
  TPage* s = make(6, 3, 8, 5);
  TPage* d = make(4, 5, 8, 6);
  TPage* d0 = clone(d);
  // The pages differ in both directions, so the table is applied to the shared 4 by 3 area and
  // destination rows 3 and 4 keep their contents.
  alfa_table_apply(s, d, table);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 4; x++)
      EXPECT_EQ(*px(d, x, y), y < 3 ? table[*px(s, x, y)] : *px(d0, x, y)) << x << "," << y;
  TPage* t = alfa_table_page(s, table);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 6);
  EXPECT_EQ(t->keep, 0);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(*px(t, x, y), table[*px(s, x, y)]);
  // Tables work on 8-bit pages; a 32-bit source yields no page at all.
  EXPECT_EQ(alfa_table_page(make(2, 2, 32, 1), table), nullptr);
}

TEST_F(Kernels, BadRectanglesAndDepthsDoNothing) {
  TPage* s = make(8, 8, 32, 1, true);
  TPage* d = make(8, 8, 32, 2, true);
  TPage* d8 = make(8, 8, 8, 3);
  TPage* d0 = clone(d);
  TPage* d80 = clone(d8);
  // In order: a negative start, one column too far right (7 + 2 = 9), an empty width, one row too
  // far down, and a width whose byte count at 4 bytes per pixel overflows 32 bits.
  const TRect bad[] = {R(-1, 0, 2, 2), R(7, 0, 2, 2), R(0, 0, 0, 1), R(0, 7, 1, 2), R(0, 0, INT32_MAX, 1)};
  for (const TRect& r : bad) {
    grp_copy_rect(s, r, d, r);
    grp_blend_rect(s, r, d, r, 100);
    grp_alfa_copy_rect(s, r, d, r, 0);
    grp_add_rect(s, r, d, r, 0);
    grp_swap_rect(s, r, d, r);
  }
  grp_copy_rect(s, R(0, 0, 2, 2), d, R(0, 0, 3, 2));  // sizes differ
  grp_alfa_copy_rect(s, R(0, 0, 2, 2), d8, R(0, 0, 2, 2), 0);  // 32-bit pixels into 8 bits
  grp_add_rect(s, R(0, 0, 2, 2), d8, R(0, 0, 2, 2), 0);
  grp_blend_rect(s, R(0, 0, 2, 2), d8, R(0, 0, 2, 2), 10);
  TPage* small = page_new8(1, 1, 0);
  s->alfa_page = small;  // an alfa page too small for the rectangle
  grp_alfa_copy_rect(s, R(0, 0, 2, 2), d, R(0, 0, 2, 2), 0);
  // The destinations are compared once, after all the calls, so a failure here does not tell which
  // call drew. Alfa pages are compared along with the pixels.
  EXPECT_TRUE(same_pixels(d, d0));
  EXPECT_TRUE(same_pixels(d8, d80));
}

// ---- vector against scalar on padded pages, every width, odd offsets ----

struct Op {
  // The name is more than a label for messages: the overlap test skips "swap32" and names starting
  // with "fill", so a rename can change what is tested there.
  const char* name;
  int sdepth, ddepth;
  bool salfa, dalfa;
  std::function<void(TPage*, const TRect&, TPage*, const TRect&)> run;
};

// Each entry describes the pages its operation needs and wraps the call in one signature, source
// before destination. Levels are captured by value because the closures outlive the loops that
// create them.
std::vector<Op> ops() {
  using P = TPage*;
  using C = const TRect&;
  std::vector<Op> v = {
      {"copy32", 32, 32, false, false, [](P s, C a, P d, C b) { grp_copy_rect(s, a, d, b); }},
      {"copy8", 8, 8, false, false, [](P s, C a, P d, C b) { grp_copy_rect(s, a, d, b); }},
      {"copy8to32", 8, 32, false, false, [](P s, C a, P d, C b) { grp_copy_rect(s, a, d, b); }},
      {"swap32", 32, 32, false, false, [](P s, C a, P d, C b) { grp_swap_rect(s, a, d, b); }},
      {"mulcopy", 8, 8, false, false, [](P s, C a, P d, C b) { grp_mulcopy_rect(s, a, d, b); }},
      {"revmulcopy", 8, 8, false, false, [](P s, C a, P d, C b) { grp_revmulcopy_rect(s, a, d, b); }},
      {"cover", 8, 32, false, true, [](P s, C a, P d, C b) { grp_color_fill_alfa(s, a, d, b, 0x9A5C21); }},
  };
  // The ends 0 and 255 are missing here; the constant blend test checks them for the 32-bit case.
  for (int l : {1, 77, 128, 254}) {
    v.push_back({"blend32", 32, 32, false, false, [l](P s, C a, P d, C b) { grp_blend_rect(s, a, d, b, l); }});
    v.push_back({"blend8", 8, 8, false, false, [l](P s, C a, P d, C b) { grp_blend_rect(s, a, d, b, l); }});
    v.push_back({"blend8to32", 8, 32, false, false, [l](P s, C a, P d, C b) { grp_blend_rect(s, a, d, b, l); }});
  }
  for (int l : {0, 1, 128, 200, 255}) {
    v.push_back({"alfa32", 32, 32, true, true, [l](P s, C a, P d, C b) { grp_alfa_copy_rect(s, a, d, b, l); }});
    v.push_back({"alfa8to32", 8, 32, true, true, [l](P s, C a, P d, C b) { grp_alfa_copy_rect(s, a, d, b, l); }});
    v.push_back({"add", 32, 32, false, false, [l](P s, C a, P d, C b) { grp_add_rect(s, a, d, b, l); }});
    v.push_back({"lighten", 32, 32, false, false, [l](P s, C a, P d, C b) { grp_lighten_rect(s, a, d, b, l); }});
    v.push_back({"multiply", 32, 32, false, false, [l](P s, C a, P d, C b) { grp_multiply_rect(s, a, d, b, l); }});
  }
  for (int k : {1, 2, 100, 255, 256}) {
    // Fills ignore the source. They write the clipped rectangle back through a pointer, so they
    // work on a copy of the const one.
    v.push_back({"fillblend32", 32, 32, false, false, [k](P, C, P d, C b) {
                   TRect r = b;
                   grp_fill_rect_blend(d, &r, 0x3377EE, k);
                 }});
    v.push_back({"fillblend8", 8, 8, false, false, [k](P, C, P d, C b) {
                   TRect r = b;
                   grp_fill_rect_blend(d, &r, 0xC4, k);
                 }});
  }
  return v;
}

TEST_F(Kernels, VectorMatchesScalarOverWidthsAndOffsets) {
  // Asking for support also switches the implementation, so after this loop the current one is
  // whichever was accepted last. That is why each run below sets its own.
  std::vector<KernelImpl> impls;
  for (KernelImpl i : kVectorImpls)
    if (kernel_impl_set(i)) impls.push_back(i);
  for (const Op& op : ops()) {
    // Widths 71 and 69 make padded 8-bit strides; the source has a stride of its own.
    TPage* s = make(69, 3, op.sdepth, 11, op.salfa);
    TPage* d = make(71, 4, op.ddepth, 12, op.dalfa);
    // Width 67 takes an 8-bit row past one 64-byte vector with 3 bytes left over, and the smaller
    // widths cover the other tail lengths.
    for (int w = 1; w <= 67; w++)
      for (int sx : {0, 1}) {
        // The modulus keeps dx within 0 to 71 - w, so the rectangle fits: w = 67 with sx = 1 gives
        // 202 % 5 = 2 and ends at column 69. A rectangle outside the page would be ignored and the
        // comparison would prove nothing.
        const int dx = (w * 3 + sx) % (71 - w + 1);  // odd and even offsets
        const TRect sr = R(sx, w % 2, w, 2), dr = R(dx, 1 + w % 2, w, 2);
        kernel_impl_set(KernelImpl::scalar);
        TPage* want = clone(d);
        // The source is cloned for each run too, because swap writes to it.
        TPage* src_a = clone(s);
        op.run(src_a, sr, want, dr);
        for (KernelImpl impl : impls) {
          kernel_impl_set(impl);
          TPage* got = clone(d);
          TPage* src_b = clone(s);
          op.run(src_b, sr, got, dr);
          // Whole pages are compared, so a write outside the rectangle or into the padding fails
          // as well as a wrong pixel.
          ASSERT_TRUE(same_pixels(got, want)) << op.name << " w " << w << " sx " << sx << " dx " << dx
                                              << (impl == KernelImpl::avx512 ? " avx512" : impl == KernelImpl::avx2 ? " avx2" : " sse2");
          ASSERT_TRUE(same_pixels(src_a, src_b)) << op.name;
          // Freed at once, since the loops make many clones. The alfa page goes first because its
          // pointer is read from the page; it is null for operations that use none.
          page_free(got->alfa_page, 0), page_free(got, 0);
          page_free(src_b->alfa_page, 0), page_free(src_b, 0);
        }
        page_free(want->alfa_page, 0), page_free(want, 0);
        page_free(src_a->alfa_page, 0), page_free(src_a, 0);
      }
    page_free_all();
  }
}

TEST_F(Kernels, VectorMatchesScalarOnWholePages) {
  // Whole rows of equal strides run as one block.
  for (const Op& op : ops()) {
    // On 8-bit pages the block is 36 * 5 = 180 bytes, which is no multiple of 16, 32 or 64, so
    // each vector width still has a tail to handle.
    TPage* s = make(36, 5, op.sdepth, 31, op.salfa);
    TPage* d = make(36, 5, op.ddepth, 32, op.dalfa);
    const TRect r = R(0, 0, 36, 5);
    kernel_impl_set(KernelImpl::scalar);
    TPage* want = clone(d);
    TPage* src_a = clone(s);
    op.run(src_a, r, want, r);
    for (KernelImpl impl : kVectorImpls) {
      if (!kernel_impl_set(impl)) continue;
      TPage* got = clone(d);
      TPage* src_b = clone(s);
      op.run(src_b, r, got, r);
      ASSERT_TRUE(same_pixels(got, want)) << op.name;
      ASSERT_TRUE(same_pixels(src_b, src_a)) << op.name;
    }
    page_free_all();
  }
}

// ---- transfers within one page ----

TEST_F(Kernels, CopyOneRowDownOnTheSamePageShiftsThePicture) {
  TPage* p = make(6, 5, 32, 4);
  TPage* before = clone(p);
  // Source rows 0 to 3 land on rows 1 to 4. Copying from the top down would overwrite row 1 before
  // it was read and repeat row 0 all the way down.
  grp_copy_rect(p, R(0, 0, 6, 4), p, R(0, 1, 6, 4));
  for (int y = 1; y < 5; y++) EXPECT_EQ(std::memcmp(page_row(p, y), page_row(before, y - 1), 24), 0) << y;
  EXPECT_EQ(std::memcmp(page_row(p, 0), page_row(before, 0), 24), 0);
}

TEST_F(Kernels, OverlappingTransfersOnOnePageReadTheOldSource) {
  const std::vector<Op> all = ops();
  // Moves down or right need the opposite copying order from moves up or left, the diagonals
  // combine both, and {0, 0} lays the rectangle exactly on itself.
  const int shifts[][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, -1}, {3, -1}, {0, 0}};
  for (KernelImpl impl : kAllImpls) {
    if (!kernel_impl_set(impl)) continue;
    for (const Op& op : all) {
      // One page serves as both source and destination, so depth and alfa use must match. Swap is
      // skipped because overlapping halves have no single right answer, fills because they read no
      // source.
      if (op.sdepth != op.ddepth || op.salfa != op.dalfa || std::string(op.name) == "swap32" ||
          std::string(op.name).rfind("fill", 0) == 0)
        continue;
      for (const auto& sh : shifts) {
        TPage* p = make(40, 9, op.sdepth, 21, op.salfa);
        // The shifts reach the edges exactly, 7 + 33 = 40 columns and 4 + 5 = 9 rows. A larger one
        // would be rejected in both runs, and the test would pass without drawing.
        const TRect sr = R(4, 3, 33, 5), dr = R(4 + sh[0], 3 + sh[1], 33, 5);
        // The same transfer from a separate copy of the page.
        TPage* src = clone(p);
        TPage* want = clone(p);
        op.run(src, sr, want, dr);
        // Here source and destination are the same memory, so pixels must be read before the same
        // call overwrites them.
        op.run(p, sr, p, dr);
        ASSERT_TRUE(same_pixels(p, want)) << op.name << " shift " << sh[0] << "," << sh[1];
        page_free_all();
      }
    }
  }
}

TEST_F(Kernels, SwapWithinOnePageOfDisjointRectangles) {
  TPage* p = make(10, 4, 8, 9);
  TPage* before = clone(p);
  // The rectangles share no pixel, so the swap has a defined result within one page. At 8 bits the
  // four columns are 4 bytes per row.
  grp_swap_rect(p, R(0, 0, 4, 2), p, R(5, 2, 4, 2));
  for (int y = 0; y < 2; y++) {
    EXPECT_EQ(std::memcmp(px(p, 0, y), px(before, 5, y + 2), 4), 0);
    EXPECT_EQ(std::memcmp(px(p, 5, y + 2), px(before, 0, y), 4), 0);
  }
}

}  // namespace
