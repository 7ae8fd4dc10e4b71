// Rotation and scaling about the rectangles' centres, the banded bilinear copy, the stretch,
// the half-size box filter and the outline effect.
#include "graphics/transform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/bands.h"
#include "graphics/kernel.h"
#include "host/intmath.h"
#include "host/sys.h"
#include "script/error.h"

namespace {

bool has_pixels(const TPage* p) { return p && p->bits; }

// An alfa page usable for a colour page: 8-bit and at least the colour page's size.
TPage* alfa_of(const TPage* p) {
  TPage* a = p->alfa_page;
  return a && a->bits && a->depth == 8 && a->width >= p->width && a->height >= p->height ? a
                                                                                         : nullptr;
}

bool inside(const TPage* p, const TRect& r) {
  return r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && (int64_t)r.x + r.w <= p->width &&
         (int64_t)r.y + r.h <= p->height;
}

int32_t clamp32(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// A private copy of a source page's pixels, for a transfer whose destination shares them: the
// transforming kernels read source pixels that earlier rows or other bands may overwrite.
struct SourceCopy {
  TPage page{};
  std::vector<uint8_t> bytes;
};

const TPage* readable_source(const TPage* src, const TPage* dst, SourceCopy& copy) {
  if (src->bits != dst->bits) return src;
  copy.page = *src;
  copy.bytes.assign(src->bits, src->bits + (size_t)src->stride * src->height);
  copy.page.bits = copy.bytes.data();
  copy.page.alfa_page = nullptr;
  return &copy.page;
}

// ---- bilinear bands

struct HqJob {
  const TPage* s;
  TPage* d;
  int bpp;
  int32_t sx, sy;  // clipped source start (the samples stay inside the clipped source)
  int32_t dx, dy, dw, dh;  // clipped and trimmed destination
  int64_t x0, y0, F, J;    // first samples and steps, 16384 = one pixel
  int bands;
  const KernelRows* rows;
  std::atomic<int> failed;  // bands that could not have their row buffers
};

int forced_bands = 0;

// One source row resampled at the band's sample positions.
void resample(const HqJob& j, const uint8_t* row, uint8_t* out) {
  int64_t s = j.x0;
  if (j.bpp == 4) {
    for (int32_t c = 0; c < j.dw; c++, s += j.F, out += 4) {
      const uint8_t* p = row + (size_t)(s >> 14) * 4;
      const int f = (int)(s & 16383), g = 16384 - f;
      out[0] = (uint8_t)((p[0] * g + p[4] * f) >> 14);
      out[1] = (uint8_t)((p[1] * g + p[5] * f) >> 14);
      out[2] = (uint8_t)((p[2] * g + p[6] * f) >> 14);
      out[3] = 0;
    }
  } else {
    for (int32_t c = 0; c < j.dw; c++, s += j.F) {
      const uint8_t* p = row + (size_t)(s >> 14);
      const int f = (int)(s & 16383);
      out[c] = (uint8_t)((p[0] * (16384 - f) + p[1] * f) >> 14);
    }
  }
}

// The band worker: destination rows r0..r1-1 from the two source rows around each sample,
// blended by the top 8 bits of the fraction (the lower row weighted w + 1).
void hq_band(int band, void* ctx) {
  HqJob& j = *(HqJob*)ctx;
  const int32_t per = j.dh / j.bands;
  const int32_t r0 = band * per, r1 = band == j.bands - 1 ? j.dh : r0 + per;
  if (r0 >= r1) return;
  const size_t n = (size_t)j.dw * j.bpp;
  thread_local std::vector<uint8_t> buf_a, buf_b;
  uint8_t *upper = nullptr, *lower = nullptr;
  if (j.F != 16384) {
    try {
      if (buf_a.size() < n + 256) buf_a.resize(n + 256);
      if (buf_b.size() < n + 256) buf_b.resize(n + 256);
    } catch (const std::bad_alloc&) {
      j.failed.fetch_add(1);
      return;
    }
    upper = buf_a.data();
    lower = buf_b.data();
  }
  int64_t have_upper = -1, have_lower = -1;  // source rows the buffers hold
  for (int32_t r = r0; r < r1; r++) {
    const int64_t y = j.y0 + (int64_t)r * j.J;
    const int32_t ya = (int32_t)(y >> 14);
    const int w = (int)((y >> 6) & 255);
    uint8_t* out = page_row(j.d, j.dy + r) + (size_t)j.dx * j.bpp;
    if (j.F == 16384) {
      const size_t off = (size_t)(j.x0 >> 14) * j.bpp;
      std::memcpy(out, page_row(j.s, ya + 1) + off, n);
      j.rows->blend(out, page_row(j.s, ya) + off, (int)n, w);
      continue;
    }
    if (have_upper != ya) {
      if (have_lower == ya) {
        std::swap(upper, lower);
        have_upper = ya;
        have_lower = -1;
      } else {
        resample(j, page_row(j.s, ya), upper);
        have_upper = ya;
      }
    }
    if (have_lower != ya + 1) {
      resample(j, page_row(j.s, ya + 1), lower);
      have_lower = ya + 1;
    }
    std::memcpy(out, lower, n);
    j.rows->blend(out, upper, (int)n, w);
  }
}

// Drops destination columns (or rows) until every sample at first + step * k, k < count,
// lies at or after lo and has its right (lower) neighbour before hi (all in 1/16384 pixel).
// False when none is left.
bool trim(__int128& first, int64_t step, int32_t& start, int32_t& count, int64_t lo, int64_t hi) {
  while (count > 0 && first < lo) first += step, start++, count--;
  while (count > 0 && first + (__int128)step * (count - 1) >= hi - 16384) count--;
  return count > 0;
}

}  // namespace

int hq_band_count(int32_t src_rows, int cpus) {
  if (src_rows < 100) return 1;
  return cpus >= 8 ? 8 : cpus >= 4 ? 4 : cpus >= 2 ? 2 : 1;
}

void hq_band_count_force(int n) { forced_bands = n; }

void hq_grp_modify_copy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, double xs,
                        double ys) {
  if (!has_pixels(src) || !has_pixels(dst) || !(xs > 0) || !(ys > 0)) return;
  const int64_t scx = (int64_t)sr.x + sr.w / 2, scy = (int64_t)sr.y + sr.h / 2;
  const int64_t dcx = (int64_t)dr.x + dr.w / 2, dcy = (int64_t)dr.y + dr.h / 2;
  TRect s = sr, d = dr;
  if (page_clip_rect(src, &s) || page_clip_rect(dst, &d)) return;
  // A step of 2^31 or more (a scale below 1/131072) leaves no second sample on any page.
  const double fd = std::trunc(16384.0 / xs), jd = std::trunc(16384.0 / ys);
  if (!(fd < 2147483648.0) || !(jd < 2147483648.0)) return;
  const int64_t F = (int64_t)fd, J = (int64_t)jd;
  __int128 x0 = (__int128)scx * 16384 + F / 2 - (__int128)F * (dcx - d.x) - 8192;
  __int128 y0 = (__int128)scy * 16384 + J / 2 - (__int128)J * (dcy - d.y) - 8192;
  if (!trim(x0, F, d.x, d.w, (int64_t)s.x * 16384, ((int64_t)s.x + s.w) * 16384)) return;
  if (!trim(y0, J, d.y, d.h, (int64_t)s.y * 16384, ((int64_t)s.y + s.h) * 16384)) return;
  const int bands = forced_bands > 0 ? forced_bands : hq_band_count(s.h, cpu_count());
  const bool same = src->depth == dst->depth && (src->depth == 32 || src->depth == 8);
  if (!same) {
    for (int k = 0; k < bands; k++) {
      std::fputs("HQGrpModifyCopy NotSupportFormat\n", stderr);
      debug_log("HQGrpModifyCopy NotSupportFormat");
    }
    return;
  }
  SourceCopy copy;
  HqJob job{readable_source(src, dst, copy), dst, src->depth / 8, s.x, s.y, d.x, d.y, d.w, d.h,
            (int64_t)x0, (int64_t)y0, F, J, bands, kernel_rows(), {0}};
  band_pool_run(bands, hq_band, &job);
  if (int n = job.failed.load()) {
    char text[96];
    std::snprintf(text, sizeof text, "HQGrpModifyCopy: no memory for the row buffers of %d band(s)", n);
    std::fprintf(stderr, "%s\n", text);
    debug_log(text);
  }
}

// ---- rotation and scaling

namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Narrows [*k0, *k1] to the steps k at which lo <= a + k h < hi.
void keep_inside(int64_t a, int64_t h, int64_t lo, int64_t hi, int64_t* k0, int64_t* k1) {
  if (h == 0) {
    if (a < lo || a >= hi) *k1 = *k0 - 1;
  } else if (h > 0) {
    *k0 = std::max(*k0, ceil_div(lo - a, h));
    *k1 = std::min(*k1, floor_div(hi - 1 - a, h));
  } else {
    *k0 = std::max(*k0, ceil_div(a - hi + 1, -h));
    *k1 = std::min(*k1, floor_div(a - lo, -h));
  }
}

// The nearest-pixel path: each destination row walks the source in 16.16 steps and draws the
// one run of samples that falls inside the clipped source. The run is found from the steps
// (the samples of a row lie on a line, so the inside ones are one run).
void modify_general(const TPage* src, const TRect& sr, TPage* dst, const TRect& dr, double a,
                    double xs, double ys) {
  TRect cs = sr, cd = dr;
  if (page_clip_rect(src, &cs) || page_clip_rect(dst, &cd)) return;
  const double th = -a * 0.017453292519444445;
  const double C = std::cos(th) * 65536, S = std::sin(th) * 65536;
  const int64_t hx = f2i(C / xs), hy = f2i(S / ys), vx = f2i(-S / xs), vy = f2i(C / ys);
  const int64_t scx = (int64_t)sr.x + sr.w / 2, scy = (int64_t)sr.y + sr.h / 2;
  const int64_t dcx = (int64_t)dr.x + dr.w / 2, dcy = (int64_t)dr.y + dr.h / 2;
  const int64_t ulo = (int64_t)cs.x << 16, uhi = ((int64_t)cs.x + cs.w) << 16;
  const int64_t vlo = (int64_t)cs.y << 16, vhi = ((int64_t)cs.y + cs.h) << 16;
  const TPage* sa = alfa_of(src);
  TPage* da = alfa_of(dst);
  const int sd = src->depth, dd = dst->depth;
  const uint8_t* sbits = src->bits;
  const size_t sstride = (size_t)src->stride;
  for (int32_t y = cd.y; y < cd.y + cd.h; y++) {
    const int64_t u0 = scx * 65536 + (cd.x - dcx) * hx + (y - dcy) * vx;
    const int64_t v0 = scy * 65536 + (cd.x - dcx) * hy + (y - dcy) * vy;
    int64_t k0 = 0, k1 = cd.w - 1;
    keep_inside(u0, hx, ulo, uhi, &k0, &k1);
    keep_inside(v0, hy, vlo, vhi, &k0, &k1);
    if (k0 > k1) continue;
    int64_t u = u0 + k0 * hx, v = v0 + k0 * hy;
    const int32_t x0 = cd.x + (int32_t)k0, x1 = cd.x + (int32_t)k1 + 1;
    uint8_t* drow = page_row(dst, y);
    if (sd == 8 && dd == 8) {
      for (int32_t x = x0; x < x1; x++, u += hx, v += hy)
        drow[x] = sbits[(size_t)(v >> 16) * sstride + (size_t)(u >> 16)];
    } else if (sd == 8) {
      const uint8_t* pal = src->palette;
      for (int32_t x = x0; x < x1; x++, u += hx, v += hy)
        std::memcpy(drow + (size_t)x * 4, pal + 4 * sbits[(size_t)(v >> 16) * sstride + (size_t)(u >> 16)], 4);
    } else {
      for (int32_t x = x0; x < x1; x++, u += hx, v += hy)
        std::memcpy(drow + (size_t)x * 4, sbits + (size_t)(v >> 16) * sstride + (size_t)(u >> 16) * 4, 4);
    }
    if (da) {
      uint8_t* arow = page_row(da, y);
      u = u0 + k0 * hx, v = v0 + k0 * hy;
      for (int32_t x = x0; x < x1; x++, u += hx, v += hy)
        arow[x] = sa ? page_row(sa, (int32_t)(v >> 16))[u >> 16] : 0;
    }
  }
}

// Clears the destination rectangle as given in the destination's alfa page (shown).
void clear_alfa(TPage* dst, const TRect& dr) {
  if (TPage* da = alfa_of(dst)) {
    TRect r = dr;
    grp_fill_rect(da, &r, 0);
  }
}

}  // namespace

void grp_modify_copy_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, double angle,
                          double xs, double ys) {
  if (!has_pixels(src) || !has_pixels(dst)) return;
  if (!(std::fabs(xs) > 0.002) || !(std::fabs(ys) > 0.002) || !std::isfinite(angle)) return;
  if (src->depth == 32 && dst->depth == 8) return;
  const bool depth_ok = (src->depth == 8 && (dst->depth == 8 || dst->depth == 32)) ||
                        (src->depth == 32 && dst->depth == 32);
  if (!depth_ok) return;
  if (i32_mod(f2i(angle * 1000), 360000) == 0) {
    if (xs == 1.0 && ys == 1.0) {
      TRect s = sr;
      TRect d{clamp32((int64_t)dr.x + ((int64_t)dr.w - sr.w + 1) / 2),
              clamp32((int64_t)dr.y + ((int64_t)dr.h - sr.h + 1) / 2), 0, 0};
      if (page_clip_blit(src, &s, dst, &d)) return;
      grp_copy_rect(src, s, dst, d);
      if (TPage* da = alfa_of(dst)) {
        if (TPage* sa = alfa_of(src)) grp_copy_rect(sa, s, da, d);
        else clear_alfa(dst, dr);
      }
      return;
    }
    if (xs > 0 && ys > 0) {
      hq_grp_modify_copy(src, sr, dst, dr, xs, ys);
      if (TPage* da = alfa_of(dst)) {
        if (TPage* sa = alfa_of(src)) hq_grp_modify_copy(sa, sr, da, dr, xs, ys);
        else clear_alfa(dst, dr);
      }
      return;
    }
  }
  // Colour and alfa values are read from copies where the destination shares their memory.
  SourceCopy copy, alfa_copy;
  TPage* sa = alfa_of(src);
  TPage* da = alfa_of(dst);
  const bool colour_shared = src->bits == dst->bits;
  const bool alfa_shared = sa && da && sa->bits == da->bits;
  const TPage* s = src;
  if (colour_shared || alfa_shared) {
    if (colour_shared) readable_source(src, dst, copy);
    else copy.page = *src;
    copy.page.alfa_page = alfa_shared ? (TPage*)readable_source(sa, da, alfa_copy) : sa;
    s = &copy.page;
  }
  modify_general(s, sr, dst, dr, angle, xs, ys);
}

// ---- stretch

namespace {

// One axis of a stretch clip: a rectangle a (start, length) that clipping changed from
// (a0, alen) rescales the other rectangle b.
void rescale(int32_t a0, int32_t alen, int32_t now_len, int32_t* b_start, int32_t* b_len) {
  if (now_len == alen || alen <= 0) return;
  if (a0 < 0) *b_start = clamp32(*b_start + (int64_t)(-(int64_t)a0) * *b_len / alen);
  *b_len = clamp32((int64_t)now_len * *b_len / alen);
}

// Clips the stretch's rectangles: the source to its page, then the destination to its page,
// each clip rescaling the other rectangle; false when nothing is left.
bool stretch_clip(const TPage* src, TRect* S, const TPage* dst, TRect* D) {
  const TRect s0 = *S;
  if (page_clip_rect(src, S)) return false;
  rescale(s0.x, s0.w, S->w, &D->x, &D->w);
  rescale(s0.y, s0.h, S->h, &D->y, &D->h);
  // The destination as the source clip left it: a second rescale starts from these values.
  const TRect d1 = *D;
  if (page_clip_rect(dst, D)) return false;
  rescale(d1.x, d1.w, D->w, &S->x, &S->w);
  rescale(d1.y, d1.h, D->h, &S->y, &S->h);
  return inside(src, *S) && inside(dst, *D);
}

// One destination row from one source row: every output is a whole pixel of bpp bytes (for
// 8 -> 32 the palette entry of the index).
void stretch_row(const uint8_t* s, int32_t sw, uint8_t* d, int32_t dw, int sbpp, int dbpp,
                 const uint8_t* palette) {
  auto put = [&](int32_t out, int32_t in) {
    if (sbpp == dbpp) std::memcpy(d + (size_t)out * dbpp, s + (size_t)in * sbpp, dbpp);
    else std::memcpy(d + (size_t)out * 4, palette + 4 * s[in], 4);
  };
  if (sw == dw) {
    if (sbpp == dbpp) std::memcpy(d, s, (size_t)sw * sbpp);
    else for (int32_t i = 0; i < sw; i++) put(i, i);
  } else if (sw > dw) {
    int64_t err = sw / 2;
    int32_t out = 0;
    for (int32_t i = 0; i < sw && out < dw; i++) {
      err -= dw;
      if (err < 0) {
        put(out++, i);
        err += sw;
      }
    }
  } else {
    int32_t in = 0;
    put(0, 0);
    int64_t err = dw - 1;
    for (int32_t out = 1; out < dw; out++) {
      if (err - sw < 0 && in + 1 < sw) in++;
      put(out, in);
      err -= sw;
      if (err < 0) err += dw;
    }
  }
}

}  // namespace

void grp_stretch_rect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!has_pixels(src) || !has_pixels(dst)) return;
  const int sd = src->depth, dd = dst->depth;
  if (!((sd == 32 && dd == 32) || (sd == 8 && dd == 32) || (sd == 8 && dd == 8))) return;
  TRect S = sr, D = dr;
  if (!stretch_clip(src, &S, dst, &D)) return;
  SourceCopy copy;
  const TPage* sp = readable_source(src, dst, copy);
  const int sbpp = sd / 8, dbpp = dd / 8;
  auto srow = [&](int32_t i) { return page_row(sp, S.y + i) + (size_t)S.x * sbpp; };
  auto drow = [&](int32_t i) { return page_row(dst, D.y + i) + (size_t)D.x * dbpp; };
  if (S.h < D.h) {
    int64_t err = D.h - 1;
    int32_t in = 0, last = -1, last_in = -1;
    for (int32_t out = 0; out < D.h; out++) {
      if (in == last_in) std::memcpy(drow(out), drow(last), (size_t)D.w * dbpp);
      else stretch_row(srow(in), S.w, drow(out), D.w, sbpp, dbpp, src->palette);
      last = out;
      last_in = in;
      err -= S.h;
      if (err < 0) {
        if (in + 1 < S.h) in++;
        err += D.h;
      }
    }
  } else {
    int64_t err = S.h / 2;
    int32_t out = 0;
    for (int32_t in = 0; in < S.h && out < D.h; in++) {
      err -= D.h;
      if (err < 0) {
        stretch_row(srow(in), S.w, drow(out++), D.w, sbpp, dbpp, src->palette);
        err += S.h;
      }
    }
  }
}

void grp_stretch_rect_alfa(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!has_pixels(src) || !has_pixels(dst)) return;
  if (src->depth == 8 || dst->depth == 8) return grp_stretch_rect(src, sr, dst, dr);
  if (src->depth != 32 || dst->depth != 32) return;
  // The rectangles are taken as given: the destination and every source block it reads must
  // lie inside their pages.
  const TRect blocks{sr.x, sr.y, clamp32((int64_t)dr.w * 2), clamp32((int64_t)dr.h * 2)};
  if (!inside(dst, dr) || !inside(src, blocks) || !inside(src, sr)) return;
  SourceCopy copy;
  const TPage* sp = readable_source(src, dst, copy);
  for (int32_t i = 0; i < dr.h; i++) {
    const uint8_t* a = page_row(sp, sr.y + 2 * i) + (size_t)sr.x * 4;
    const uint8_t* b = page_row(sp, sr.y + 2 * i + 1) + (size_t)sr.x * 4;
    uint8_t* d = page_row(dst, dr.y + i) + (size_t)dr.x * 4;
    for (int32_t j = 0; j < dr.w; j++, a += 8, b += 8, d += 4)
      for (int c = 0; c < 3; c++) d[c] = (uint8_t)((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
  }
}

// ---- outline effect

namespace {

void fuchidori(TPage* src, TPage* dst, TPage* tp, const TRect& sr, const TRect& dr,
               const uint8_t* table, bool with_alfa) {
  if (!has_pixels(src) || !has_pixels(dst) || !has_pixels(tp) || !table) return;
  if (src->depth != 32 || dst->depth != 32 || tp->depth != 8) return;
  if (sr.w != dr.w || sr.h != dr.h || !inside(src, sr) || !inside(dst, dr) || !inside(tp, sr))
    return;
  // The alfa form needs both alfa pages; without them it is the plain form.
  TPage* sa = with_alfa ? alfa_of(src) : nullptr;
  TPage* da = with_alfa ? alfa_of(dst) : nullptr;
  if (!sa || !da) sa = da = nullptr;
  SourceCopy copy, alfa_copy;
  const TPage* sp = readable_source(src, dst, copy);
  const TPage* sap = sa ? readable_source(sa, da, alfa_copy) : nullptr;
  for (int32_t y = 0; y < sr.h; y++) {
    const uint8_t* f = page_row(sp, sr.y + y) + (size_t)sr.x * 4;
    const uint8_t* ti = page_row(tp, sr.y + y) + sr.x;
    uint8_t* d = page_row(dst, dr.y + y) + (size_t)dr.x * 4;
    const uint8_t* fa = sap ? page_row(sap, sr.y + y) + sr.x : nullptr;
    uint8_t* dA = da ? page_row(da, dr.y + y) + dr.x : nullptr;
    for (int32_t x = 0; x < sr.w; x++, f += 4, d += 4) {
      const uint8_t* e = table + 4 * ti[x];
      const int c = e[3], m = c & 0x30, t = c & 0x0F;
      bool take_alfa = false;  // dstA = srcA
      if (c == 0) {
        std::memcpy(d, f, 4);
        take_alfa = true;
      } else if (c < 64) {
        if (m == 0)
          for (int k = 0; k < 3; k++) d[k] = (uint8_t)((d[k] * t + f[k] * (15 - t)) / 15);
        else if (m == 16)
          for (int k = 0; k < 3; k++) d[k] = (uint8_t)std::min(255, e[k] + f[k]);
        else if (m == 32)
          for (int k = 0; k < 3; k++) d[k] = (uint8_t)std::max(0, f[k] - e[k]);
        take_alfa = m != 48;
      } else if (c < 128) {
        if (m == 16)
          for (int k = 0; k < 3; k++) d[k] = (uint8_t)std::min(255, d[k] + e[k]);
        else if (m == 32)
          for (int k = 0; k < 3; k++) d[k] = (uint8_t)std::max(0, d[k] - e[k]);
      } else if (c < 192) {
        d[0] = e[0], d[1] = e[1], d[2] = e[2];
        if (dA) {
          if (c == 128) dA[x] = (uint8_t)((dA[x] * fa[x]) >> 8);
          else dA[x] = (uint8_t)std::min({(int)dA[x], (int)fa[x], t * 17});
        }
      }
      if (take_alfa && dA) dA[x] = fa[x];
    }
  }
}

}  // namespace

void fuchidori_rect(TPage* src, TPage* dst, TPage* table_page, const TRect& sr, const TRect& dr,
                    const uint8_t table[1024]) {
  fuchidori(src, dst, table_page, sr, dr, table, false);
}

void fuchidori_rect_alfa(TPage* src, TPage* dst, TPage* table_page, const TRect& sr,
                         const TRect& dr, const uint8_t table[1024]) {
  fuchidori(src, dst, table_page, sr, dr, table, true);
}
