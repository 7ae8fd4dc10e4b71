// The frame step of 1,000 sprites on the script clock, 16 ms a frame: each with a running cell
// table, alfa table and both scale tables (hidden, so nothing is rendered), beside the same
// sprites with a running move only.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/dirty.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/clock.h"
#include "platform/config.h"
#include "script/clock.h"

namespace {

// Times sprite_step over 1,000 sprites while a test clock moves on by 16 ms a frame. A Scene sets
// up the clock, pages and sprites, the benchmark then writes the animation or move state into the
// sprites, and frames() runs the timed loop. Start times are taken from vm_time, so the clock must
// be set and a pass started before them.
constexpr int kSprites = 1000;

struct Scene {
  TPage* screen;
  TPage* cells;
  std::vector<TSprite*> sprites;
  Scene() {
    host_clock_use_test(true);
    host_clock_set(100000);
    vm_clock_reset();
    vm_clock_pass_start();
    cfg_client_size_set(1280, 720);
    screen = page_new32(1280, 720, 1);
    view_set_screen_page(screen);
    dirty_map_create(1);
    cells = page_new32(512, 64, 0);
    for (int i = 0; i < kSprites; i++) {
      TSprite* s = sprite_alloc(cells, 0, 0, 64, 64, screen);
      // Positions stay below 1200 and 650, so a 64 x 64 sprite lies wholly inside 1280 x 720.
      s->x = (i * 37) % 1200;
      s->y = (i * 53) % 650;
      sprites.push_back(s);
    }
  }
  ~Scene() {
    // Users go before what they use: sprites were made over both pages and the view holds the
    // screen, so the pages are freed last.
    sprite_free_all();
    dirty_map_free_all();
    view_reset();
    page_free_all();
    host_clock_use_test(false);
  }
  void frames(benchmark::State& st) {
    uint32_t t = 100000;
    for (auto _ : st) {
      t += 16;
      host_clock_set(t);
      vm_clock_pass_start();
      for (TSprite* s : sprites) sprite_step(s);
      // Nothing here composes the screen, so the pending redraw is cleared by hand before the next
      // frame.
      dirty_map_list_head()->redraw_pending = 0;
    }
    st.SetItemsProcessed(st.iterations() * kSprites);
  }
};

void BM_StepTables1000(benchmark::State& st) {
  Scene sc;
  for (size_t i = 0; i < sc.sprites.size(); i++) {
    TSprite* s = sc.sprites[i];
    s->transformable = 1;
    s->hide_count = -1;
    s->anim_count = 8;
    for (int k = 0; k < 8; k++) s->anim_table[k] = TSpriteCellEntry{k, 100};
    s->alfa_count = 2;
    s->alfa_table[0] = TSpriteLevelEntry{200, 700};
    s->alfa_table[1] = TSpriteLevelEntry{0, 700};
    s->xmod_count = s->ymod_count = 2;
    s->xmod_table[0] = s->ymod_table[0] = TSpriteScaleEntry{2.0f, 0x40000000 | 900};
    s->xmod_table[1] = s->ymod_table[1] = TSpriteScaleEntry{0.5f, 900};
    s->anim_state = s->alfa_state = s->xmod_state = s->ymod_state = 1;
    s->anim_index = s->alfa_index = s->xmod_index = s->ymod_index = -1;
    // Starts are spread over 0 to 96 ms back, so the sprites do not all change entry in the same
    // frame: sprite 5 starts 5 ms back, sprite 97 at 0 again.
    s->anim_step_start = s->alfa_step_start = s->xmod_step_start = s->ymod_step_start =
        (int32_t)(vm_time - (uint32_t)(i % 97));
  }
  sc.frames(st);
}
BENCHMARK(BM_StepTables1000)->Unit(benchmark::kMicrosecond);

void BM_StepMoveOnly1000(benchmark::State& st) {
  Scene sc;
  for (TSprite* s : sc.sprites) {
    s->move_state = 1;
    s->move_start = (int32_t)vm_time;
    // About 12 days, or 67,108,864 frames, so the move is still running when timing ends.
    s->move_ms = 1 << 30;
    s->move_from_x = s->x;
    s->move_from_y = s->y;
    s->move_dx = 1 << 26;
    s->move_dy = 1 << 25;
  }
  sc.frames(st);
}
BENCHMARK(BM_StepMoveOnly1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
