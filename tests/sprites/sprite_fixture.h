// Sprites on a 640 x 480 screen page with its cell map, on the dispatcher's test thread.
#pragma once
#include <initializer_list>

#include "dispatch/dispatch_fixture.h"
#include "graphics/dirty.h"
#include "graphics/frame.h"
#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/msgbox.h"
#include "platform/config.h"
#include "script/vm.h"

struct SpriteTest : DispatchTest {
  TPage* screen = nullptr;

  void SetUp() override {
    DispatchTest::SetUp();
    run_mode_set(0);
    cfg_client_size_set(640, 480);
    screen = page_new32(640, 480, 1);
    view_set_screen_page(screen);
    dirty_map_create(1);
  }
  void TearDown() override {
    sprite_free_all();
    dirty_map_free_all();
    view_reset();
    page_free_all();
    screen_freeze_set(0);
    frame_limiter_reset();
    run_mode_set(-2);
    DispatchTest::TearDown();
  }

  // Calls a built-in with int arguments (first argument first) and returns its int result.
  int32_t callv(const char* name, std::initializer_list<int32_t> args) {
    const int32_t* a = args.begin();
    for (size_t i = args.size(); i-- > 0;) stack_push_int(a[i]);
    EXPECT_FALSE(call(name, (int)args.size())) << name;
    return pop_int();
  }
  // The number of error boxes that the call raised (each answered with Retry).
  int errors_of(const char* name, std::initializer_list<int32_t> args, int32_t* result = nullptr) {
    retry_next_errors(4);
    int before = host_message_box_count();
    int32_t r = callv(name, args);
    if (result) *result = r;
    int n = host_message_box_count() - before;
    host_message_box_clear_presets();
    return n;
  }

  // Handles of the sprites from the head (topmost) down.
  static std::vector<int32_t> order() {
    std::vector<int32_t> out;
    for (TSprite* s = sprite_list_head(); s; s = s->down) out.push_back(s->handle);
    return out;
  }
  // The dirty cells of a page's map as "c,r" pairs in row order.
  static std::vector<std::pair<int, int>> dirty_cells(const TPage* p) {
    std::vector<std::pair<int, int>> out;
    TDirtyMap* m = dirty_map_find(p);
    if (!m) return out;
    for (int r = 0; r < m->rows; r++)
      for (int c = 0; c < m->cols; c++)
        if (m->cells[r * m->cols + c]) out.push_back({c, r});
    return out;
  }
  static void clean(const TPage* p) {
    if (TDirtyMap* m = dirty_map_find(p)) {
      std::fill(m->cells, m->cells + m->cols * m->rows, 0);
      m->redraw_pending = 0;
    }
  }
};

inline void fill(TPage* p, uint32_t colour) {
  TRect r{0, 0, p->width, p->height};
  grp_fill_rect(p, &r, colour);
}

// Pixel (x, y) as a script colour 0xBBGGRR (32-bit) or the index (8-bit).
inline uint32_t pix(const TPage* p, int x, int y) {
  const uint8_t* r = page_row(p, y);
  if (p->depth == 8) return r[x];
  const uint8_t* q = r + x * (p->depth / 8);
  return (uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2];
}
