// Text: a cached 40-character line at size 24 beside the colour fill of the same rectangle
// through a coverage page; one glyph rendered at scale 4 without the cache beside FreeType's own
// bilevel FT_Load_Char at that size; loading a glyph cache of the builders' 2,222 characters
// beside an fread of the same file. Each prints the reference's time and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/kernel.h"
#include "graphics/page.h"
#include "host/cp932.h"
#include "host/font.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "support/bench_memcpy.h"
#include "text/font.h"
#include "text/glyphcache.h"

namespace {

const std::string kFace = utf8_to_cp932("ＭＳ ゴシック");
// 20 double-byte and 20 single-byte characters: 20 x 24 + 20 x 11 = 700 pixels.
const std::string kLine = utf8_to_cp932("吾輩は猫である。名前はまだ無い。どこで生") + "Velmar runs its text";

TFontState state24(TPage* page) {
  TFontState s = font_state_new();
  std::memcpy(s.face, kFace.c_str(), kFace.size() + 1);
  s.size = 24;
  s.width = 12;
  s.page = page->handle;
  s.x = 8;
  s.y = 8;
  return s;
}

void BM_CachedLine(benchmark::State& st) {
  cfg_client_size_set(1280, 720);
  TPage* screen = page_new32(1280, 720, 0);
  fontcache_load(kFace.c_str(), 24, 12);
  TFontState s = state24(screen);
  font_state_match_cache(&s);
  TRect r;
  const int32_t a = text_draw(&s, screen, kLine.c_str(), &r, true);  // fills the cache
  TPage* cover = page_new8(a, 24, 0);
  const TRect cr{0, 0, a, 24}, dr{8, 8, a, 24};
  run_beside(st, "fill", nullptr, [&] { grp_color_fill_alfa(cover, cr, screen, dr, 0xFFFFFF); },
             [&] { text_draw(&s, screen, kLine.c_str(), &r, true); });
  st.counters["cache_match"] = s.cache_match;
  fontcache_drop();
  text_coverage_free();
  page_free_all();
}
BENCHMARK(BM_CachedLine)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UncachedGlyphScale4(benchmark::State& st) {
  cfg_client_size_set(1280, 720);
  TPage* screen = page_new32(1280, 720, 0);
  TFontState s = state24(screen);
  const std::string ch = utf8_to_cp932("鬱");
  TRect r;
  text_draw(&s, screen, ch.c_str(), &r, true);  // the font made once
  FT_Library lib;
  FT_Face face;
  FT_Init_FreeType(&lib);
  const bool have = FT_New_Face(lib, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face) == 0;
  if (have) FT_Set_Pixel_Sizes(face, 0, 96);
  run_beside(st, "ft", nullptr,
             [&] {
               if (have) FT_Load_Char(face, 0x9B31, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
             },
             [&] { text_draw(&s, screen, ch.c_str(), &r, true); });
  if (have) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  text_coverage_free();
  page_free_all();
}
BENCHMARK(BM_UncachedGlyphScale4)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::string text_config;

void BM_LoadBuiltCache(benchmark::State& st) {
  const std::string root = (std::filesystem::temp_directory_path() / "velmar-bench-text").string();
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/savedata");
  app_root_set(root.c_str());
  text_config = "FC_NAME A\nFC_HEIGHT 24\nFC_WIDTH 12\n";
  env_set_reader([](const char*, std::string& out) {
    out = text_config;
    return true;
  });
  env_load("velmar.env");
  cfg_reset_caches();
  host_font_double_on(HostFontDouble{});  // the file's size, not the glyphs' shapes, matters here
  glyph_cache_build();
  host_font_double_off();
  const std::string path = root + "/savedata/fc_A_048x096.fcd";
  std::vector<uint8_t> buf(std::filesystem::file_size(path));
  run_beside(
      st, "fread", [] { fontcache_drop(); },
      [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f) {
          benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
          std::fclose(f);
        }
      },
      [] { fontcache_load("A", 24, 12); });
  st.counters["glyphs_used_bytes"] = fontcache_used();
  st.SetBytesProcessed(int64_t(buf.size()) * st.iterations());
  fontcache_drop();
  env_free();
  env_set_reader(nullptr);
  cfg_reset_caches();
  app_root_set(nullptr);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadBuiltCache)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
