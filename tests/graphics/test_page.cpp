/*
 * Tests how pages are allocated, listed, converted and freed, and how rectangles are clipped
 * against them. The page list, its count and the handle counter are shared by the whole process,
 * so the fixture frees what a test leaves, and several tests compare counts with a value taken at
 * their start. Calls that free or convert a page make its pointer invalid, so handles are read
 * beforehand and checked afterwards. The clipping tests use only width and height, which is why
 * they work on zeroed TPage values that never enter the list.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "graphics/page.h"
#include "host/msgbox.h"
#include "platform/mem.h"

namespace {

// Builds the value byte by byte, lowest first, so p needs no alignment. The top byte is widened
// before its shift because 0xFF << 24 does not fit an int. Bytes FD FF FF FF give 0xFFFFFFFD,
// which reads as -3 once cast to int32_t.
uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t u16_at(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

bool listed(const TPage* p) {
  // Compares addresses only and reads nothing through p.
  for (TPage* q = page_list_head(); q; q = q->next)
    if (q == p) return true;
  return false;
}

// Every test leaves no page behind.
class Pages : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, and frees kept pages too.
  void TearDown() override { page_free_all(); }
};

TEST_F(Pages, StridesAndHeaderFollowTheDepth) {
  struct Case { int depth, stride; uint16_t bits; uint32_t used; int info_size; };
  // Rows are padded to a multiple of four bytes: 5 pixels take 5 bytes and become 8 at 8 bits, 15
  // become 16 at 24 bits, and 20 already fit at 32 bits.
  for (const Case& c : {Case{8, 8, 8, 256, 40 + 1024}, Case{24, 16, 24, 0, 40}, Case{32, 20, 32, 0, 40}}) {
    SCOPED_TRACE(c.depth);
    TPage* p = page_alloc(5, 3, c.depth, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stride, c.stride);
    EXPECT_EQ(p->width, 5);
    EXPECT_EQ(p->height, 3);
    EXPECT_EQ(p->depth, c.depth);
    EXPECT_EQ(p->is_8bit, c.depth == 8);
    EXPECT_EQ(p->draw_mode, 0);
    EXPECT_EQ(p->alfa_page, nullptr);
    EXPECT_EQ((uintptr_t)p->bits % kPageAlign, 0u);
    const uint8_t* bi = p->bitmap_info;
    EXPECT_EQ(u32_at(bi), 40u);
    EXPECT_EQ((int32_t)u32_at(bi + 4), 5);
    EXPECT_EQ((int32_t)u32_at(bi + 8), -3);  // top-down
    EXPECT_EQ(u16_at(bi + 12), 1);
    EXPECT_EQ(u16_at(bi + 14), c.bits);
    EXPECT_EQ(u32_at(bi + 16), 0u);  // BI_RGB
    EXPECT_EQ(u32_at(bi + 32), c.used);
    // The palette is no block of its own: it lies in bitmap_info right behind the 40-byte header,
    // and the deeper pages have a null pointer instead.
    EXPECT_EQ(p->palette, c.depth == 8 ? bi + 40 : nullptr);
  }
  EXPECT_EQ(page_stride(1, 24), 4);
  EXPECT_EQ(page_stride(7, 8), 8);
}

TEST_F(Pages, NegativeHeightGivesABottomUpHeader) {
  // The sign of the height only picks the row order. The page stores the positive 6, and the
  // header gets the opposite of the sign passed in.
  TPage* p = page_alloc(4, -6, 32, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->height, 6);
  EXPECT_EQ((int32_t)u32_at(p->bitmap_info + 8), 6);
}

TEST_F(Pages, NewPagesAreClearedAnd8BitOnesGetTheGreyPalette) {
  TPage* p8 = page_new8(33, 7, 0);
  TPage* p32 = page_new32(9, 9, 1);
  TPage* p24 = page_new24(3, 3, 0);
  TPage* n8 = page_new8_noclear(2, 2, 0);
  ASSERT_TRUE(p8 && p32 && p24 && n8);
  // The noclear page is left out, since its pixels may hold anything; its palette is still checked
  // below.
  for (TPage* p : {p8, p32, p24}) {
    std::vector<uint8_t> zero((size_t)p->stride * p->height, 0);
    EXPECT_EQ(std::memcmp(p->bits, zero.data(), zero.size()), 0) << p->depth;
  }
  EXPECT_EQ(p32->keep, 1);
  for (TPage* p : {p8, n8})
    for (int i = 0; i < 256; i++) {
      const uint8_t* e = p->palette + 4 * i;
      ASSERT_TRUE(e[0] == i && e[1] == i && e[2] == i && e[3] == 0) << i;
    }
}

TEST_F(Pages, SizesOutOfBoundsAndUnknownDepthsAreRefused) {
  const int before = page_count();
  struct Case { int32_t w, h, depth; };
  // Width must be 1 to 16384, and height the same in either direction. INT_MIN has no positive
  // counterpart in 32 bits, and INT_MAX squared would overflow a size computed before the limits
  // are tested.
  for (const Case& c : {Case{0, 5, 32}, Case{5, 0, 32}, Case{-1, 5, 8}, Case{16385, 1, 8},
                        Case{1, 16385, 8}, Case{1, -16385, 8}, Case{INT_MAX, INT_MAX, 32},
                        Case{1, INT_MIN, 32}, Case{5, 5, 16}, Case{5, 5, 0}}) {
    EXPECT_EQ(page_alloc(c.w, c.h, c.depth, 0), nullptr) << c.w << "x" << c.h << "x" << c.depth;
  }
  EXPECT_EQ(page_count(), before);
  TPage* wide = page_new8(16384, 1, 0);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->stride, 16384);
}

TEST_F(Pages, AllocationFailureIsReportedAndLeavesNothing) {
  const int boxes = host_message_box_count();
  const int pages = page_count();
  // The setting goes back to 0 after each call, so that a failure left pending cannot hit a later
  // allocation.
  for (int fails = 1; fails <= 3; fails++) {
    mem_fail_next(fails);
    EXPECT_EQ(page_new32(10, 10, 0), nullptr);
    mem_fail_next(0);
  }
  EXPECT_GE(host_message_box_count(), boxes + 3);
  EXPECT_EQ(page_count(), pages);
  TPage* p24 = page_new24(2, 2, 1);
  ASSERT_NE(p24, nullptr);
  mem_fail_next(1);
  // A null result therefore does not mean the caller still owns the page, even one created with
  // keep set as here.
  EXPECT_EQ(page_to32(p24), nullptr);  // the 24-bit page is consumed all the same
  mem_fail_next(0);
  EXPECT_EQ(page_count(), pages);
}

TEST_F(Pages, MemoryOfFreedLargePagesComesBackClearedAsNew) {
  // Large pages hand their pixel memory to the next page of about their size; the cleared
  // forms must still start cleared (and 8-bit pages grey), whatever the memory held.
  constexpr int W = 640, H = 480;
  for (int depth : {8, 24, 32}) {
    TPage* old = page_alloc(W, H, depth, 0);
    ASSERT_NE(old, nullptr);
    // Dirties pixels and palette, so anything left over from the old page would show up as 0xA5.
    std::memset(old->bits, 0xA5, (size_t)old->stride * H);
    if (old->palette) std::memset(old->palette, 0xA5, 1024);
    uint8_t* const bits = old->bits;
    page_free(old, 1);
    TPage* p = depth == 8 ? page_new8(W, H, 0) : depth == 24 ? page_new24(W, H, 0) : page_new32(W, H, 0);
    ASSERT_NE(p, nullptr);
    // Without this match the zero checks below would say nothing about reused memory.
    EXPECT_EQ(p->bits, bits) << depth << "-bit: the freed memory was not taken again";
    for (int y = 0; y < H; y++) {
      const uint8_t* r = page_row(p, y);
      for (int x = 0; x < p->stride; x++) ASSERT_EQ(r[x], 0) << depth << "-bit at " << x << ", " << y;
    }
    // Multiplying by 0x010101 puts i in the three colour bytes and 0 in the fourth: 0x80 gives
    // 0x00808080.
    for (int i = 0; depth == 8 && i < 256; i++) ASSERT_EQ(u32_at(p->palette + 4 * i), (uint32_t)i * 0x010101u);
    // A smaller page of the same depth gets memory of its own size, never a block too small.
    TPage* small = page_new32(W / 4, H / 4, 0);
    ASSERT_NE(small, nullptr);
    page_free(p, 1);
    // Needs 1280 * 480 * 4 = 2457600 bytes, while the page just freed had 307200 at 8 bits and
    // 1228800 at 32.
    TPage* big = page_new32(W * 2, H, 0);
    ASSERT_NE(big, nullptr);
    std::memset(big->bits, 1, (size_t)big->stride * H);  // the whole page is writable
    page_free(big, 1);
    page_free(small, 1);
  }
}

TEST_F(Pages, ListIsNewestFirstAndCounted) {
  const int before = page_count();
  TPage* a = page_new8(1, 1, 0);
  TPage* b = page_new32(1, 1, 0);
  EXPECT_EQ(page_list_head(), b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  EXPECT_EQ(page_count(), before + 2);
  // Removes the head, so both the list head and the back link of the next page have to change.
  page_free(b, 0);
  EXPECT_EQ(page_list_head(), a);
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(page_count(), before + 1);
}

TEST_F(Pages, HandlesArePositiveNeverReusedAndSharedWithSprites) {
  TPage* a = page_new32(2, 2, 0);
  const int32_t ha = a->handle;
  EXPECT_GT(ha, 0);
  EXPECT_EQ(page_check(ha), 0);
  EXPECT_EQ(page_from_handle(ha), a);
  // page_check gives 0 for a live page and 1 otherwise, so an id that belongs to a sprite counts
  // as no page.
  const int32_t sprite = handle_new();  // a sprite's id from the same counter
  EXPECT_GT(sprite, ha);
  EXPECT_EQ(page_check(sprite), 1);
  EXPECT_EQ(page_from_handle(sprite), nullptr);
  page_free(a, 0);
  EXPECT_EQ(page_check(ha), 1);
  TPage* b = page_new32(2, 2, 0);
  // A stale handle can thus never come to mean a newer page.
  EXPECT_GT(b->handle, sprite);
  for (int32_t v : {0, -1, INT_MIN, INT_MAX}) EXPECT_EQ(page_check(v), 1) << v;
}

TEST_F(Pages, FreeRefusesKeptPagesWithoutForce) {
  TPage* k = page_new32(3, 3, 1);
  EXPECT_EQ(page_free(nullptr, 0), 0);
  // Here 1 means refused: the page stays listed and its handle stays valid. Freeing null above
  // counts as success.
  EXPECT_EQ(page_free(k, 0), 1);
  EXPECT_TRUE(listed(k));
  EXPECT_EQ(page_check(k->handle), 0);
  const int32_t h = k->handle;
  EXPECT_EQ(page_free(k, 1), 0);
  EXPECT_EQ(page_check(h), 1);
}

std::vector<TPage*> hooked;
// Stores the pointer without reading the page; the tests only compare it. The hook stays
// registered after its test, so hooked is emptied before use.
void note_free(TPage* p) { hooked.push_back(p); }

TEST_F(Pages, FreeClearsEveryLinkToTheFreedPage) {
  page_on_free(note_free);
  page_on_free(note_free);  // registered once
  hooked.clear();
  TPage* colour = page_new32(4, 4, 1);
  TPage* other = page_new32(4, 4, 0);
  TPage* alfa = page_new8(4, 4, 0);
  colour->alfa_page = alfa;
  colour->owns_alfa = 1;
  other->alfa_page = alfa;
  // Two pages share this alfa page, so freeing it has to find each page that points to it, or the
  // others would keep a dangling pointer.
  page_free(alfa, 0);
  EXPECT_EQ(colour->alfa_page, nullptr);
  EXPECT_EQ(colour->owns_alfa, 0);
  EXPECT_EQ(other->alfa_page, nullptr);
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(hooked[0], alfa);
  // Freeing a colour page leaves its alfa page alive.
  TPage* a2 = page_new8(4, 4, 0);
  other->alfa_page = a2;
  page_free(other, 0);
  EXPECT_EQ(page_check(a2->handle), 0);
}

TEST_F(Pages, ResetFreesUnkeptPagesAndKeepAllProtects) {
  TPage* kept = page_new32(2, 2, 0);
  // Marks only the pages that exist now; the two created below stay unkept.
  page_keep_all();
  EXPECT_EQ(kept->keep, 1);
  TPage* gone = page_new32(2, 2, 0);
  TPage* alfa = page_new8(2, 2, 0);
  kept->alfa_page = alfa;  // a kept page with an unkept alfa page
  const int32_t hg = gone->handle, ha = alfa->handle;
  page_free_unkept();
  EXPECT_EQ(page_check(hg), 1);
  EXPECT_EQ(page_check(ha), 1);
  EXPECT_EQ(page_check(kept->handle), 0);
  EXPECT_EQ(kept->alfa_page, nullptr);
  page_free_all();
  EXPECT_EQ(page_count(), 0);
  EXPECT_EQ(page_list_head(), nullptr);
}

TEST_F(Pages, To32CopiesPixelsKeepsKeepAndConsumesThe24BitPage) {
  TPage* p = page_new24_noclear(3, 2, 1);
  // Goes through page_row because 3 pixels fill 9 bytes of a 12-byte row. The values are distinct
  // and fit a byte: pixel (2, 1) holds 120, 121, 122.
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++)
      for (int c = 0; c < 3; c++) page_row(p, y)[3 * x + c] = (uint8_t)(y * 100 + x * 10 + c);
  const int32_t h24 = p->handle;
  TPage* q = page_to32(p);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(page_check(h24), 1);
  EXPECT_EQ(q->keep, 1);
  EXPECT_EQ(q->depth, 32);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) {
      const uint8_t* d = page_row(q, y) + 4 * x;
      EXPECT_EQ(d[0], y * 100 + x * 10);
      EXPECT_EQ(d[1], y * 100 + x * 10 + 1);
      EXPECT_EQ(d[2], y * 100 + x * 10 + 2);
      EXPECT_EQ(d[3], 0);
    }
  // Null here leaves the page with the caller, unlike the null after a failed allocation, which
  // has used it up.
  EXPECT_EQ(page_to32(q), nullptr);  // not 24-bit: left alone
  EXPECT_EQ(page_check(q->handle), 0);
  TPage* up = page_to32(page_new24(2, -3, 0));  // a bottom-up page stays bottom-up
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->height, 3);
  EXPECT_EQ((int32_t)u32_at(up->bitmap_info + 8), 3);
}

TEST(PageClip, RectangleTable) {
  TPage page{};
  page.width = 100;
  page.height = 100;
  struct Case { TRect in; int result; TRect out; };
  // Result 0 means something is left, and 1 means nothing is, with the rectangle zeroed. From x
  // -10 a width of 20 ends at 10, leaving 0..9. 10 + INT_MAX exceeds 32 bits, yet the width must
  // come out as 90.
  const Case cases[] = {
      {{-10, -10, 20, 20}, 0, {0, 0, 10, 10}},
      {{100, 0, 5, 5}, 1, {0, 0, 0, 0}},
      {{0, 0, 100, 100}, 0, {0, 0, 100, 100}},
      {{99, 99, 5, 5}, 0, {99, 99, 1, 1}},
      {{10, 0, INT_MAX, 5}, 0, {10, 0, 90, 5}},
      {{-5, 0, INT_MAX, 1}, 0, {0, 0, 100, 1}},
      {{INT_MAX, 0, INT_MAX, 1}, 1, {0, 0, 0, 0}},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1, {0, 0, 0, 0}},
      {{INT_MIN, 0, -1, 1}, 1, {0, 0, 0, 0}},
      {{50, 50, -1, 10}, 1, {0, 0, 0, 0}},
      {{50, 50, 0, 10}, 1, {0, 0, 0, 0}},
      {{-10, 0, 10, 10}, 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TRect r = c.in;
    EXPECT_EQ(page_clip_rect(&page, &r), c.result) << c.in.x << "," << c.in.y << "," << c.in.w << "," << c.in.h;
    EXPECT_TRUE(r.x == c.out.x && r.y == c.out.y && r.w == c.out.w && r.h == c.out.h)
        << c.in.x << "," << c.in.y << " -> " << r.x << "," << r.y << "," << r.w << "," << r.h;
  }
}

TEST(PageClip, TransferTable) {
  TPage src{}, dst{};
  src.width = 100;
  src.height = 80;
  dst.width = 60;
  dst.height = 50;
  struct Case { TRect s, d; int result; TRect so, dout; };
  // In the last case the source loses 20 on the left and top, moving the destination from (-3, 4)
  // to (17, 24). The destination page then has 60 - 17 = 43 columns and 50 - 24 = 26 rows left,
  // less than the source offers.
  const Case cases[] = {
      // source starting at x -5: the destination moves right by 5, the width shrinks by 5
      {{-5, 0, 20, 10}, {0, 0, 1, 1}, 0, {0, 0, 15, 10}, {5, 0, 15, 10}},
      // destination starting at -5: the source start moves right by 5
      {{10, 10, 20, 10}, {-5, 0, 99, 99}, 0, {15, 10, 15, 10}, {0, 0, 15, 10}},
      // cut at the destination's right and bottom edges; entry size of dr ignored
      {{0, 0, 100, 80}, {50, 45, 3, 3}, 0, {0, 0, 10, 5}, {50, 45, 10, 5}},
      // cut at the source's right and bottom edges
      {{90, 75, 30, 30}, {0, 0, 0, 0}, 0, {90, 75, 10, 5}, {0, 0, 10, 5}},
      {{10, 0, INT_MAX, 5}, {0, 0, 0, 0}, 0, {10, 0, 60, 5}, {0, 0, 60, 5}},
      {{0, 0, 10, 10}, {INT_MAX, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, INT_MAX, 10}, {INT_MIN, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{INT_MIN, 0, INT_MAX, 10}, {0, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{-1, -1, INT_MAX, INT_MAX}, {INT_MAX, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {-10, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{100, 0, 10, 10}, {0, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{-20, -20, 200, 200}, {-3, 4, 0, 0}, 0, {0, 0, 43, 26}, {17, 24, 43, 26}},
  };
  for (const Case& c : cases) {
    TRect s = c.s, d = c.d;
    SCOPED_TRACE(::testing::Message() << c.s.x << "," << c.s.y << "," << c.s.w << "," << c.s.h
                                      << " -> " << c.d.x << "," << c.d.y);
    EXPECT_EQ(page_clip_blit(&src, &s, &dst, &d), c.result);
    EXPECT_TRUE(s.x == c.so.x && s.y == c.so.y && s.w == c.so.w && s.h == c.so.h)
        << s.x << "," << s.y << "," << s.w << "," << s.h;
    EXPECT_TRUE(d.x == c.dout.x && d.y == c.dout.y && d.w == c.dout.w && d.h == c.dout.h)
        << d.x << "," << d.y << "," << d.w << "," << d.h;
  }
}

}  // namespace
