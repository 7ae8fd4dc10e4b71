// BMP, PNG and JPEG readers: pixels, row orders, alfa pages and companions, interlacing,
// unsupported forms, truncated and damaged files.
#include <png.h>

#include "pic_fixture.h"

namespace {

using Readers = PicTest;

// w x h pixels of B, G, R (and A when alpha) from a formula.
std::string pattern(int w, int h, int n, uint32_t seed) {
  std::string s;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int i = 0; i < n; i++) s.push_back((char)(x * 37 + y * 11 + i * 71 + (int)seed));
  return s;
}

// Expects page pixels equal to B, G, R(, ignored) rows of n bytes per pixel.
void expect_pixels(const TPage* p, const std::string& src, int n) {
  ASSERT_NE(p, nullptr);
  for (int y = 0; y < p->height; y++)
    for (int x = 0; x < p->width; x++) {
      const uint8_t* s = (const uint8_t*)&src[((size_t)y * p->width + x) * n];
      ASSERT_EQ(px(p, x, y), (uint32_t)s[2] << 16 | s[1] << 8 | s[0]) << x << "," << y;
    }
}

TEST_F(Readers, BmpRowOrdersAndOddWidthsGiveTheSamePage) {
  for (int w : {1, 3, 5, 13}) {
    SCOPED_TRACE(w);
    const std::string src = pattern(w, 3, 3, 1);
    file("up.bmp", bmp_file({.w = w, .h = 3, .bits = 24, .pixels = src}));
    file("down.bmp", bmp_file({.w = w, .h = 3, .bits = 24, .top_down = true, .pixels = src}));
    TPage* a = bmp_load("up.bmp");
    TPage* b = bmp_load("down.bmp");
    expect_pixels(a, src, 3);
    expect_pixels(b, src, 3);
    EXPECT_EQ(a->depth, 24);
    EXPECT_EQ(a->keep, 0);
    TPage* c = bmp_load32("down.bmp");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->depth, 32);
    expect_pixels(c, src, 3);
    EXPECT_EQ(bmp_width("up.bmp"), w);
    EXPECT_EQ(bmp_height("up.bmp"), 3);
    picread_reset();
    page_free_all();
  }
}

TEST_F(Readers, Bmp32GivesInvertedAlfaAndDropsAnEmptyOne) {
  // A = 255 (shown) -> alfa 0; A = 0 (invisible) -> alfa 255.
  std::string src = bgr(1, 2, 3) + "\xff" + bgr(4, 5, 6) + std::string(1, '\0') + bgr(7, 8, 9) + "\x40";
  file("a.bmp", bmp_file({.w = 3, .h = 1, .bits = 32, .pixels = src}));
  TPage* full = bmp_load("a.bmp");
  expect_pixels(full, bgr(1, 2, 3) + bgr(4, 5, 6) + bgr(7, 8, 9), 3);
  EXPECT_EQ(bmp_exists("a_.bmp"), 1);
  TPage* alfa = bmp_load("a_.bmp");
  ASSERT_NE(alfa, nullptr);
  EXPECT_EQ(alfa->depth, 8);
  EXPECT_EQ(px(alfa, 0, 0), 0u);
  EXPECT_EQ(px(alfa, 1, 0), 255u);
  EXPECT_EQ(px(alfa, 2, 0), 255u - 0x40);
  EXPECT_EQ(bmp_width("a_.bmp"), 3);
  // Every A is 0: no alfa, and the companion does not exist.
  std::string flat = bgr(1, 2, 3) + std::string(1, '\0');
  file("b.bmp", bmp_file({.w = 1, .h = 1, .bits = 32, .pixels = flat}));
  EXPECT_EQ(bmp_exists("b_.bmp"), 0);
  EXPECT_EQ(bmp_load("b_.bmp"), nullptr);
  EXPECT_EQ(bmp_width("b_.bmp"), 0);
  EXPECT_EQ(bmp_exists("c_.bmp"), 0);
}

TEST_F(Readers, Bmp8KeepsItsPaletteWhereverTheHeaderPutsIt) {
  std::string pal;
  for (int i = 0; i < 4; i++) pal += std::string{(char)(10 + i), (char)(20 + i), (char)(30 + i), 0};
  const std::string idx = std::string("\x00\x01\x02\x03\x01", 5);
  for (uint32_t hs : {40u, 124u}) {
    SCOPED_TRACE(hs);
    file("p.bmp", bmp_file({.w = 5, .h = 1, .bits = 8, .pixels = idx, .palette = pal, .header_size = hs,
                            .colours_used = 4}));
    TPage* p = bmp_load("p.bmp");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->depth, 8);
    for (int x = 0; x < 5; x++) EXPECT_EQ(px(p, x, 0), (uint8_t)idx[(size_t)x]);
    EXPECT_EQ(p->palette[4 * 2 + 0], 12);
    EXPECT_EQ(p->palette[4 * 2 + 2], 32);
    EXPECT_EQ(p->palette[4 * 200], 0);  // beyond the table
    // Sizes of an 8-bit file are those of an alfa picture: 0 for the plain name.
    EXPECT_EQ(bmp_width("p.bmp"), 0);
    EXPECT_EQ(bmp_load32("p.bmp")->depth, 8);
    picread_reset();
  }
}

TEST_F(Readers, BmpTruncatedOrForeignFilesNeverReadOutside) {
  const std::string src = pattern(4, 4, 3, 9);
  const std::string whole = bmp_file({.w = 4, .h = 4, .bits = 24, .pixels = src});
  // Cut in the middle of the pixels: the rows read are kept, the others are zero.
  file("t.bmp", bmp_file({.w = 4, .h = 4, .bits = 24, .pixels = src, .truncate_to = 54 + 2 * 12 + 5}));
  TPage* t = bmp_load("t.bmp");
  ASSERT_NE(t, nullptr);
  for (int x = 0; x < 4; x++) {
    EXPECT_EQ(px(t, x, 0), 0u);
    EXPECT_EQ(px(t, x, 1), 0u);
    const uint8_t* s = (const uint8_t*)&src[(size_t)(3 * 4 + x) * 3];
    EXPECT_EQ(px(t, x, 3), (uint32_t)s[2] << 16 | s[1] << 8 | s[0]);
  }
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no BM", "XM" + whole.substr(2)},
      {"cut inside the header", whole.substr(0, 30)},
      {"4 bits", bmp_file({.w = 4, .h = 4, .bits = 24, .pixels = src}).replace(28, 1, "\x04")},
      {"compressed", std::string(whole).replace(30, 1, "\x01")},
      {"header of 12 bytes", std::string(whole).replace(14, 1, "\x0c")},
      {"header larger than the file", std::string(whole).replace(17, 1, "\x7f")},
      {"zero width", std::string(whole).replace(18, 1, "\x00", 1)},
      {"height INT_MIN", std::string(whole).replace(22, 4, "\x00\x00\x00\x80", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPage* f = nullptr;
    TPage* a = nullptr;
    EXPECT_EQ(bmp_decode((const uint8_t*)c.bytes.data(), c.bytes.size(), 0, &f, &a), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(a, nullptr);
  }
  // A huge colour count puts the pixels past the end: zero rows, no fault.
  std::string far = std::string(whole).replace(46, 4, "\xff\xff\xff\x7f", 4);
  TPage* f = nullptr;
  TPage* a = nullptr;
  ASSERT_EQ(bmp_decode((const uint8_t*)far.data(), far.size(), 0, &f, &a), 0);
  EXPECT_TRUE(all_zero(f));
}

TEST_F(Readers, PngTypesGiveColourAndAlfa) {
  // RGB with a transparent colour.
  const std::string rgb = "\x10\x20\x30\x01\x02\x03";
  file("rgb.png", png_file({.w = 2, .h = 1, .color_type = PNG_COLOR_TYPE_RGB, .pixels = rgb,
                            .trns = std::string("\x00\x01\x00\x02\x00\x03", 6)}));
  TPage* p = png_load("rgb.png");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->depth, 24);
  EXPECT_EQ(px(p, 0, 0), 0x102030u);
  TPage* a = png_load("rgb_.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(px(a, 0, 0), 0u);
  EXPECT_EQ(px(a, 1, 0), 255u);

  // RGBA: alfa 255 - A.
  file("rgba.png", png_file({.w = 1, .h = 1, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .pixels = "\x11\x22\x33\x40"}));
  EXPECT_EQ(px(png_load("rgba.png"), 0, 0), 0x112233u);
  EXPECT_EQ(png_exists("rgba_.png"), 1);
  EXPECT_EQ(px(png_load("rgba_.png"), 0, 0), 255u - 0x40);
  EXPECT_EQ(png_width("rgba.png"), 1);
  EXPECT_EQ(png_width("rgba_.png"), 1);

  // Palette with a transparency table shorter than the palette: later colours fully shown.
  file("pal.png", png_file({.w = 3, .h = 1, .color_type = PNG_COLOR_TYPE_PALETTE, .pixels = std::string("\x00\x01\x02", 3),
                            .palette = std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9), .trns = "\x10\x80"}));
  p = png_load("pal.png");
  EXPECT_EQ(px(p, 0, 0), 0xff0000u);
  EXPECT_EQ(px(p, 2, 0), 0x0000ffu);
  a = png_load("pal_.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(px(a, 0, 0), 255u - 0x10);
  EXPECT_EQ(px(a, 1, 0), 255u - 0x80);
  EXPECT_EQ(px(a, 2, 0), 0u);
  // Grey and palette pictures count as alfa pictures for the sizes: 0 for the plain name.
  EXPECT_EQ(png_width("pal.png"), 0);
  EXPECT_EQ(png_width("pal_.png"), 3);

  // Grey with a transparent grey, grey with alpha.
  file("g.png", png_file({.w = 2, .h = 1, .color_type = PNG_COLOR_TYPE_GRAY, .pixels = "\x05\x09",
                          .trns = std::string("\x00\x09", 2)}));
  p = png_load("g.png");
  EXPECT_EQ(px(p, 0, 0), 0x050505u);
  EXPECT_EQ(px(png_load("g_.png"), 1, 0), 255u);
  file("ga.png", png_file({.w = 1, .h = 1, .color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .pixels = "\x07\xff"}));
  EXPECT_EQ(px(png_load("ga.png"), 0, 0), 0x070707u);
  EXPECT_EQ(px(png_load("ga_.png"), 0, 0), 0u);
  // Without transparency there is no alfa page.
  file("plain.png", png_file({.w = 1, .h = 1, .color_type = PNG_COLOR_TYPE_RGB, .pixels = "abc"}));
  EXPECT_EQ(png_load("plain_.png"), nullptr);
  EXPECT_EQ(png_exists("plain_.png"), 0);
  EXPECT_EQ(png_load32("plain.png")->depth, 32);
}

TEST_F(Readers, PngAdam7DecodesLikeTheNonInterlacedFile) {
  struct T {
    int type, n;
  } types[] = {{PNG_COLOR_TYPE_RGB, 3}, {PNG_COLOR_TYPE_RGB_ALPHA, 4}, {PNG_COLOR_TYPE_PALETTE, 1},
               {PNG_COLOR_TYPE_GRAY, 1}, {PNG_COLOR_TYPE_GRAY_ALPHA, 2}};
  std::string pal;
  for (int i = 0; i < 256; i++) pal += std::string{(char)i, (char)(i * 3), (char)(255 - i)};
  for (const T& t : types) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{13, 11}}) {
      SCOPED_TRACE(testing::Message() << t.type << " " << w << "x" << h);
      const std::string src = pattern(w, h, t.n, 3);
      PngShape sp{.w = w, .h = h, .color_type = t.type, .pixels = src, .palette = pal};
      if (t.type == PNG_COLOR_TYPE_PALETTE) sp.trns = std::string(100, '\x33');
      file("n.png", png_file(sp));
      sp.adam7 = true;
      file("i.png", png_file(sp));
      TPage *nf, *na, *iF, *ia;
      std::vector<uint8_t> nb, ib;
      ASSERT_TRUE(pic_read_file("n.png", nb));
      ASSERT_TRUE(pic_read_file("i.png", ib));
      ASSERT_NE(nb, ib);
      ASSERT_EQ(png_decode(nb.data(), nb.size(), 0, &nf, &na), PNG_OK);
      ASSERT_EQ(png_decode(ib.data(), ib.size(), 0, &iF, &ia), PNG_OK);
      ASSERT_EQ(nf->stride * nf->height, iF->stride * iF->height);
      EXPECT_EQ(std::memcmp(nf->bits, iF->bits, (size_t)nf->stride * nf->height), 0);
      ASSERT_EQ(na != nullptr, ia != nullptr);
      if (na) {
        EXPECT_EQ(std::memcmp(na->bits, ia->bits, (size_t)na->stride * na->height), 0);
      }
      page_free_all();
    }
  }
}

TEST_F(Readers, PngUnsupportedFormsShowTheBoxOnce) {
  const std::string box = utf8_to_cp932("PNG エラー");
  struct Case {
    const char* what;
    PngShape shape;
    int code;
  } cases[] = {
      {"16 bits", {.w = 2, .h = 2, .color_type = PNG_COLOR_TYPE_RGB, .bit_depth = 16}, PNG_BAD_BIT_DEPTH},
      {"4 bits", {.w = 2, .h = 2, .color_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = 4, .palette = "abcdef"},
       PNG_BAD_BIT_DEPTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    picread_reset();
    const std::string bytes = png_file(c.shape);
    TPage *f = nullptr, *a = nullptr;
    EXPECT_EQ(png_decode((const uint8_t*)bytes.data(), bytes.size(), 0, &f, &a), c.code);
    EXPECT_EQ(f, nullptr);
    file("bad.png", bytes);
    const int before = host_message_box_count();
    EXPECT_EQ(png_load("bad.png"), nullptr);
    EXPECT_EQ(png_load("bad.png"), nullptr);
    EXPECT_EQ(host_message_box_count(), before + 1);
    EXPECT_EQ(std::string(host_message_box_last_text()), box);
    EXPECT_EQ(std::string(host_message_box_last_caption()), box);
    EXPECT_EQ(png_width("bad.png"), 0);
    EXPECT_EQ(png_width("bad.png"), 0);
    EXPECT_EQ(host_message_box_count(), before + 2);  // the header test once more, then cached
  }
  // Damaged data: a library error, no page, nothing left behind.
  std::string good = png_file({.w = 8, .h = 8, .color_type = PNG_COLOR_TYPE_RGB, .pixels = pattern(8, 8, 3, 1)});
  for (size_t cut : {size_t(0), size_t(7), size_t(30), good.size() - 20}) {
    TPage *f = nullptr, *a = nullptr;
    EXPECT_EQ(png_decode((const uint8_t*)good.data(), cut, 0, &f, &a), PNG_LIB_ERROR) << cut;
  }
  std::string flipped = good;
  flipped[40] ^= 0x55;
  TPage *f = nullptr, *a = nullptr;
  EXPECT_EQ(png_decode((const uint8_t*)flipped.data(), flipped.size(), 0, &f, &a), PNG_LIB_ERROR);
  EXPECT_EQ(page_count(), 0);
}

TEST_F(Readers, PicturesReadIntoReusedMemoryGiveTheSameBytes) {
  // Freed large pages hand their memory to the next pages of their size, so a reader that left
  // any byte unwritten (row padding, rows beyond a short file, X bytes) would show what an
  // earlier picture held there. Each load is made once in fresh memory and once after pages of
  // the sizes it uses were filled with a marker and freed; every byte, padding too, must agree.
  const int w = 401, h = 330;  // odd widths: padded 8- and 24-bit rows
  const std::string bgr = pattern(w, h, 3, 9);
  std::string rgb = bgr;
  for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  std::string pal;
  for (int i = 0; i < 256; i++) pal += std::string{(char)i, (char)(i * 5), (char)(255 - i)};
  const std::string idx = pattern(w, h, 1, 4);
  file("rgb.png", png_file({.w = w, .h = h, .color_type = PNG_COLOR_TYPE_RGB, .pixels = rgb}));
  file("pal.png", png_file({.w = w, .h = h, .color_type = PNG_COLOR_TYPE_PALETTE, .adam7 = true, .pixels = idx,
                            .palette = pal, .trns = std::string(60, '\x40')}));
  file("short.bmp", bmp_file({.w = w, .h = h, .bits = 24, .pixels = bgr, .truncate_to = 200000}));
  file("a32.bmp", bmp_file({.w = w, .h = h, .bits = 32, .pixels = pattern(w, h, 4, 2)}));
  file("p.jpg", jpeg_file(w, h, rgb));
  file("p.rct", rct_file("TC00", w, h, rct_pack(bgr, w, h)));
  file("p.rc8", rc8_file(w, h, pal, rc8_pack(idx, w, h)));
  struct Case {
    const char* name;
    TPage* (*load)(const char*);
  };
  const Case cases[] = {
      {"rgb.png", png_load},    {"rgb.png", png_load32},   {"pal.png", png_load},  {"pal_.png", png_load},
      {"short.bmp", bmp_load},  {"short.bmp", bmp_load32}, {"a32.bmp", bmp_load},  {"a32_.bmp", bmp_load},
      {"p.jpg", jpeg_load},     {"p.jpg", jpeg_load32},    {"p.rct", image_load},  {"p.rc8", image_load},
  };
  auto bytes = [](const TPage* p) {
    return p ? std::string((const char*)p->bits, (size_t)p->stride * p->height) : std::string("none");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.load == png_load32 || c.load == bmp_load32 || c.load == jpeg_load32 ? " 32" : ""));
    picread_reset();
    page_free_all();  // fresh memory: no spare blocks
    const std::string fresh = bytes(c.load(c.name));
    ASSERT_NE(fresh, "none");
    picread_reset();
    page_free_all();
    for (int depth : {8, 24, 32, 8, 24, 32}) {
      TPage* junk = page_alloc(w, h, depth, 0);
      ASSERT_NE(junk, nullptr);
      std::memset(junk->bits, 0x5A, (size_t)junk->stride * h);
      page_free(junk, 1);
    }
    EXPECT_TRUE(bytes(c.load(c.name)) == fresh);
  }
}

TEST_F(Readers, JpegSwapsRedAndBlue) {
  const int w = 16, h = 8;
  std::string rgb;
  for (int i = 0; i < w * h; i++) rgb += std::string{(char)200, (char)100, (char)30};
  file("c.jpg", jpeg_file(w, h, rgb));
  EXPECT_EQ(jpeg_width("c.jpg"), w);
  EXPECT_EQ(jpeg_height("c.jpg"), h);
  TPage* p = jpeg_load("c.jpg");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->depth, 24);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* q = page_row(p, y) + 3 * x;
      ASSERT_NEAR(q[0], 30, 3);  // B
      ASSERT_NEAR(q[1], 100, 3);
      ASSERT_NEAR(q[2], 200, 3);  // R
    }
  // A grey file becomes three equal components.
  file("g.jpg", jpeg_file(8, 8, std::string(64, '\x80'), true));
  TPage* g = jpeg_load32("g.jpg");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->depth, 32);
  const uint8_t* q = page_row(g, 3) + 12;
  EXPECT_EQ(q[0], q[1]);
  EXPECT_EQ(q[1], q[2]);
  EXPECT_NEAR(q[0], 0x80, 2);
}

TEST_F(Readers, JpegDamageGivesNoPageAndSizeZero) {
  const std::string good = jpeg_file(16, 16, pattern(16, 16, 3, 5));
  file("bad.jpg", "not a jpeg at all");
  const int boxes = host_message_box_count();
  EXPECT_EQ(jpeg_load("bad.jpg"), nullptr);
  EXPECT_EQ(jpeg_width("bad.jpg"), 0);
  EXPECT_EQ(host_message_box_count(), boxes);  // no message
  for (size_t cut : {size_t(0), size_t(2), size_t(100)}) {
    EXPECT_EQ(jpeg_decode((const uint8_t*)good.data(), cut), nullptr) << cut;
    int32_t w = 1, h = 1;
    EXPECT_EQ(jpeg_decode_header((const uint8_t*)good.data(), cut, &w, &h), -1);
    EXPECT_EQ(w, 0);
  }
  EXPECT_EQ(page_count(), 0);
  // Cut inside the scan data: the library completes the picture with grey, still a page.
  TPage* p = jpeg_decode((const uint8_t*)good.data(), good.size() - 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 16);
}

}  // namespace
