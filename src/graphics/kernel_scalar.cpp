// The kernels' rectangle walks, the palette forms, and the scalar row loops written straight
// from the formulas (the reference every vector form must match to the bit).
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/kernel.h"

namespace {

// ---- scalar rows ----

void s_blend(uint8_t* d, const uint8_t* s, int n, int l) {
  // The two weights add up to 257, so the largest sum is 255 * 257 = 65535 and the shifted value
  // always fits a byte. With d = 100, s = 200 and l = 127 the sum is 12800 + 25800 = 38600, which
  // gives 150.
  for (int i = 0; i < n; i++) d[i] = (uint8_t)((d[i] * (l + 1) + s[i] * (256 - l)) >> 8);
}

void s_alfa32(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l) {
  for (int i = 0; i < npix; i++, d += 4, s += 4) {
    const int v = a[i];
    int k;
    // Both shortcuts give what the formula would: k = 256 yields d and k = 1 yields s. The values
    // between go on with k from 2 to 255, so v = 254 is still mixed here.
    if (l == 0) {
      if (v == 255) continue;
      if (v == 0) {
        std::memcpy(d, s, 4);
        continue;
      }
      k = v + 1;
    } else {
      // With a level the two transparencies add up, and a pixel whose k reaches 255 is left alone.
      // The test also keeps the source weight 257 - k positive, since v = 255 with l = 254 would
      // make k = 510.
      k = v + l + 1;
      if (k >= 255) continue;
    }
    // All four bytes are mixed, X included. With v = 99 and l = 28, k is 128, and d = 100 with s =
    // 200 becomes 150.
    for (int c = 0; c < 4; c++) d[c] = (uint8_t)((d[c] * k + s[c] * (257 - k)) >> 8);
  }
}

// The added 1 makes s = 255 keep d exactly, while s = 0 gives 0. With d = 200 and s = 127 the
// result is 25600 >> 8 = 100.
void s_mul8(uint8_t* d, const uint8_t* s, int n) {
  for (int i = 0; i < n; i++) d[i] = (uint8_t)((d[i] * (s[i] + 1)) >> 8);
}

// This is s_mul8 on inverted values: s = 0 keeps d and s = 255 gives 255. With d = 100 and s =
// 128, 155 * 128 >> 8 is 77 and the result 178.
void s_revmul8(uint8_t* d, const uint8_t* s, int n) {
  for (int i = 0; i < n; i++) d[i] = (uint8_t)(255 - (((255 - d[i]) * (256 - s[i])) >> 8));
}

void s_add(uint8_t* d, const uint8_t* s, int n, int f) {
  // The sum is formed as an int, so it can pass 255 before the limit is applied: d = 200 and s =
  // 100 give 255 at f = 256, but 250 at f = 128.
  for (int i = 0; i < n; i++) d[i] = (uint8_t)std::min(255, d[i] + ((s[i] * f) >> 8));
}

void s_lighten(uint8_t* d, const uint8_t* s, int n, int a) {
  for (int i = 0; i < n; i++) {
    // Where the destination is already the lighter byte, m equals d and the weights, which add up
    // to 256, return d unchanged. Otherwise d = 100, s = 200 and a = 128 give 150.
    const int m = std::max(s[i], d[i]);
    d[i] = (uint8_t)((d[i] * a + m * (256 - a)) >> 8);
  }
}

void s_multiply(uint8_t* d, const uint8_t* s, int npix, int k) {
  // The product is cut to a byte before it is mixed with the old value. A vector form has to
  // truncate at the same two places to match; folding them into one shift would change low bits.
  const int m = 256 - k;
  for (int i = 0; i < npix; i++, d += 4, s += 4)
    for (int c = 0; c < 3; c++) d[c] = (uint8_t)((d[c] * k + ((d[c] * (s[c] + 1)) >> 8) * m) >> 8);
}

void s_cover(uint8_t* d, const uint8_t* cov, int npix, uint32_t colour) {
  // The colour is 0xBBGGRR while pixels lie in memory as B, G, R, so the top byte goes to index 0.
  const int col[3] = {(int)(colour >> 16) & 255, (int)(colour >> 8) & 255, (int)colour & 255};
  for (int i = 0; i < npix; i++, d += 4) {
    const int c = cov[i];
    // Both ends of the coverage are snapped: 254 counts as untouched and 1 as fully painted,
    // though the formula would still mix a little there. The vector loops do the same in
    // cover_weight.
    if (c >= 254) continue;
    if (c <= 1) {
      for (int j = 0; j < 3; j++) d[j] = (uint8_t)col[j];
      continue;
    }
    const int k = c + 1;
    for (int j = 0; j < 3; j++) d[j] = (uint8_t)((d[j] * k + col[j] * (257 - k)) >> 8);
  }
}

void s_fill_blend32(uint8_t* d, int npix, uint32_t colour, int k) {
  // Same byte order as in s_cover. The weights again add up to 257, so k = 1 gives the colour
  // exactly and k = 256 the old pixel exactly.
  const int col[3] = {(int)(colour >> 16) & 255, (int)(colour >> 8) & 255, (int)colour & 255};
  for (int i = 0; i < npix; i++, d += 4)
    for (int j = 0; j < 3; j++) d[j] = (uint8_t)((col[j] * (257 - k) + d[j] * k) >> 8);
}

void s_fill_blend8(uint8_t* d, int n, uint8_t c, int k) {
  for (int i = 0; i < n; i++) d[i] = (uint8_t)((d[i] * k + c * (257 - k)) >> 8);
}

// The entries are matched to the fields of KernelRows by position. Several fields share one
// signature, such as mul8 and revmul8, so two swapped entries would still compile.
const KernelRows scalar_rows = {s_blend, s_alfa32,   s_mul8,  s_revmul8,       s_add,
                                s_lighten, s_multiply, s_cover, s_fill_blend32, s_fill_blend8};

// ---- implementation choice ----

// Written only by kernel_impl_set (tests, benchmarks); read by every kernel, also from the
// band threads of the scaled copy, which start after the choice is made.
const KernelRows* rows_now = nullptr;
// Changed together with rows_now. The starting value does not reach callers of kernel_impl, which
// makes the choice first.
KernelImpl impl_now = KernelImpl::scalar;

// Returns the table in use, choosing it on the first call. The initializer of a static local runs
// once even when several threads arrive together. A table already set by kernel_impl_set is kept.
const KernelRows* R() {
  static const bool chosen = [] {
    if (rows_now) return true;
    // Tried from best to plain. The first two getters return null when the processor lacks the
    // instructions; the SSE2 one always has a table, so it ends the chain without a test.
    if ((rows_now = kernel_rows_avx512())) impl_now = KernelImpl::avx512;
    else if ((rows_now = kernel_rows_avx2())) impl_now = KernelImpl::avx2;
    else rows_now = kernel_rows_sse2(), impl_now = KernelImpl::sse2;
    return true;
  }();
  (void)chosen;
  // The pointer is read anew on each call, so a later kernel_impl_set takes effect.
  return rows_now;
}

// ---- rectangle walks ----

bool inside(const TPage* p, const TRect& r) {
  // The sums are widened to 64 bits because x + w could overflow 32 bits for a far-off rectangle,
  // and the wrapped value would pass the test. Depth is left to the callers.
  return p && p->bits && r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 &&
         (int64_t)r.x + r.w <= p->width && (int64_t)r.y + r.h <= p->height;
}

// Once this holds, both pages are non-null and have pixels, so callers may read their depths and
// walk sr.w by sr.h pixels in either.
bool pair_ok(const TPage* s, const TRect& sr, const TPage* d, const TRect& dr) {
  return inside(s, sr) && inside(d, dr) && sr.w == dr.w && sr.h == dr.h;
}

// An alfa page usable for a colour page's rectangle: 8-bit and covering it.
const TPage* alfa_for(const TPage* p, const TRect& r) {
  // The rectangle is in the colour page's coordinates and is used unchanged on the alfa page. The
  // page p must not be null; callers run pair_ok first.
  const TPage* a = p->alfa_page;
  return a && a->depth == 8 && inside(a, r) ? a : nullptr;
}

// One buffer per thread that grows but does not shrink, holding whatever the last use left. A
// second request on the same thread hands out the same memory, so a row function called from walk
// must not ask for it.
uint8_t* row_buffer(size_t n) {
  thread_local std::vector<uint8_t> buf;
  if (buf.size() < n) buf.resize(n);
  return buf.data();
}

// Calls f(dst row, src row, i) for every row i of a transfer, top to bottom. On one page, when
// the destination's top row lies below the source's, bottom to top instead, so that a source
// row is read before it is overwritten; a source row that shares its page row with the
// destination is first copied aside.
template <class F>
void walk(const TPage* s, const TRect& sr, const TPage* d, const TRect& dr, int sbpp, int dbpp,
          F f) {
  const size_t sbytes = (size_t)sr.w * sbpp;
  // Pages are told apart by their pixel memory, not by the TPage pointer. Only with equal top rows
  // does a row meet itself; in the other cases the row order is enough.
  uint8_t* tmp = (s->bits == d->bits && sr.y == dr.y) ? row_buffer(sbytes) : nullptr;
  // With source row 0, destination row 1 and three rows on one page, going upwards reads rows 2,
  // 1, 0 and writes 3, 2, 1. Downwards, row 1 would be overwritten before it was read.
  const bool down = s->bits != d->bits || dr.y < sr.y;  // top down unless on one page
  for (int32_t j = 0; j < sr.h; j++) {
    const int32_t i = down ? j : sr.h - 1 - j;
    const uint8_t* srow = page_row(s, sr.y + i) + (size_t)sr.x * sbpp;
    uint8_t* drow = page_row(d, dr.y + i) + (size_t)dr.x * dbpp;
    if (tmp) {
      std::memcpy(tmp, srow, sbytes);
      srow = tmp;
    }
    // The true row number i is passed whatever the direction, so that a kernel can find the
    // matching row of an alfa page.
    f(drow, srow, i);
  }
}

// As walk, for kernels of one depth that treat every pixel alike: calls g(dst, src, pixels)
// per row, or once for the whole block when both rectangles are whole rows of distinct pages
// with the same stride.
template <class G>
void walk_pixels(const TPage* s, const TRect& sr, const TPage* d, const TRect& dr, int bpp, G g) {
  // Equal strides filled completely by pixels leave no padding between rows, so the block is one
  // run of sr.w * sr.h pixels. Distinct memory is required because a single call has no row order
  // to protect overlapping data.
  if (s->bits != d->bits && sr.x == 0 && dr.x == 0 && s->stride == d->stride &&
      (int64_t)sr.w * bpp == s->stride) {
    g(page_row(d, dr.y), page_row(s, sr.y), sr.w * sr.h);
    return;
  }
  walk(s, sr, d, dr, bpp, bpp, [&](uint8_t* dp, const uint8_t* sp, int32_t) { g(dp, sp, sr.w); });
}

void copy_bytes(TPage* s, const TRect& sr, TPage* d, const TRect& dr, int bpp) {
  const size_t n = (size_t)sr.w * bpp;
  // The same whole-page condition as in walk_pixels; distinct memory is also what memcpy demands.
  if (s->bits != d->bits && sr.x == 0 && dr.x == 0 && s->stride == d->stride &&
      (size_t)s->stride == n) {
    std::memcpy(page_row(d, dr.y), page_row(s, sr.y), n * sr.h);
    return;
  }
  // The row order protects rows that overlap vertically, as in walk. Overlap within one row is
  // left to memmove, so no copy aside is needed.
  const bool down = s->bits != d->bits || dr.y < sr.y;  // top down unless on one page
  for (int32_t j = 0; j < sr.h; j++) {
    const int32_t i = down ? j : sr.h - 1 - j;
    std::memmove(page_row(d, dr.y + i) + (size_t)dr.x * bpp,
                 page_row(s, sr.y + i) + (size_t)sr.x * bpp, n);
  }
}

void swap_bytes(TPage* a, const TRect& ar, TPage* b, const TRect& br, int bpp) {
  const size_t n = (size_t)ar.w * bpp;
  // One size serves both sides, so the callers must have checked that the depths are equal. Row a
  // is saved, overwritten by row b, and then written from the buffer to b. The moves between pages
  // use memmove because on one page the two rows may overlap.
  uint8_t* tmp = row_buffer(n);
  const bool down = a->bits != b->bits || br.y < ar.y;
  for (int32_t j = 0; j < ar.h; j++) {
    const int32_t i = down ? j : ar.h - 1 - j;
    uint8_t* pa = page_row(a, ar.y + i) + (size_t)ar.x * bpp;
    uint8_t* pb = page_row(b, br.y + i) + (size_t)br.x * bpp;
    std::memcpy(tmp, pa, n);
    std::memmove(pa, pb, n);
    std::memmove(pb, tmp, n);
  }
}

// Composes the destination's alfa page with the source's alfa values (or coverage).
void compose_alfa(const TPage* sa, const TRect& sr, TPage* dst, const TRect& dr) {
  TPage* da = dst->alfa_page;
  // A destination without a usable alfa page is simply left as it is. Otherwise a source value of
  // 0 makes the destination 0, 255 keeps it, and 127 turns 200 into 100.
  if (!da || da->depth != 8 || !inside(da, dr)) return;
  const KernelRows* k = R();
  walk(sa, sr, da, dr, 1, 1, [&](uint8_t* d, const uint8_t* s, int32_t) { k->mul8(d, s, sr.w); });
}

// Going through memcpy avoids any demand on alignment and any aliasing trouble in reading bytes as
// a word.
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Takes 64 bits so that callers can pass level + 1 or 255 - level without overflow at the ends of
// the 32-bit range.
int clamp(int64_t v, int lo, int hi) { return (int)std::clamp<int64_t>(v, lo, hi); }

}  // namespace

// The vector loops also call this table for the pixels left over at the end of a row.
const KernelRows* kernel_rows_scalar() { return &scalar_rows; }
const KernelRows* kernel_rows() { return R(); }

KernelImpl kernel_impl() {
  // Called for its effect: impl_now means nothing until the choice has been made.
  R();
  return impl_now;
}

bool kernel_impl_set(KernelImpl impl) {
  const KernelRows* r = impl == KernelImpl::scalar ? kernel_rows_scalar()
                        : impl == KernelImpl::sse2 ? kernel_rows_sse2()
                        : impl == KernelImpl::avx2 ? kernel_rows_avx2()
                                                   : kernel_rows_avx512();
  // Tested before either variable is written, so a refused choice leaves the current table and its
  // name in step.
  if (!r) return false;
  rows_now = r;
  impl_now = impl;
  return true;
}

void grp_copy_rect32(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!pair_ok(src, sr, dst, dr) || src->depth != 32 || dst->depth != 32) return;
  copy_bytes(src, sr, dst, dr, 4);
}

void grp_copy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!pair_ok(src, sr, dst, dr)) return;
  const int sd = src->depth, dd = dst->depth;
  if (sd == 32 && dd == 32) return grp_copy_rect32(src, sr, dst, dr);
  if (sd == 8 && dd == 8) return copy_bytes(src, sr, dst, dr, 1);
  const int32_t w = sr.w;
  if (sd == 8 && dd == 32) {
    uint32_t pal[256];  // entries as little-endian words, X masked off
    for (int i = 0; i < 256; i++) pal[i] = load32(src->palette + 4 * i) & 0x00FFFFFFu;
    walk(src, sr, dst, dr, 1, 4, [&](uint8_t* d, const uint8_t* s, int32_t) {
      // The destination's top byte is kept: 0x80112233 with the entry 0x00445566 becomes
      // 0x80445566.
      for (int32_t x = 0; x < w; x++, d += 4) store32(d, (load32(d) & 0xFF000000u) | pal[s[x]]);
    });
  } else if (sd == 32 && dd == 8) {
    walk(src, sr, dst, dr, 4, 1, [&](uint8_t* d, const uint8_t* s, int32_t) {
      // Byte 2 of a B, G, R, X pixel is R; the other three bytes are ignored.
      for (int32_t x = 0; x < w; x++) d[x] = s[4 * x + 2];
    });
  }
}

void grp_swap_rect32(TPage* a, const TRect& ar, TPage* b, const TRect& br) {
  if (!pair_ok(a, ar, b, br) || a->depth != 32 || b->depth != 32) return;
  swap_bytes(a, ar, b, br, 4);
}

void grp_swap_rect(TPage* a, const TRect& ar, TPage* b, const TRect& br) {
  if (!pair_ok(a, ar, b, br) || a->depth != b->depth) return;
  if (a->depth == 32) return grp_swap_rect32(a, ar, b, br);
  if (a->depth == 8) swap_bytes(a, ar, b, br, 1);
}

void grp_blend_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level) {
  if (!pair_ok(src, sr, dst, dr)) return;
  const int l = clamp(level, 0, 255);
  const int sd = src->depth, dd = dst->depth;
  const int32_t w = sr.w;
  if (sd == dd && (sd == 32 || sd == 8)) {
    if (l == 0) return grp_copy_rect(src, sr, dst, dr);  // the formula gives src exactly
    if (l == 255) return;                                // and dst exactly
    const KernelRows* k = R();
    const int bpp = sd / 8;
    walk_pixels(src, sr, dst, dr, bpp,
                [&](uint8_t* d, const uint8_t* s, int n) { k->blend(d, s, n * bpp, l); });
  } else if (sd == 8 && dd == 32) {
    // Each term truncated on its own: may differ by one from the 32-bit formula.
    uint8_t t1[256], t2[256];
    // The two truncated terms cannot add up to more than 255, so the byte sum below does not wrap.
    // At l = 127 two values of 1 give 0 + 0 = 0 here, while the joint formula gives 257 >> 8 = 1.
    for (int i = 0; i < 256; i++) {
      t1[i] = (uint8_t)((i * (l + 1)) >> 8);
      t2[i] = (uint8_t)((i * (256 - l)) >> 8);
    }
    uint8_t pt[256][3];  // T2 of every palette entry's channels, once per call
    for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++) pt[i][c] = t2[src->palette[4 * i + c]];
    walk(src, sr, dst, dr, 1, 4, [&](uint8_t* d, const uint8_t* s, int32_t) {
      for (int32_t x = 0; x < w; x++, d += 4) {
        const uint8_t* p = pt[s[x]];
        for (int c = 0; c < 3; c++) d[c] = (uint8_t)(t1[d[c]] + p[c]);
      }
    });
  }
}

void grp_alfa_copy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr,
                        int32_t level) {
  if (!pair_ok(src, sr, dst, dr) || dst->depth != 32) return;
  // Without a usable alfa page on the source nothing happens at all, not even the composition at
  // the end.
  const TPage* sa = alfa_for(src, sr);
  if (!sa || (src->depth != 32 && src->depth != 8)) return;
  const int l = clamp(level, 0, 255);
  const int32_t w = sr.w;
  // The alfa32 loops take levels up to 254 only. At 255 neither colour branch runs, yet the alfa
  // composition below still does.
  if (l < 255 && src->depth == 32) {
    const KernelRows* k = R();
    walk(src, sr, dst, dr, 4, 4, [&](uint8_t* d, const uint8_t* s, int32_t i) {
      k->alfa32(d, s, page_row(sa, sr.y + i) + sr.x, w, l);
    });
  } else if (l < 255) {
    const uint8_t* pal = src->palette;
    walk(src, sr, dst, dr, 1, 4, [&](uint8_t* d, const uint8_t* s, int32_t i) {
      const uint8_t* a = page_row(sa, sr.y + i) + sr.x;
      for (int32_t x = 0; x < w; x++, d += 4) {
        const int k = a[x] + l + 1;
        // The same limit applies at level 0, so an alfa of 254 keeps the pixel here, whereas the
        // 32-bit rows still mix it.
        if (k >= 255) continue;
        const uint8_t* p = pal + 4 * s[x];
        if (k <= 2) {
          std::memcpy(d, p, 4);
          continue;
        }
        for (int c = 0; c < 3; c++) d[c] = (uint8_t)((p[c] * (257 - k) + d[c] * k) >> 8);
      }
    });
  }
  // Must follow the colour pass: source and destination may share one alfa page, and composing
  // first would change the weights that pass reads.
  compose_alfa(sa, sr, dst, dr);
}

void grp_add_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level) {
  if (!pair_ok(src, sr, dst, dr) || src->depth != 32 || dst->depth != 32 || level == 255) return;
  // Level 0 is a case of its own so that the factor is 256 and the source is added in full; 255
  // would lose a little. Level 55 gives 200, which adds 78 for a source byte of 100. Negative
  // levels become 255, and those above 255 become 0.
  const int f = level == 0 ? 256 : clamp(255 - (int64_t)level, 0, 255);
  const KernelRows* k = R();
  walk_pixels(src, sr, dst, dr, 4, [&](uint8_t* d, const uint8_t* s, int n) { k->add(d, s, 4 * n, f); });
}

void grp_lighten_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level) {
  if (!pair_ok(src, sr, dst, dr) || src->depth != 32 || dst->depth != 32 || level == 255) return;
  // The upper limit is 256, not 255, because only that weight keeps the old byte exactly. Level 0
  // gives the plain maximum of the two bytes.
  const int a = clamp(level, 0, 256);
  const KernelRows* k = R();
  walk_pixels(src, sr, dst, dr, 4,
              [&](uint8_t* d, const uint8_t* s, int n) { k->lighten(d, s, 4 * n, a); });
}

void grp_multiply_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr,
                       int32_t level) {
  if (!pair_ok(src, sr, dst, dr) || src->depth != 32 || dst->depth != 32) return;
  // The weight of the old pixel: level 0 gives 1, nearly the pure product, and levels from 255 up
  // give 256, which changes nothing.
  const int kk = clamp((int64_t)level + 1, 1, 256);
  const KernelRows* k = R();
  walk_pixels(src, sr, dst, dr, 4, [&](uint8_t* d, const uint8_t* s, int n) { k->multiply(d, s, n, kk); });
}

void grp_mulcopy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!pair_ok(src, sr, dst, dr) || src->depth != 8 || dst->depth != 8) return;
  const KernelRows* k = R();
  walk_pixels(src, sr, dst, dr, 1, [&](uint8_t* d, const uint8_t* s, int n) { k->mul8(d, s, n); });
}

void grp_revmulcopy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!pair_ok(src, sr, dst, dr) || src->depth != 8 || dst->depth != 8) return;
  const KernelRows* k = R();
  walk_pixels(src, sr, dst, dr, 1, [&](uint8_t* d, const uint8_t* s, int n) { k->revmul8(d, s, n); });
}

void grp_color_fill_alfa(TPage* cover, const TRect& sr, TPage* dst, const TRect& dr,
                         uint32_t colour) {
  if (!pair_ok(cover, sr, dst, dr) || cover->depth != 8 || dst->depth != 32) return;
  const KernelRows* k = R();
  walk(cover, sr, dst, dr, 1, 4,
       [&](uint8_t* d, const uint8_t* c, int32_t) { k->cover(d, c, sr.w, colour); });
  // The coverage now plays the part of a source alfa: fully painted pixels, with coverage 0, get
  // the destination alfa 0, and 255 leaves it alone.
  compose_alfa(cover, sr, dst, dr);
}

int grp_fill_rect(TPage* page, TRect* r, uint32_t colour) {
  if (!page || !page->bits || (page->depth != 8 && page->depth != 32)) return 1;
  // The caller's rectangle is narrowed in place, and the loops below rely on it lying inside the
  // page.
  if (page_clip_rect(page, r)) return 1;
  if (page->depth == 8) {
    for (int32_t y = 0; y < r->h; y++) std::memset(page_row(page, r->y + y) + r->x, (int)(colour & 255), r->w);
    return 0;
  }
  uint8_t* first = page_row(page, r->y) + (size_t)r->x * 4;
  for (int32_t x = 0; x < r->w; x++) {
    first[4 * x + 0] = (uint8_t)(colour >> 16);
    first[4 * x + 1] = (uint8_t)(colour >> 8);
    first[4 * x + 2] = (uint8_t)colour;
  }
  for (int32_t y = 1; y < r->h; y++)
    std::memcpy(page_row(page, r->y + y) + (size_t)r->x * 4, first, (size_t)r->w * 4);
  return 0;
}

int grp_fill_rect_blend(TPage* page, TRect* r, uint32_t colour, int32_t k) {
  if (!page || !page->bits || (page->depth != 8 && page->depth != 32)) return 1;
  if (page_clip_rect(page, r)) return 1;
  // A weight of 0 or less counts as 1, the pure colour, which keeps 257 - k within 1 to 256.
  const int kk = clamp(k, 1, 256);
  const KernelRows* rows = R();
  for (int32_t y = 0; y < r->h; y++) {
    uint8_t* d = page_row(page, r->y + y) + (size_t)r->x * (page->depth / 8);
    // An 8-bit page takes just the low byte of the colour, as in grp_fill_rect.
    if (page->depth == 8) rows->fill_blend8(d, r->w, (uint8_t)colour, kk);
    else rows->fill_blend32(d, r->w, colour, kk);
  }
  return 0;
}

void alfa_table_apply(const TPage* src, TPage* dst, const uint8_t table[256]) {
  if (!src || !dst || !src->bits || !dst->bits || src->depth != 8 || dst->depth != 8) return;
  // Only the area both pages have is written; the rest of a larger destination keeps its values.
  const int32_t w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
  // Row by row through a copy, so that a page applied onto itself reads its old values.
  uint8_t* tmp = row_buffer((size_t)w);
  for (int32_t y = 0; y < h; y++) {
    std::memcpy(tmp, page_row(src, y), (size_t)w);
    uint8_t* d = page_row(dst, y);
    for (int32_t x = 0; x < w; x++) d[x] = table[tmp[x]];
  }
}

TPage* alfa_table_page(const TPage* src, const uint8_t table[256]) {
  if (!src || src->depth != 8) return nullptr;
  TPage* p = page_new8(src->width, src->height, 0);
  // The new page has the source's size, so the common area is all of it. The caller receives the
  // page.
  if (p) alfa_table_apply(src, p, table);
  return p;
}
