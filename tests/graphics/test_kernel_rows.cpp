// Every vector row loop against the scalar one, exhaustively over the byte values that meet in
// one channel: (source, destination) pairs for every level, alfa or coverage value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/kernel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// All 65536 (source, destination) byte pairs: byte j holds src = j & 255, dst = j >> 8.
void pairs(Bytes& s, Bytes& d) {
  s.resize(65536);
  d.resize(65536);
  for (int j = 0; j < 65536; j++) {
    s[j] = (uint8_t)(j & 255);
    d[j] = (uint8_t)(j >> 8);
  }
}

size_t first_difference(const Bytes& a, const Bytes& b) {
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) return i;
  return a.size();
}

class Rows : public ::testing::TestWithParam<KernelImpl> {
 protected:
  void SetUp() override {
    vec = GetParam() == KernelImpl::sse2   ? kernel_rows_sse2()
          : GetParam() == KernelImpl::avx2 ? kernel_rows_avx2()
                                           : kernel_rows_avx512();
    if (!vec) GTEST_SKIP() << "processor lacks this instruction set";
    ref = kernel_rows_scalar();
  }
  const KernelRows* vec = nullptr;
  const KernelRows* ref = nullptr;

  // Runs op on copies of d with both tables and compares the results.
  template <class Op>
  void same(const Bytes& d, Op op, const std::string& what) {
    Bytes a = d, b = d;
    op(ref, a);
    op(vec, b);
    const size_t i = first_difference(a, b);
    ASSERT_EQ(i, a.size()) << what << ": byte " << i << " scalar " << int(a[i]) << " vector "
                           << int(b[i]) << " (was " << int(d[i]) << ")";
  }
};

TEST_P(Rows, BlendAddLightenOverEveryLevel) {
  Bytes s, d;
  pairs(s, d);
  const int n = (int)d.size();
  for (int l = 0; l < 256; l++) {
    same(d, [&](const KernelRows* k, Bytes& x) { k->blend(x.data(), s.data(), n, l); }, "blend " + std::to_string(l));
    same(d, [&](const KernelRows* k, Bytes& x) { k->add(x.data(), s.data(), n, l); }, "add " + std::to_string(l));
    same(d, [&](const KernelRows* k, Bytes& x) { k->lighten(x.data(), s.data(), n, l); }, "lighten " + std::to_string(l));
  }
  // The ends of the ranges the rectangle kernels pass.
  same(d, [&](const KernelRows* k, Bytes& x) { k->add(x.data(), s.data(), n, 256); }, "add 256");
  same(d, [&](const KernelRows* k, Bytes& x) { k->lighten(x.data(), s.data(), n, 256); }, "lighten 256");
}

TEST_P(Rows, EightBitMultiplications) {
  Bytes s, d;
  pairs(s, d);
  const int n = (int)d.size();
  same(d, [&](const KernelRows* k, Bytes& x) { k->mul8(x.data(), s.data(), n); }, "mul8");
  same(d, [&](const KernelRows* k, Bytes& x) { k->revmul8(x.data(), s.data(), n); }, "revmul8");
}

TEST_P(Rows, MultiplyOverEveryWeightLeavesX) {
  Bytes s, d;
  pairs(s, d);
  const int npix = (int)d.size() / 4;
  for (int k = 1; k <= 256; k++)
    same(d, [&](const KernelRows* t, Bytes& x) { t->multiply(x.data(), s.data(), npix, k); }, "multiply " + std::to_string(k));
  Bytes x = d;
  vec->multiply(x.data(), s.data(), npix, 1);
  for (int p = 0; p < npix; p++) ASSERT_EQ(x[4 * p + 3], d[4 * p + 3]);
}

TEST_P(Rows, AlfaCopyOverEverySourceDestinationAlfaTriple) {
  // 16384 pixels hold all byte pairs; one run per alfa value.
  Bytes s, d;
  pairs(s, d);
  const int npix = (int)d.size() / 4;
  Bytes a(npix);
  for (int l : {0, 1, 2, 100, 127, 253, 254}) {
    for (int v = 0; v < 256; v++) {
      std::fill(a.begin(), a.end(), (uint8_t)v);
      same(d, [&](const KernelRows* k, Bytes& x) { k->alfa32(x.data(), s.data(), a.data(), npix, l); },
           "alfa level " + std::to_string(l) + " v " + std::to_string(v));
    }
  }
  // Every (alfa, level) pair, each with a spread of pixels.
  for (int p = 0; p < npix; p++) a[p] = (uint8_t)(p * 7);
  for (int l = 0; l < 255; l++)
    same(d, [&](const KernelRows* k, Bytes& x) { k->alfa32(x.data(), s.data(), a.data(), npix, l); },
         "alfa level " + std::to_string(l));
}

TEST_P(Rows, AlfaCopyFromEveryStartOverEveryShortLength) {
  // Rows starting at each 4-byte offset within 64 bytes (the copies are 16-byte aligned at
  // least), of every length up to three vectors, between guard bytes that must stay as they were.
  const int guard = 64, most = 48;
  Bytes s(4 * most), a(most), d(2 * guard + 4 * most);
  for (int i = 0; i < (int)s.size(); i++) s[i] = (uint8_t)(i * 37 + 11);
  for (int i = 0; i < most; i++) a[i] = (uint8_t)(i * 53 + (i % 3 == 0 ? 0 : 1) * 200);
  for (int i = 0; i < (int)d.size(); i++) d[i] = (uint8_t)(i * 101 + 7);
  for (int off = 0; off < 16; off++)
    for (int n = 0; n <= most; n++)
      for (int l : {0, 77}) {
        same(d, [&](const KernelRows* k, Bytes& x) {
          k->alfa32(x.data() + guard + 4 * off, s.data(), a.data(), n, l);
        }, "alfa start " + std::to_string(off) + " length " + std::to_string(n) + " level " + std::to_string(l));
      }
}

TEST_P(Rows, ColourThroughEveryCoverageAndChannelValue) {
  // Pixel p: coverage p & 255, destination channels from p >> 8; one run per colour value.
  const int npix = 65536;
  Bytes d(4 * npix), c(npix);
  for (int p = 0; p < npix; p++) {
    const int hi = p >> 8;
    c[p] = (uint8_t)p;
    d[4 * p + 0] = (uint8_t)hi;
    d[4 * p + 1] = (uint8_t)(255 - hi);
    d[4 * p + 2] = (uint8_t)(hi ^ 0x5A);
    d[4 * p + 3] = (uint8_t)(p * 13);
  }
  for (uint32_t v = 0; v < 256; v++) {
    const uint32_t colour = v | (255 - v) << 8 | (v ^ 0xA5) << 16 | 0x7F000000u;
    same(d, [&](const KernelRows* k, Bytes& x) { k->cover(x.data(), c.data(), npix, colour); },
         "cover colour " + std::to_string(colour));
  }
}

TEST_P(Rows, BlendedFillsOverEveryWeightColourAndPixel) {
  Bytes d8(256), d32(4 * 256);
  for (int i = 0; i < 256; i++) {
    d8[i] = (uint8_t)i;
    for (int c = 0; c < 4; c++) d32[4 * i + c] = (uint8_t)(i + 64 * c);
  }
  for (int k = 1; k <= 256; k++)
    for (int v = 0; v < 256; v++) {
      same(d8, [&](const KernelRows* t, Bytes& x) { t->fill_blend8(x.data(), 256, (uint8_t)v, k); },
           "fill8 k " + std::to_string(k) + " c " + std::to_string(v));
      const uint32_t colour = (uint32_t)v | (uint32_t)(v ^ 0xFF) << 8 | (uint32_t)(v * 3 & 255) << 16;
      same(d32, [&](const KernelRows* t, Bytes& x) { t->fill_blend32(x.data(), 256, colour, k); },
           "fill32 k " + std::to_string(k) + " c " + std::to_string(v));
    }
}

std::string impl_name(const ::testing::TestParamInfo<KernelImpl>& i) {
  return i.param == KernelImpl::sse2 ? "sse2" : i.param == KernelImpl::avx2 ? "avx2" : "avx512";
}
INSTANTIATE_TEST_SUITE_P(Simd, Rows, ::testing::Values(KernelImpl::sse2, KernelImpl::avx2, KernelImpl::avx512),
                         impl_name);

}  // namespace
