// Text on a black 640 x 480 screen page with its cell map, on the dispatcher's test thread, with
// the font double (boxes of set extents) unless a test asks for the real fonts. The
// configuration file is a text of the test's own; the root folder and the resource folder are
// fresh folders.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <string>

#include "dispatch/dispatch_fixture.h"
#include "graphics/dirty.h"
#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/view.h"
#include "host/cp932.h"
#include "host/font.h"
#include "host/fs.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/resfs.h"
#include "script/vm.h"
#include "support/tree_builder.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "text/font.h"
#include "text/glyphcache.h"

inline std::string text_config;

struct TextTest : DispatchTest {
  TPage* screen = nullptr;
  TempDir tmp{"velmar-text"};
  std::string root, res;

  void SetUp() override {
    DispatchTest::SetUp();
    run_mode_set(0);
    root = tmp.path();
    res = root + "/res";
    std::filesystem::create_directories(res);
    std::filesystem::create_directories(root + "/savedata");
    app_root_set(root.c_str());
    fs_set_base_folder(res.c_str());
    env_set_reader([](const char*, std::string& out) {
      out = text_config;
      return true;
    });
    configure("");
    host_font_double_on(HostFontDouble{});
    font_antialias_set(1);
  }
  void TearDown() override {
    fontcache_drop();
    text_coverage_free();
    host_font_double_off();
    font_antialias_set(1);
    dirty_map_free_all();
    view_reset();
    page_free_all();
    env_free();
    env_set_reader(nullptr);
    cfg_reset_caches();
    fs_clear_all();
    app_root_set(nullptr);
    run_mode_set(-2);
    DispatchTest::TearDown();
  }
  // A new configuration file (lines "KEY value"), a fresh screen page and fresh caches.
  void configure(const std::string& text) {
    text_config = text;
    env_free();
    env_load("velmar.env");
    cfg_reset_caches();
    dirty_map_free_all();
    view_reset();
    page_free_all();
    screen = page_new32(640, 480, 1);
    view_set_screen_page(screen);
    dirty_map_create(1);
  }
  // A state on the double's scale: size 20, width 10, white, at (x, y) on the screen page.
  TFontState state(int x = 0, int y = 0) {
    TFontState s = font_state_new();
    s.page = screen->handle;
    s.x = x;
    s.y = y;
    return s;
  }
  static std::string sj(const char* utf8) { return utf8_to_cp932(utf8); }

  // Calls a built-in with the arguments pushed last-first and returns its int result.
  struct Arg {
    bool is_str;
    int32_t i;
    std::string s;
    Arg(int32_t v) : is_str(false), i(v) {}
    Arg(const char* v) : is_str(true), i(0), s(v) {}
    Arg(const std::string& v) : is_str(true), i(0), s(v) {}
  };
  int32_t callv(const char* name, std::initializer_list<Arg> args) {
    const Arg* a = args.begin();
    for (size_t i = args.size(); i-- > 0;) {
      if (a[i].is_str) stack_push_string(a[i].s.c_str());
      else stack_push_int(a[i].i);
    }
    EXPECT_FALSE(call(name, (int)args.size())) << name;
    return pop_int();
  }
  // The number of error boxes the call raised (each answered with Retry).
  int errors_of(const char* name, std::initializer_list<Arg> args) {
    retry_next_errors(4);
    const int before = host_message_box_count();
    callv(name, args);
    const int n = host_message_box_count() - before;
    host_message_box_clear_presets();
    return n;
  }
};

// Pixel (x, y) of a 32-bit page as 0xBBGGRR.
inline uint32_t pix(const TPage* p, int x, int y) {
  const uint8_t* q = page_row(p, y) + x * 4;
  return (uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2];
}

// Bounding box of the pixels that are not the background.
inline TRect painted(const TPage* p, uint32_t background = 0) {
  int x0 = p->width, y0 = p->height, x1 = -1, y1 = -1;
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x)
      if (pix(p, x, y) != background) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  if (x1 < 0) return TRect{0, 0, 0, 0};
  return TRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Whether the painted box lies inside the rectangle.
inline bool inside(const TRect& p, const TRect& r) {
  return p.x >= r.x && p.y >= r.y && p.x + p.w <= r.x + r.w && p.y + p.h <= r.y + r.h;
}
