// Fonts through the real renderer: the Windows faces served by the IPA faces, sizes in the
// engine's terms, bilevel glyphs and the vertical forms.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/font.h"
#include "support/tree_builder.h"

namespace {

HostFontRequest request(const char* utf8_face, int height, int width, int escapement = 0,
                        int pitch = 0) {
  HostFontRequest r{};
  std::string face = utf8_to_cp932(utf8_face);
  std::strncpy(r.face, face.c_str(), sizeof r.face - 1);
  r.height = height;
  r.width = width;
  r.escapement = escapement;
  r.pitch_family = pitch;
  return r;
}

struct Glyph {
  int w, h;
  std::vector<uint8_t> px;
  int ink() const {
    int n = 0;
    for (uint8_t b : px) n += b == 0;
    return n;
  }
};

Glyph draw(HostFont* f, const std::string& ch, int w, int h, int x, int y) {
  Glyph g{w, h, std::vector<uint8_t>(size_t(w) * h, 255)};
  host_font_draw(f, ch.data(), int(ch.size()), x, y, g.px.data(), w, w, h);
  return g;
}

TEST(HostFont, WindowsFacesAreServedByIpaFaces) {
  struct Case {
    const char* face;
    int pitch;
    const char* family;
  } const cases[] = {
      {"ＭＳ ゴシック", 0, "IPAGothic"},   {"MS Gothic", 0, "IPAGothic"},
      {"ＭＳ 明朝", 0, "IPAMincho"},       {"MS Mincho", 0, "IPAMincho"},
      {"ＭＳ Ｐゴシック", 0, "IPAPGothic"}, {"MS PGothic", 0, "IPAPGothic"},
      {"ＭＳ Ｐ明朝", 0, "IPAPMincho"},     {"@ＭＳ ゴシック", 0, "IPAGothic"},
      {"IPA明朝", 0, "IPAMincho"},         {"No Such Face", 1, "IPAGothic"},
      {"No Such Face", 2, "IPAPGothic"},
  };
  for (const Case& c : cases) {
    HostFont* f = host_font_create(request(c.face, 20, 10, 0, c.pitch));
    ASSERT_NE(f, nullptr) << c.face;
    EXPECT_STREQ(host_font_family(f), c.family) << c.face;
    host_font_free(f);
  }
}

TEST(HostFont, WidthScalesToHalfWidthAdvance) {
  // Scale 4 of size 20, width 10: full-width characters advance by the cell, ASCII by the width.
  HostFont* f = host_font_create(request("ＭＳ ゴシック", 80, 40));
  ASSERT_NE(f, nullptr);
  std::string a = utf8_to_cp932("あ");
  EXPECT_EQ(host_font_extent(f, a.data(), 2), 80);
  EXPECT_EQ(host_font_extent(f, "a", 1), 40);
  host_font_free(f);
  // Scale 1, and a wide request stretches only x.
  f = host_font_create(request("ＭＳ ゴシック", 20, 10));
  EXPECT_EQ(host_font_extent(f, a.data(), 2), 20);
  EXPECT_EQ(host_font_extent(f, "a", 1), 10);
  host_font_free(f);
  f = host_font_create(request("ＭＳ ゴシック", 20, 20));
  EXPECT_EQ(host_font_extent(f, "a", 1), 20);
  host_font_free(f);
}

TEST(HostFont, GlyphIsBilevelCentredAndHangsFromTop) {
  HostFont* f = host_font_create(request("ＭＳ ゴシック", 40, 20));
  Glyph g = draw(f, utf8_to_cp932("国"), 80, 50, 40, 2);
  int minx = 99, maxx = -1, miny = 99, maxy = -1;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      uint8_t b = g.px[size_t(y) * g.w + x];
      ASSERT_TRUE(b == 0 || b == 255);
      if (b == 0) minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y),
                  maxy = std::max(maxy, y);
    }
  EXPECT_GT(g.ink(), 50);
  EXPECT_GE(minx, 20);  // inside the 40-pixel advance centred on 40
  EXPECT_LT(maxx, 60);
  EXPECT_GE(miny, 2);
  EXPECT_LT(maxy, 42);
  EXPECT_LT(std::abs((minx + maxx) / 2 - 40), 3);
  host_font_free(f);
}

TEST(HostFont, VerticalFormsStandUprightAndHalfWidthLiesOnItsSide) {
  HostFont* h = host_font_create(request("ＭＳ ゴシック", 40, 20));
  HostFont* v = host_font_create(request("@ＭＳ ゴシック", 40, 20, -900));
  std::string bar = utf8_to_cp932("ー");
  // The horizontal long-vowel mark is wider than tall; its vertical form taller than wide.
  auto span = [](const Glyph& g, bool along_x) {
    int lo = 1 << 20, hi = -1;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if (g.px[size_t(y) * g.w + x] == 0) {
          int k = along_x ? x : y;
          lo = std::min(lo, k), hi = std::max(hi, k);
        }
    return hi - lo + 1;
  };
  Glyph gh = draw(h, bar, 60, 60, 30, 10);
  Glyph gv = draw(v, bar, 60, 60, 50, 30);
  EXPECT_GT(span(gh, true), 2 * span(gh, false));
  EXPECT_GT(span(gv, false), 2 * span(gv, true));
  // "l" on its side: wide, not tall, and left of the column's right edge.
  Glyph gl = draw(v, "l", 60, 60, 50, 30);
  EXPECT_GT(span(gl, true), 2 * span(gl, false));
  for (int y = 0; y < gl.h; ++y)
    for (int x = 50; x < gl.w; ++x) EXPECT_EQ(gl.px[size_t(y) * gl.w + x], 255);
  host_font_free(h);
  host_font_free(v);
}

TEST(HostFont, NegativeHeightIsTheEm) {
  // A full-width character of the fixed face is one em wide; the cell is taller than the em.
  HostFont* em = host_font_create(request("ＭＳ ゴシック", -40, 0));
  HostFont* cell = host_font_create(request("ＭＳ ゴシック", 40, 0));
  std::string a = utf8_to_cp932("あ");
  EXPECT_EQ(host_font_extent(em, a.data(), 2), 40);
  EXPECT_LT(host_font_extent(cell, a.data(), 2), 40);
  host_font_free(em);
  host_font_free(cell);
}

TEST(HostFont, AddedFileMustHoldAFace) {
  EXPECT_FALSE(host_font_add_file("/nonexistent/font.ttf"));
  // A FIFO in place of a font file is refused, not waited on.
  TempDir tmp{"velmar-font"};
  std::string fifo = tmp.path() + "/font.ttf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(host_font_add_file(fifo.c_str()));
  EXPECT_TRUE(host_font_add_file("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"));
}

}  // namespace
