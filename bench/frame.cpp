// Frame composition on a 1280 x 720 screen page: a whole frame of 16 full-size sprites of mixed
// kinds, one moving 200 x 200 sprite over them, page_mark_dirty through 1000 sprites, and the
// upload and presentation of a full frame on the software renderer. Each composition run also
// times a memcpy of the bytes the sprites draw (counted from the dirty cells) and reports the ratio ("x_memcpy").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/dirty.h"
#include "graphics/frame.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/present.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/wnd.h"
#include "support/bench_memcpy.h"

namespace {

constexpr int kW = 1280, kH = 720;

void noise(TPage* p, uint32_t seed) {
  uint32_t h = seed * 2654435761u + 1;
  for (int y = 0; y < p->height; y++) {
    uint8_t* r = page_row(p, y);
    for (int i = 0; i < p->stride; i++) {
      h ^= h << 13, h ^= h >> 17, h ^= h << 5;
      r[i] = (uint8_t)h;
    }
  }
}

// The screen page with 16 full-size sprites: plain, alfa, blend and add, four of each.
struct Scene {
  TPage* screen;
  std::vector<TSprite*> sprites;
  explicit Scene(int count = 16) {
    cfg_client_size_set(kW, kH);
    screen = page_new32(kW, kH, 1);
    view_set_screen_page(screen);
    dirty_map_create(1);
    for (int i = 0; i < count; i++) {
      const int kind = i % 4;
      TPage* p = page_new32(kW, kH, 0);
      noise(p, (uint32_t)i + 1);
      if (kind == 1) {
        p->alfa_page = page_new8(kW, kH, 0);
        p->owns_alfa = 1;
        noise(p->alfa_page, (uint32_t)i + 100);
      }
      if (kind == 3) p->draw_mode = 1;
      TSprite* s = sprite_alloc(p, 0, 0, kW, kH, screen);
      s->x = s->y = 0;
      s->level = kind == 2 ? 100 : kind == 3 ? 50 : 0;
      sprites.push_back(s);
    }
  }
  ~Scene() {
    sprite_free_all();
    dirty_map_free_all();
    view_reset();
    page_free_all();
  }
  void mark_all() {
    TDirtyMap* m = dirty_map_find(screen);
    std::memset(m->cells, 1, (size_t)m->cols * m->rows);
    m->redraw_pending = 1;
  }
};

void run(benchmark::State& st, size_t bytes, const std::function<void()>& prepare,
         const std::function<void()>& op) {
  run_beside_memcpy(st, bytes, prepare, op);
}

void BM_FullFrame16Sprites(benchmark::State& st) {
  Scene scene;
  const size_t bytes = (size_t)16 * kW * kH * 4;
  run(st, bytes, [&] { scene.mark_all(); }, [] { frame_update(); });
}
BENCHMARK(BM_FullFrame16Sprites)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bytes the next redraw of the screen writes: every dirty cell under every sprite that
// draws onto the screen, as far as the sprite covers the cell.
size_t dirty_bytes(TPage* screen) {
  const TDirtyMap* m = dirty_map_find(screen);
  size_t bytes = 0;
  for (int32_t r = 0; r < m->rows; r++)
    for (int32_t c = 0; c < m->cols; c++) {
      if (!m->cells[(size_t)r * m->cols + c]) continue;
      const TRect cell = dirty_cell_rect(m, c, r);
      for (TSprite* s = sprite_list_head(); s; s = s->down) {
        if (s->dest_page != screen || s->hide_count != 0 || s->level == 255) continue;
        const int64_t w = std::min<int64_t>((int64_t)s->x + s->src_w, cell.x + cell.w) - std::max(s->x, cell.x);
        const int64_t h = std::min<int64_t>((int64_t)s->y + s->src_h, cell.y + cell.h) - std::max(s->y, cell.y);
        if (w > 0 && h > 0) bytes += (size_t)(w * h * 4);
      }
    }
  return bytes;
}

// The mover jumps before each round (untimed, so that the cells it marks can be counted); the
// round composes the frame.
void BM_OneMovingSprite(benchmark::State& st) {
  Scene scene;
  TPage* p = page_new32(200, 200, 0);
  noise(p, 77);
  TSprite* mover = sprite_alloc(p, 0, 0, 200, 200, scene.screen);
  mover->x = mover->y = 0;
  scene.mark_all();
  frame_update();
  int step = 0;
  run_beside_memcpy_counted(
      st, (size_t)17 * kW * kH * 4,
      [&] {
        step = (step + 7) % 900;
        mover->move_state = 1;
        mover->move_ms = 0;
        mover->move_from_x = mover->x;
        mover->move_from_y = mover->y;
        mover->move_dx = 100 + step - mover->x;
        mover->move_dy = 100 + step / 2 - mover->y;
        sprite_move_step(mover);
        return dirty_bytes(scene.screen);
      },
      [] { frame_update(); });
}
BENCHMARK(BM_OneMovingSprite)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MarkDirty1000Sprites(benchmark::State& st) {
  Scene scene(0);
  std::vector<TPage*> sources;
  for (int i = 0; i < 10; i++) sources.push_back(page_new32(64, 64, 0));
  for (int i = 0; i < 1000; i++) {
    TSprite* s = sprite_alloc(sources[(size_t)i % sources.size()], 0, 0, 64, 64, scene.screen);
    s->x = (i * 37) % kW;
    s->y = (i * 53) % kH;
  }
  for (auto _ : st) {
    page_mark_dirty(sources[3], TRect{8, 8, 16, 16});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MarkDirty1000Sprites)->Unit(benchmark::kMicrosecond);

void BM_UploadAndPresentFullFrame(benchmark::State& st) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (host_video_init() != 0) {
    st.SkipWithError("no video");
    return;
  }
  WinHandle h = host_window_create("bench", HOST_POS_DEFAULT, HOST_POS_DEFAULT, kW, kH, main_wnd_proc);
  if (!h) {
    st.SkipWithError("no window");
    return;
  }
  wnd_set_main_window(h);
  {
    Scene scene(0);
    noise(scene.screen, 5);
    const size_t bytes = (size_t)kW * kH * 4;
    run(st, bytes, [&] { host_invalidate(h, nullptr); }, [] { wnd_pump_messages(); });
    present_shutdown();
  }
  while (wnd_hook_at(0)) wnd_hook_remove(wnd_hook_at(0));
  host_window_destroy(h);
  wnd_set_main_window(0);
  HostMsg m;
  while (host_peek_message(&m)) {
  }
}
BENCHMARK(BM_UploadAndPresentFullFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
