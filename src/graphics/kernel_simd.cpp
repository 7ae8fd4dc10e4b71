// Vector row loops: SSE2 (every x86-64 processor), AVX2 and AVX-512 (chosen at run time). Each
// 16-bit lane holds one byte, the even bytes (masked) and the odd bytes (shifted down) in turn;
// they are multiplied, added and shifted right by 8, and the two halves joined back. Every
// product and sum of the formulas stays below 65,536, so the lanes give the scalar results to
// the bit. A 16-bit lane never spans two pixels, so one weight per pixel serves both halves.
// Tails shorter than one vector go to the scalar rows. The AVX2 alfa copy pairs each destination
// byte with its source byte instead (see AlfaPairs). The AVX-512 table is the AVX2 loops but for
// an alfa copy of its own over 64-byte vectors, whose row ends go under a pixel mask instead of
// to the scalar row (see avx512 below).
//
// The loops are written once (the part below #else) and compiled twice, by including this
// file into itself: once over 16-byte vectors, once over 32-byte vectors in functions
// compiled for AVX2. Only functions compiled for AVX2 or AVX-512 assume either.
#ifndef VELMAR_KERNEL_SIMD_BODY

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/kernel.h"

namespace {

namespace sse2 {
#define VK_T
using V = __m128i;
constexpr int W = 16;
inline V ld(const uint8_t* p) { return _mm_loadu_si128((const __m128i*)p); }
inline void st(uint8_t* p, V v) { _mm_storeu_si128((__m128i*)p, v); }
inline V zero() { return _mm_setzero_si128(); }
inline V mul(V a, V b) { return _mm_mullo_epi16(a, b); }
inline V add(V a, V b) { return _mm_add_epi16(a, b); }
inline V sub(V a, V b) { return _mm_sub_epi16(a, b); }
inline V shr8(V a) { return _mm_srli_epi16(a, 8); }
inline V set16(int v) { return _mm_set1_epi16((short)v); }
inline V set32(uint32_t v) { return _mm_set1_epi32((int)v); }
inline V vand(V a, V b) { return _mm_and_si128(a, b); }
inline V vor(V a, V b) { return _mm_or_si128(a, b); }
inline V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
inline V gt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
inline V max8(V a, V b) { return _mm_max_epu8(a, b); }
inline V adds8(V a, V b) { return _mm_adds_epu8(a, b); }
inline V vxor(V a, V b) { return _mm_xor_si128(a, b); }
inline V min16(V a, V b) { return _mm_min_epi16(a, b); }
inline V eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
inline V add8(V a, V b) { return _mm_add_epi8(a, b); }
// The bytes of b where m is set, else those of a.
inline V select8(V a, V b, V m) { return vor(andnot(m, a), vand(m, b)); }
// W / 4 bytes, one per pixel, each in both 16-bit lanes of its pixel.
inline V per_pixel16(const uint8_t* a) {
  int32_t w;
  std::memcpy(&w, a, 4);
  const V x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(w), zero());
  return _mm_unpacklo_epi16(x, x);
}
#define VELMAR_KERNEL_SIMD_BODY
#include "graphics/kernel_simd.cpp"
#undef VELMAR_KERNEL_SIMD_BODY
#undef VK_T
}  // namespace sse2

namespace avx2 {
#define VK_T __attribute__((target("avx2")))
using V = __m256i;
constexpr int W = 32;
VK_T inline V ld(const uint8_t* p) { return _mm256_loadu_si256((const __m256i*)p); }
VK_T inline void st(uint8_t* p, V v) { _mm256_storeu_si256((__m256i*)p, v); }
VK_T inline V mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
VK_T inline V add(V a, V b) { return _mm256_add_epi16(a, b); }
VK_T inline V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
VK_T inline V shr8(V a) { return _mm256_srli_epi16(a, 8); }
VK_T inline V set16(int v) { return _mm256_set1_epi16((short)v); }
VK_T inline V set32(uint32_t v) { return _mm256_set1_epi32((int)v); }
VK_T inline V vand(V a, V b) { return _mm256_and_si256(a, b); }
VK_T inline V vor(V a, V b) { return _mm256_or_si256(a, b); }
VK_T inline V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
VK_T inline V gt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
VK_T inline V max8(V a, V b) { return _mm256_max_epu8(a, b); }
VK_T inline V adds8(V a, V b) { return _mm256_adds_epu8(a, b); }
VK_T inline V vxor(V a, V b) { return _mm256_xor_si256(a, b); }
// The 8 bytes at a in both halves, then each byte spread to the two 16-bit lanes of its pixel
// (pixels 0..3 in the low half, 4..7 in the high half): one shuffle.
VK_T inline V per_pixel16(const uint8_t* a) {
  int64_t q;
  std::memcpy(&q, a, 8);
  const V spread = _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 2, -1, 2, -1, 3, -1, 3, -1,  //
                                    4, -1, 4, -1, 5, -1, 5, -1, 6, -1, 6, -1, 7, -1, 7, -1);
  return _mm256_shuffle_epi8(_mm256_set1_epi64x(q), spread);
}

// The alfa copy over pairs. Each 16-bit lane of unpack(d, s) holds d + 256 s; with w = k - 1,
// the destination's weight less one,
//   d k + s (257 - k) = (d - s) w + (d + 256 s),
// where d - s comes from one vpmaddubsw of the lane's two bytes by (1, -1). The sum is below
// 2^16, so the product taken mod 2^16 gives it exactly, and its high byte is the result: per
// 8 pixels two differences, two products, two adds and one pack.
struct AlfaPairs {
  const V diff = _mm256_set1_epi16((short)0xFF01);  // bytes 1, -1
  // Weight bytes (16 pixels' in both halves) to the four 16-bit lanes of each pixel's
  // channels: for the pixels that unpacklo (0, 1 | 4, 5) and unpackhi (2, 3 | 6, 7) bring
  // together, and the same for pixels 8..15.
  const V lo0 = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                 4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const V hi0 = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                 6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const V lo1 = _mm256_add_epi8(lo0, set16(8)), hi1 = _mm256_add_epi8(hi0, set16(8));
  const V level, v254 = _mm256_set1_epi8((char)254);
  VK_T explicit AlfaPairs(int l) : level(_mm256_set1_epi8((char)l)) {}

  // The weight bytes w from alfa bytes v (see alfa_w): v, or at a level v + l, made 255
  // where it would reach 254.
  template <bool Level>
  VK_T V weights(V v) const {
    if constexpr (Level) {
      v = _mm256_adds_epu8(v, level);
      v = _mm256_sub_epi8(v, _mm256_cmpeq_epi8(v, v254));
    }
    return v;
  }
  // 8 pixels of d and s through their weights for the unpacklo and unpackhi lanes.
  VK_T V blend(V dv, V sv, V wl, V wh) const {
    const V l = _mm256_unpacklo_epi8(dv, sv), h = _mm256_unpackhi_epi8(dv, sv);
    const V tl = add(mul(_mm256_maddubs_epi16(l, diff), wl), l);
    const V th = add(mul(_mm256_maddubs_epi16(h, diff), wh), h);
    return _mm256_packus_epi16(shr8(tl), shr8(th));
  }
};

// 16 pixels per round (their 16 alfa bytes by one load), then 8; returns the pixels done.
template <bool Level>
VK_T inline int alfa32_loop(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l) {
  const AlfaPairs p(l);
  int i = 0;
  for (; i + 16 <= npix; i += 16) {
    const V w = p.weights<Level>(_mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)(a + i))));
    uint8_t* dp = d + 4 * i;
    const uint8_t* sp = s + 4 * i;
    st(dp, p.blend(ld(dp), ld(sp), _mm256_shuffle_epi8(w, p.lo0), _mm256_shuffle_epi8(w, p.hi0)));
    st(dp + 32, p.blend(ld(dp + 32), ld(sp + 32), _mm256_shuffle_epi8(w, p.lo1), _mm256_shuffle_epi8(w, p.hi1)));
  }
  if (i + 8 <= npix) {
    int64_t q;
    std::memcpy(&q, a + i, 8);
    const V w = p.weights<Level>(_mm256_set1_epi64x(q));
    st(d + 4 * i, p.blend(ld(d + 4 * i), ld(s + 4 * i), _mm256_shuffle_epi8(w, p.lo0), _mm256_shuffle_epi8(w, p.hi0)));
    i += 8;
  }
  return i;
}
#define VK_ALFA32_PAIRS  // the body leaves out its own alfa32_loop

#define VELMAR_KERNEL_SIMD_BODY
#include "graphics/kernel_simd.cpp"
#undef VELMAR_KERNEL_SIMD_BODY
#undef VK_ALFA32_PAIRS
#undef VK_T
}  // namespace avx2

namespace avx512 {
#define VK_Z __attribute__((target("avx512bw,avx512vl")))
using Z = __m512i;

// The alfa copy of AlfaPairs over 16 pixels a vector: unpacklo pairs the bytes of pixels
// 4j, 4j + 1 in each 128-bit lane j, unpackhi those of 4j + 2, 4j + 3. Blocks shorter than 16
// pixels (the row's ends) are read and written under a pixel mask, and the first block ends
// where the destination reaches a 64-byte boundary, so that no later store is split across two
// cache lines.
// Each 16-bit lane's weight byte among the 16 alfa bytes (the other byte none, -1), for the
// lanes of unpacklo and of unpackhi.
struct Spread512 {
  alignas(64) int8_t lo[64], hi[64];
};
constexpr Spread512 spread512() {
  Spread512 t{};
  for (int b = 0; b < 64; b++) {
    const int pixel = 4 * (b / 16) + ((b % 16) >> 3);
    t.lo[b] = (b & 1) ? -1 : (int8_t)pixel;
    t.hi[b] = (b & 1) ? -1 : (int8_t)(pixel + 2);
  }
  return t;
}
constexpr Spread512 kSpread512 = spread512();

struct AlfaPairs512 {
  const Z diff = _mm512_set1_epi16((short)0xFF01);  // bytes 1, -1
  const Z lo = _mm512_load_si512(kSpread512.lo), hi = _mm512_load_si512(kSpread512.hi);
  const Z level, v254 = _mm512_set1_epi8((char)254), one = _mm512_set1_epi8(1);
  VK_Z explicit AlfaPairs512(int l) : level(_mm512_set1_epi8((char)l)) {}
  // The weight bytes w of 16 alfa bytes, in every 128-bit lane (see AlfaPairs::weights).
  template <bool Level>
  VK_Z Z weights(__m128i v) const {
    // The masked form with every lane set: GCC 12's unmasked _mm512_broadcast_i32x4 starts from
    // an undefined vector, which -Werror=maybe-uninitialized rejects inside its own header.
    Z w = _mm512_maskz_broadcast_i32x4((__mmask16)0xFFFF, v);
    if constexpr (Level) {
      w = _mm512_adds_epu8(w, level);
      w = _mm512_mask_add_epi8(w, _mm512_cmpeq_epi8_mask(w, v254), w, one);
    }
    return w;
  }
  VK_Z Z blend(Z dv, Z sv, Z w) const {
    const Z l = _mm512_unpacklo_epi8(dv, sv), h = _mm512_unpackhi_epi8(dv, sv);
    const Z tl = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_maddubs_epi16(l, diff), _mm512_shuffle_epi8(w, lo)), l);
    const Z th = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_maddubs_epi16(h, diff), _mm512_shuffle_epi8(w, hi)), h);
    return _mm512_packus_epi16(_mm512_srli_epi16(tl, 8), _mm512_srli_epi16(th, 8));
  }
  // Pixels [0, n) of a block of at most 16, the others neither read nor written.
  template <bool Level>
  VK_Z void part(uint8_t* d, const uint8_t* s, const uint8_t* a, int n) const {
    const __mmask16 m = (__mmask16)((1u << n) - 1);
    const Z w = weights<Level>(_mm_maskz_loadu_epi8(m, a));
    _mm512_mask_storeu_epi32(d, m, blend(_mm512_maskz_loadu_epi32(m, d), _mm512_maskz_loadu_epi32(m, s), w));
  }
};

template <bool Level>
VK_Z void alfa32_row(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l) {
  const AlfaPairs512 p(l);
  int i = 0;
  // Pixels up to the destination's next 64-byte boundary (rows of 32-bit pixels start on a
  // multiple of 4).
  if (((uintptr_t)d & 3) == 0) {
    const int head = std::min(npix, (int)(((64 - ((uintptr_t)d & 63)) & 63) >> 2));
    if (head > 0) p.part<Level>(d, s, a, head);
    i = head;
  }
  for (; i + 16 <= npix; i += 16) {
    uint8_t* dp = d + 4 * i;
    const Z w = p.weights<Level>(_mm_loadu_si128((const __m128i*)(a + i)));
    _mm512_storeu_si512(dp, p.blend(_mm512_loadu_si512(dp), _mm512_loadu_si512(s + 4 * i), w));
  }
  if (i < npix) p.part<Level>(d + 4 * i, s + 4 * i, a + i, npix - i);
}

VK_Z void r_alfa32(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l) {
  if (l > 0) alfa32_row<true>(d, s, a, npix, l);
  else alfa32_row<false>(d, s, a, npix, l);
}

const KernelRows rows = {avx2::r_blend,    r_alfa32,          avx2::r_mul8,          avx2::r_revmul8,
                         avx2::r_add,      avx2::r_lighten,   avx2::r_multiply,      avx2::r_cover,
                         avx2::r_fill_blend32, avx2::r_fill_blend8};
#undef VK_Z
}  // namespace avx512

}  // namespace

const KernelRows* kernel_rows_sse2() { return &sse2::rows; }

const KernelRows* kernel_rows_avx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  }();
  return has && kernel_rows_avx2() ? &avx512::rows : nullptr;
}

const KernelRows* kernel_rows_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has ? &avx2::rows : nullptr;
}

#else  // the loops, over V of W bytes

// Pixel bytes B, G, R of a colour 0xBBGGRR, X = 0.
inline uint32_t bgr0(uint32_t c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); }
constexpr uint32_t kXByte = 0xFF000000u;

// The even bytes and the odd bytes of v, one per 16-bit lane.
VK_T inline V ev(V v) { return vand(v, set16(0x00FF)); }
VK_T inline V od(V v) { return shr8(v); }
// Bytes back from the two halves' 16-bit sums, each shifted right by 8.
VK_T inline V join(V e, V o) { return vor(shr8(e), vand(o, set16(0xFF00))); }
// The X bytes of x, the other bytes of r.
VK_T inline V keep_x(V x, V r) {
  const V xm = set32(kXByte);
  return vor(vand(xm, x), andnot(xm, r));
}

VK_T void r_blend(uint8_t* d, const uint8_t* s, int n, int l) {
  const V w1 = set16(l + 1), w2 = set16(256 - l);
  int i = 0;
  for (; i + W <= n; i += W) {
    const V dv = ld(d + i), sv = ld(s + i);
    st(d + i, join(add(mul(ev(dv), w1), mul(ev(sv), w2)), add(mul(od(dv), w1), mul(od(sv), w2))));
  }
  if (i < n) kernel_rows_scalar()->blend(d + i, s + i, n - i, l);
}

#ifndef VK_ALFA32_PAIRS  // (AVX2 has its own, above)
// The destination's weight k less one, w = k - 1, per pixel: at level 0 the alfa value v (k runs
// 1, the source, to 256, the destination); else v + l, made 255 (the destination kept) where
// k would reach 255.
template <bool Level>
VK_T inline V alfa_w(const uint8_t* a, V l16) {
  V w = per_pixel16(a);
  if constexpr (Level) {
    w = min16(add(w, l16), set16(255));
    w = sub(w, eq16(w, set16(254)));
  }
  return w;
}

// (d k + s (257 - k)) >> 8 = s + (((d - s) w + d) >> 8) with w = k - 1. The sum below 2^16 and
// the byte result let both be taken modulo (the product mod 2^16, the final add mod 256), so
// one product per byte gives the exact result.
template <bool Level>
VK_T inline int alfa32_loop(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l) {
  const V l16 = set16(l), lo = set16(0x00FF), hi = set16((short)0xFF00);
  int i = 0;
  for (; i + W / 4 <= npix; i += W / 4) {
    const V w = alfa_w<Level>(a + i, l16);
    const V dv = ld(d + 4 * i), sv = ld(s + 4 * i);
    const V de = vand(dv, lo), dO = shr8(dv);
    const V te = add(mul(sub(de, vand(sv, lo)), w), de);
    const V to = add(mul(sub(dO, shr8(sv)), w), dO);
    st(d + 4 * i, add8(select8(shr8(te), to, hi), sv));
  }
  return i;
}
#endif

VK_T void r_alfa32(uint8_t* d, const uint8_t* s, const uint8_t* a, int npix, int l) {
  const int i = l > 0 ? alfa32_loop<true>(d, s, a, npix, l) : alfa32_loop<false>(d, s, a, npix, l);
  if (i < npix) kernel_rows_scalar()->alfa32(d + 4 * i, s + 4 * i, a + i, npix - i, l);
}

VK_T void r_mul8(uint8_t* d, const uint8_t* s, int n) {
  const V one = set16(1);
  int i = 0;
  for (; i + W <= n; i += W) {
    const V dv = ld(d + i), sv = ld(s + i);
    st(d + i, join(mul(ev(dv), add(ev(sv), one)), mul(od(dv), add(od(sv), one))));
  }
  if (i < n) kernel_rows_scalar()->mul8(d + i, s + i, n - i);
}

VK_T void r_revmul8(uint8_t* d, const uint8_t* s, int n) {
  const V ones = set16(-1), c256 = set16(256);
  int i = 0;
  for (; i + W <= n; i += W) {
    const V nd = vxor(ld(d + i), ones), sv = ld(s + i);  // 255 - dst per byte
    const V r = join(mul(ev(nd), sub(c256, ev(sv))), mul(od(nd), sub(c256, od(sv))));
    st(d + i, vxor(r, ones));
  }
  if (i < n) kernel_rows_scalar()->revmul8(d + i, s + i, n - i);
}

VK_T void r_add(uint8_t* d, const uint8_t* s, int n, int f) {
  const V fv = set16(f);
  int i = 0;
  for (; i + W <= n; i += W) {
    const V sv = ld(s + i);
    st(d + i, adds8(ld(d + i), join(mul(ev(sv), fv), mul(od(sv), fv))));
  }
  if (i < n) kernel_rows_scalar()->add(d + i, s + i, n - i, f);
}

VK_T void r_lighten(uint8_t* d, const uint8_t* s, int n, int a) {
  const V av = set16(a), bv = set16(256 - a);
  int i = 0;
  for (; i + W <= n; i += W) {
    const V dv = ld(d + i), mv = max8(ld(s + i), dv);
    st(d + i, join(add(mul(ev(dv), av), mul(ev(mv), bv)), add(mul(od(dv), av), mul(od(mv), bv))));
  }
  if (i < n) kernel_rows_scalar()->lighten(d + i, s + i, n - i, a);
}

VK_T void r_multiply(uint8_t* d, const uint8_t* s, int npix, int k) {
  const V kv = set16(k), mv = set16(256 - k), one = set16(1);
  int i = 0;
  for (; i + W / 4 <= npix; i += W / 4) {
    const V dv = ld(d + 4 * i), sv = ld(s + 4 * i);
    const V de = ev(dv), dO = od(dv);
    const V te = shr8(mul(de, add(ev(sv), one))), to = shr8(mul(dO, add(od(sv), one)));
    st(d + 4 * i, keep_x(dv, join(add(mul(de, kv), mul(te, mv)), add(mul(dO, kv), mul(to, mv)))));
  }
  if (i < npix) kernel_rows_scalar()->multiply(d + 4 * i, s + 4 * i, npix - i, k);
}

// Coverage c to the destination weight: 1 (the colour) for c <= 1, 256 (kept) for c >= 254,
// else c + 1.
VK_T inline V cover_weight(V c16) {
  const V one = set16(1);
  V k = add(c16, one);
  const V lowm = gt16(set16(2), c16), highm = gt16(c16, set16(253));
  k = vor(andnot(lowm, k), vand(lowm, one));
  return vor(andnot(highm, k), vand(highm, set16(256)));
}

VK_T void r_cover(uint8_t* d, const uint8_t* c, int npix, uint32_t colour) {
  const V cv = set32(bgr0(colour)), v257 = set16(257);
  const V ce = ev(cv), co = od(cv);
  int i = 0;
  for (; i + W / 4 <= npix; i += W / 4) {
    const V k = cover_weight(per_pixel16(c + i)), ik = sub(v257, k);
    const V dv = ld(d + 4 * i);
    st(d + 4 * i, keep_x(dv, join(add(mul(ev(dv), k), mul(ce, ik)), add(mul(od(dv), k), mul(co, ik)))));
  }
  if (i < npix) kernel_rows_scalar()->cover(d + 4 * i, c + i, npix - i, colour);
}

VK_T void r_fill_blend32(uint8_t* d, int npix, uint32_t colour, int k) {
  const V cv = set32(bgr0(colour)), kv = set16(k), ikv = set16(257 - k);
  const V ce = mul(ev(cv), ikv), co = mul(od(cv), ikv);
  int i = 0;
  for (; i + W / 4 <= npix; i += W / 4) {
    const V dv = ld(d + 4 * i);
    st(d + 4 * i, keep_x(dv, join(add(ce, mul(ev(dv), kv)), add(co, mul(od(dv), kv)))));
  }
  if (i < npix) kernel_rows_scalar()->fill_blend32(d + 4 * i, npix - i, colour, k);
}

VK_T void r_fill_blend8(uint8_t* d, int n, uint8_t c, int k) {
  const V kv = set16(k), cw = set16(c * (257 - k));
  int i = 0;
  for (; i + W <= n; i += W) {
    const V dv = ld(d + i);
    st(d + i, join(add(mul(ev(dv), kv), cw), add(mul(od(dv), kv), cw)));
  }
  if (i < n) kernel_rows_scalar()->fill_blend8(d + i, n - i, c, k);
}

const KernelRows rows = {r_blend,    r_alfa32, r_mul8,         r_revmul8,     r_add,
                         r_lighten,  r_multiply, r_cover,      r_fill_blend32, r_fill_blend8};

#endif
