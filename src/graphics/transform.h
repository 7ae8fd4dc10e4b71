// Transforming copies: rotation and scaling about the centres of two rectangles, the bilinear
// scaled copy that runs in bands on the band pool, nearest-pixel stretching, the half-size box
// filter of the view, and the outline effect through a per-pixel effect table.
//
// Unlike the blend and copy kernels these clip for themselves (each as it says). Nothing is
// marked dirty; the callers do that. A source and destination on one page are read as if the
// source had been copied aside first.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// Rotates by angle degrees (clockwise on the screen) and scales by xs, ys about the
// centres of the two rectangles as given. |xs| or |ys| at most 0.002, or a 32-bit source onto
// an 8-bit destination, draws nothing. Without rotation a scale of exactly 1 is a centred
// plain copy and positive scales the bilinear copy; otherwise nearest pixel (also mirrored by
// a negative scale). The destination's alfa page takes the source's alfa values, or 0 where
// the source has none.
void grp_modify_copy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, double angle,
                          double xs, double ys);
// Bilinear scaled copy (xs, ys > 0) of two pages of one depth, 32 or 8 bits; the rectangles
// are clipped each to its page, and the columns and rows whose samples would need a pixel
// outside the source are dropped. Mixed depths draw nothing and write
// "HQGrpModifyCopy NotSupportFormat\n" to stderr and the debug log, once per band.
void hq_grp_modify_copy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, double xs,
                        double ys);
// The number of bands for a copy whose clipped source has src_rows rows, on cpus processors.
int hq_band_count(int32_t src_rows, int cpus);
// Tests and benchmarks: every banded copy uses n bands (0: hq_band_count again).
void hq_band_count_force(int n);

// Nearest-pixel stretch by integer error terms: 32->32, 8->32 (whole palette entries), 8->8;
// alfa pages are not touched. Rectangles are clipped with the other rectangle rescaled.
void grp_stretch_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
// Half size by the 2 x 2 average of B, G, R (X left) for 32-bit pages: destination pixel
// (dx + j, dy + i) from the source block at (sx + 2j, sy + 2i). Draws nothing unless the
// destination rectangle and the source blocks lie inside their pages. With an 8-bit page on
// either side it is grp_stretch_rect.
void grp_stretch_rect_alfa(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);

// Outline effect on 32-bit pages: for each pixel the table page (8-bit, read at the source
// position) picks one of 256 entries of table (B, G, R, control bytes), whose control byte
// says how source and destination combine. Rectangles of equal size, clipped by the caller.
void fuchidori_rect(TPage* src, TPage* dst, TPage* table_page, const TRect& sr, const TRect& dr,
                    const uint8_t table[1024]);
// The same that also sets the destination's alfa page from the source's; the plain form when
// either colour page has no alfa page.
void fuchidori_rect_alfa(TPage* src, TPage* dst, TPage* table_page, const TRect& sr,
                         const TRect& dr, const uint8_t table[1024]);
