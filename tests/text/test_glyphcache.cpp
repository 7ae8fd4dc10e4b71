// The glyph cache: file names, store and fetch, loading and writing back, damaged files, the
// rasteriser's use of the cache and the start-up builders.
#include "text/text_fixture.h"

#include <fstream>

namespace {

using GlyphCacheTest = TextTest;

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
void put32(std::vector<uint8_t>& d, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t get32(const std::vector<uint8_t>& d, size_t at) {
  return int32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24);
}

TEST_F(GlyphCacheTest, FileNamesKeepTheFaceInsideTheFolder) {
  struct Case {
    std::string face;
    const char* config;
    std::string name;
  } const cases[] = {
      {"A", "", "fc_A_040x080.fcd"},
      {"A", "FONTCACHESMART 1\n", "fca_A_040x080.fcd"},
      {"..\\..\\x", "", "fc_____x_040x080.fcd"},
      {"a/b..c.d", "", "fc_a_b_c.d_040x080.fcd"},
      {sj("表示"), "", "fc_" + sj("表示") + "_040x080.fcd"},  // 0x5C trail byte kept
  };
  for (const Case& c : cases) {
    configure(c.config);
    EXPECT_EQ(fontcache_file_name(c.face.c_str(), 40, 80), c.name) << c.face;
  }
}

TEST_F(GlyphCacheTest, StoreFetchAndGrowth) {
  fontcache_load("A", 20, 10);
  EXPECT_EQ(fontcache_used(), 4);
  EXPECT_EQ(fontcache_capacity(), kFcdGrowStep);
  uint8_t glyph[20][12];
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 12; ++c) glyph[r][c] = uint8_t(r * 12 + c);
  ASSERT_TRUE(fontcache_store_h('a', 9, &glyph[0][0], 12));
  EXPECT_EQ(fontcache_offset('a'), 4);
  EXPECT_EQ(fontcache_advance('a'), 9);
  EXPECT_EQ(fontcache_used(), 4 + 9 * 20);
  EXPECT_TRUE(fontcache_dirty());
  uint8_t out[20][16] = {};
  EXPECT_EQ(fontcache_fetch_h('a', &out[0][0], 16), 20);
  for (int r = 0; r < 20; ++r) {
    EXPECT_EQ(0, std::memcmp(out[r], glyph[r], 9));
    EXPECT_EQ(out[r][9], 0);
  }
  // Vertical layout: a rows of h bytes.
  uint8_t vert[12][20];
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 20; ++c) vert[r][c] = uint8_t(r + c);
  ASSERT_TRUE(fontcache_store_v(0x82A0, 12, &vert[0][0], 20));
  uint8_t vout[12][24] = {};
  EXPECT_EQ(fontcache_fetch_v(0x82A0, &vout[0][0], 24), 12);
  EXPECT_EQ(vout[11][19], 30);
  EXPECT_EQ(fontcache_fetch_h('b', &out[0][0], 16), 0);
  EXPECT_FALSE(fontcache_store_h('b', 256, &glyph[0][0], 12));  // the table holds 1 byte
  EXPECT_FALSE(fontcache_store_h('b', 0, &glyph[0][0], 12));
  // One glyph may need several steps of growth.
  fontcache_load("B", 3000, 10);
  std::vector<uint8_t> big(255u * 3000, 7);
  ASSERT_TRUE(fontcache_store_h('x', 255, big.data(), 255));
  EXPECT_GT(fontcache_capacity(), 255 * 4 * 3000);
  EXPECT_EQ(fontcache_capacity() % kFcdGrowStep, 0);
}

TEST_F(GlyphCacheTest, WrittenBackFromTheSaveFolderNotOverAShippedFile) {
  uint8_t glyph[20 * 9];
  for (size_t i = 0; i < sizeof glyph; ++i) glyph[i] = uint8_t(i);
  // Started empty: written back on save, field by field.
  fontcache_load("A", 20, 10);
  fontcache_store_h('a', 9, glyph, 9);
  fontcache_save();
  EXPECT_STREQ(fontcache_face(), "");
  const std::string saved = root + "/savedata/fc_A_040x080.fcd";
  std::vector<uint8_t> img = read_all(saved);
  ASSERT_EQ(img.size(), kFcdHeaderSize + 4 + sizeof glyph);
  EXPECT_STREQ(reinterpret_cast<const char*>(img.data()), "A");
  EXPECT_EQ(get32(img, 260), 40);
  EXPECT_EQ(get32(img, 264), 80);
  EXPECT_EQ(img[268 + 'a'], 9);
  EXPECT_EQ(get32(img, 65804 + 4 * 'a'), 4);
  EXPECT_EQ(get32(img, 327952), int32_t(4 + sizeof glyph));
  EXPECT_EQ(img[kFcdHeaderSize + 4 + 5], 5);
  // Loaded again from the save folder: the glyph is there; a second load reads nothing.
  fontcache_load("A", 20, 10);
  EXPECT_EQ(fontcache_advance('a'), 9);
  EXPECT_FALSE(fontcache_dirty());
  fontcache_store_h('b', 9, glyph, 9);
  std::filesystem::remove(saved);
  fontcache_load("A", 20, 10);
  EXPECT_EQ(fontcache_advance('b'), 9);
  EXPECT_TRUE(fontcache_dirty());
  // Unchanged caches are not written.
  fontcache_save();
  ASSERT_TRUE(std::filesystem::exists(saved));
  fontcache_load("A", 20, 10);
  fontcache_save();
  // Shipped: the same name as a resource is read, grows, and is never written back.
  std::filesystem::rename(saved, res + "/fc_A_040x080.fcd");
  fs_clear_all();
  fs_set_base_folder(res.c_str());
  fontcache_load("A", 20, 10);
  EXPECT_EQ(fontcache_advance('b'), 9);
  fontcache_store_h('c', 9, glyph, 9);
  fontcache_save();
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_EQ(fontcache_file_exists("A", 20, 10), 1);
  EXPECT_EQ(fontcache_file_exists("A", 21, 10), 0);
  EXPECT_EQ(fontcache_file_exists("", 20, 10), -1);
  // "LOADSAVEDISABLE": nothing written.
  configure("LOADSAVEDISABLE 1\n");
  fontcache_load("Z", 20, 10);
  fontcache_store_h('a', 9, glyph, 9);
  fontcache_save();
  EXPECT_FALSE(std::filesystem::exists(root + "/savedata/fc_Z_040x080.fcd"));
}

TEST_F(GlyphCacheTest, DamagedFilesGiveAnEmptyCache) {
  uint8_t glyph[20 * 9] = {};
  fontcache_load("A", 20, 10);
  fontcache_store_h('a', 9, glyph, 9);
  fontcache_store_h('b', 9, glyph, 9);
  fontcache_save();
  const std::string path = root + "/savedata/fc_A_040x080.fcd";
  const std::vector<uint8_t> good = read_all(path);
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  } const cases[] = {
      {"short header", [](std::vector<uint8_t>& d) { d.resize(1000); }},
      {"short data", [](std::vector<uint8_t>& d) { d.pop_back(); }},
      {"other face", [](std::vector<uint8_t>& d) { d[0] = 'B'; }},
      {"face without end", [](std::vector<uint8_t>& d) { std::fill(d.begin(), d.begin() + 260, 'A'); }},
      {"other width", [](std::vector<uint8_t>& d) { put32(d, 260, 44); }},
      {"other height", [](std::vector<uint8_t>& d) { put32(d, 264, 84); }},
      {"used below 4", [](std::vector<uint8_t>& d) { put32(d, 327952, 3); }},
      {"used negative", [](std::vector<uint8_t>& d) { put32(d, 327952, -100); }},
      {"used past the file", [](std::vector<uint8_t>& d) { put32(d, 327952, 1 << 30); }},
      {"offset below 4", [](std::vector<uint8_t>& d) { put32(d, 65804 + 4 * 'a', 2); }},
      {"offset negative", [](std::vector<uint8_t>& d) { put32(d, 65804 + 4 * 'a', -8); }},
      {"glyph past used", [](std::vector<uint8_t>& d) { put32(d, 65804 + 4 * 'b', 4 + 9 * 20 + 1); }},
      {"advance past used", [](std::vector<uint8_t>& d) { d[268 + 'b'] = 10; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    ASSERT_EQ(hostfs_write_atomic(path.c_str(), bad.data(), bad.size()), 0);
    fontcache_load("A", 20, 10);
    EXPECT_EQ(fontcache_used(), 4) << c.what;
    EXPECT_EQ(fontcache_advance('a'), 0) << c.what;
    EXPECT_STREQ(fontcache_face(), "A") << c.what;  // empty, for the face asked for
    fontcache_drop();
  }
  // The good file still loads (and a glyph nobody stored has advance 0 with offset 0).
  ASSERT_EQ(hostfs_write_atomic(path.c_str(), good.data(), good.size()), 0);
  fontcache_load("A", 20, 10);
  EXPECT_EQ(fontcache_advance('b'), 9);
}

TEST_F(GlyphCacheTest, RasteriserStoresAtScale4AndCopiesCachedGlyphs) {
  fontcache_load(sj("ＭＳ ゴシック").c_str(), 20, 10);
  callv("fontout_font", {sj("ＭＳ ゴシック")});
  TFontState* s = current_thread->font_stack;
  EXPECT_EQ(s->cache_match, 1);
  callv("fontout_locate", {screen->handle, 10, 10});
  callv("fontout", {"ab"});
  EXPECT_EQ(fontcache_advance('a'), 9);
  EXPECT_EQ(fontcache_advance('b'), 9);
  const int32_t used = fontcache_used();
  // From the cache: the same pixels, no new glyphs, the same advance even when the font's
  // extents change.
  const uint32_t before = pix(screen, 12, 10);
  host_font_double_on(HostFontDouble{80, 80});
  callv("fontout_locate", {screen->handle, 10, 100});
  callv("fontout", {"ab"});
  EXPECT_EQ(s->x, 10 + 18);
  EXPECT_EQ(fontcache_used(), used);
  EXPECT_EQ(pix(screen, 12, 100), before);
  // Mode 2 while skipping renders at scale 1: nothing is stored.
  font_antialias_set(2);
  skip_permit_set(true);
  skip_set_mode(4);
  ASSERT_TRUE(skip_active());
  callv("fontout", {"c"});
  EXPECT_EQ(fontcache_advance('c'), 0);
  EXPECT_EQ(fontcache_used(), used);
  skip_set_mode(0);
}

TEST_F(GlyphCacheTest, ACacheLoadedAfterTheFontWasSetIsLeftUnused) {
  fontcache_load("F", 20, 10);
  callv("fontout_font", {"F"});
  EXPECT_EQ(current_thread->font_stack->cache_match, 1);
  // A taller cache of the same face replaces it: the state still says it matches, but the
  // cells differ, so the cache is neither read nor filled.
  fontcache_load("F", 40, 10);
  uint8_t tall[40 * 9] = {};
  fontcache_store_h('a', 9, tall, 9);
  callv("fontout_locate", {screen->handle, 0, 0});
  callv("fontout", {"ab"});
  EXPECT_EQ(fontcache_advance('b'), 0);
  EXPECT_EQ(current_thread->font_stack->x, 18);
}

TEST_F(GlyphCacheTest, VerticalGlyphsAreStoredAndFetchedAlongTheColumn) {
  configure("TATEGAKI 1\n");
  fontcache_load("F", 20, 10);
  EXPECT_STREQ(fontcache_face(), "@F");
  TFontState s = state(100, 0);
  font_state_set_face(&s, "F");
  font_state_match_cache(&s);
  ASSERT_EQ(s.cache_match, 1);
  const std::string text = sj("あ");
  TRect r;
  text_draw(&s, screen, text.c_str(), &r, true);
  const uint32_t code = uint8_t(text[1]) << 8 | uint8_t(text[0]);
  EXPECT_EQ(fontcache_advance(code), 20);
  uint8_t out[20][20];
  EXPECT_EQ(fontcache_fetch_v(code, &out[0][0], 20), 20);
  const uint32_t drawn = pix(screen, 90, 10);
  TRect all{0, 0, 640, 480};
  grp_fill_rect(screen, &all, 0);
  host_font_double_on(HostFontDouble{0, 0});  // would draw nothing now
  text_draw(&s, screen, text.c_str(), &r, true);
  EXPECT_EQ(pix(screen, 90, 10), drawn);
  EXPECT_NE(drawn, 0u);
}

TEST_F(GlyphCacheTest, BuildersWriteTheConfiguredCachesOnce) {
  configure("FC_NAME A\nFC_HEIGHT 20\nFC_WIDTH 10\nFC_NAME2 B\nFC_HEIGHT2 24\nFC_WIDTH2 12\nTATEGAKI 1\n");
  std::filesystem::remove_all(root + "/savedata");
  glyph_cache_build();
  const std::vector<uint8_t> a = read_all(root + "/savedata/fc_@A_040x080.fcd");
  const std::vector<uint8_t> b = read_all(root + "/savedata/fc_@B_048x096.fcd");
  // Every character of the set at ceil(2 x width x 4 / 4) = 2 x width, vertical layout.
  ASSERT_EQ(a.size(), kFcdHeaderSize + 4 + 2222u * 20 * 20);
  ASSERT_EQ(b.size(), kFcdHeaderSize + 4 + 2222u * 24 * 24);
  EXPECT_EQ(a[268 + 0x4081], 20);  // "　" (0x81 0x40)
  EXPECT_STREQ(fontcache_face(), "");  // the builders load nothing
  // Loaded through the save folder; a second start builds nothing.
  fontcache_load("A", 20, 10);
  EXPECT_EQ(fontcache_advance(0x4081), 20);
  const auto t = std::filesystem::last_write_time(root + "/savedata/fc_@A_040x080.fcd");
  fontcache_drop();
  std::filesystem::remove(root + "/savedata/fc_@B_048x096.fcd");
  glyph_cache_build();
  EXPECT_EQ(std::filesystem::last_write_time(root + "/savedata/fc_@A_040x080.fcd"), t);
  EXPECT_TRUE(std::filesystem::exists(root + "/savedata/fc_@B_048x096.fcd"));
  // Nothing without a name, a height or a width.
  configure("FC_NAME C\nFC_HEIGHT 20\n");
  glyph_cache_build();
  EXPECT_FALSE(std::filesystem::exists(root + "/savedata/fc_C_000x080.fcd"));
}

}  // namespace
