// Blend and copy kernels: the pixel loops behind drawing, sprite composition and text.
//
// Transfers get rectangles already clipped with page_clip_blit (same width and height); the
// two fills clip for themselves. A rectangle that does not lie inside its page, or a depth
// the kernel does not take, makes the call do nothing. Levels are transparencies 0..255 (0
// the source drawn fully, 255 not at all); a level outside is limited as each kernel says,
// else taken as the nearest end.
// Rectangles on one page may overlap: the result is always as if the source had been read
// before anything was written. Kernels do not mark anything dirty; their callers do.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// 32->32, 8->8, 8->32 (palette B, G, R; X left), 32->8 (index = R byte).
void grp_copy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
void grp_copy_rect32(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
// Exchanges two rectangles of equal depth (8 or 32); mixed depths do nothing.
void grp_swap_rect(TPage* a, const TRect& ar, TPage* b, const TRect& br);
void grp_swap_rect32(TPage* a, const TRect& ar, TPage* b, const TRect& br);
// Constant level: 32->32 and 8->8 dst = (dst(l+1) + src(256-l)) >> 8 on every byte; 8->32
// through two truncating tables of the palette, B, G, R only.
void grp_blend_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level);
// Through the source's alfa page with an extra level (32->32 all bytes, 8->32 B, G, R), then
// the destination's alfa page, if any, composed with the source's: dA = dA(sA+1) >> 8.
void grp_alfa_copy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr,
                        int32_t level);
// 32->32 draw modes: saturating add, per-byte lighten, multiply (B, G, R).
void grp_add_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level);
void grp_lighten_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level);
void grp_multiply_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr,
                       int32_t level);
// 8->8: dst = dst(src+1) >> 8, and the screen form 255 - ((255-dst)(256-src) >> 8).
void grp_mulcopy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
void grp_revmulcopy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
// Paints colour 0xBBGGRR onto a 32-bit page through an 8-bit coverage page (0 painted, 255
// left); a destination alfa page is composed with the coverage.
void grp_color_fill_alfa(TPage* cover, const TRect& sr, TPage* dst, const TRect& dr,
                         uint32_t colour);
// Clip *r to the page, then fill (8-bit: low byte; 32-bit: B, G, R, X left) or blend the
// colour in with weight k (1 the colour, 256 the old pixel). 0 when *r (now clipped) was
// drawn, 1 when nothing was left.
int grp_fill_rect(TPage* page, TRect* r, uint32_t colour);
int grp_fill_rect_blend(TPage* page, TRect* r, uint32_t colour, int32_t k);
// 8->8 over the common area of the two whole pages: dst = table[src].
void alfa_table_apply(const TPage* src, TPage* dst, const uint8_t table[256]);
// A new unkept cleared 8-bit page of the source's size holding table[src]; null when memory
// ran out or the source is not 8-bit.
TPage* alfa_table_page(const TPage* src, const uint8_t table[256]);

// Row loops, one table per implementation. Counts are bytes, or pixels where named npix.
// Every implementation gives the same bits as the scalar one.
struct KernelRows {
  // dst = (dst(l+1) + src(256-l)) >> 8, l 0..255.
  void (*blend)(uint8_t* d, const uint8_t* s, int n, int l);
  // 32-bit pixels through alfa a, level l 0..254 (see grp_alfa_copy_rect).
  void (*alfa32)(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l);
  // dst = dst(src+1) >> 8 (alfa composition and grp_mulcopy_rect).
  void (*mul8)(uint8_t* d, const uint8_t* s, int n);
  void (*revmul8)(uint8_t* d, const uint8_t* s, int n);
  // dst = min(255, dst + (src f >> 8)), f 0..256.
  void (*add)(uint8_t* d, const uint8_t* s, int n, int f);
  // dst = (dst a + max(src, dst)(256-a)) >> 8, a 0..256.
  void (*lighten)(uint8_t* d, const uint8_t* s, int n, int a);
  // B, G, R: dst = (dst k + (dst(src+1) >> 8)(256-k)) >> 8, k 1..256; X left.
  void (*multiply)(uint8_t* d, const uint8_t* s, int npix, int k);
  // Colour through coverage c (see grp_color_fill_alfa); X left.
  void (*cover)(uint8_t* d, const uint8_t* c, int npix, uint32_t colour);
  // B, G, R: dst = (colour(257-k) + dst k) >> 8, k 1..256; X left.
  void (*fill_blend32)(uint8_t* d, int npix, uint32_t colour, int k);
  // dst = (dst k + c(257-k)) >> 8, k 1..256.
  void (*fill_blend8)(uint8_t* d, int n, uint8_t c, int k);
};

enum class KernelImpl { scalar, sse2, avx2, avx512 };
const KernelRows* kernel_rows_scalar();
const KernelRows* kernel_rows_sse2();
const KernelRows* kernel_rows_avx2();  // null when the processor lacks AVX2
// An alfa copy over 64-byte vectors, the AVX2 loops for the rest; null without AVX-512 BW, VL.
const KernelRows* kernel_rows_avx512();
// The row loops in use (safe to read from the band pool's workers).
const KernelRows* kernel_rows();
// The implementation in use: the best the processor has, unless a test chose another.
KernelImpl kernel_impl();
// false (and nothing changed) when the processor lacks it.
bool kernel_impl_set(KernelImpl impl);
