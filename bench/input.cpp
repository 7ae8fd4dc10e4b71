// Input: the pass copy of the input state beside a memcpy of its bytes; a click-area poll over
// 200 areas with arrow navigation beside a plain scan of 200 rectangles; a joystick poll of two
// virtual joysticks at rest beside SDL's own update of them.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "host/clock.h"
#include "host/window.h"
#include "script/builtin_table.h"
#include "script/dispatch.h"
#include "script/input.h"
#include "script/thread.h"
#include "shell/clickarea.h"
#include "shell/joystick.h"
#include "support/bench_memcpy.h"
#include "shell/module.h"

namespace {

void BM_InputSnapshot(benchmark::State& st) {
  modules_install_all();
  input_init();
  input_enable();
  run_beside_memcpy(st, sizeof(TInputState), nullptr, [] { input_snapshot(); });
}
BENCHMARK(BM_InputSnapshot)->UseManualTime()->MinTime(0.1);

void BM_ClickAreaPoll(benchmark::State& st) {
  modules_install_all();
  input_init();
  input_enable();
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  // A grid of 20 x 10 keyboard areas, the first the default selection; no callbacks.
  std::vector<TClickArea> rects;
  TClickArea** tail = &t->click_areas;
  for (int i = 0; i < 200; i++) {
    TClickArea* a = new TClickArea{};
    a->id = i + 1;
    a->x = (i % 20) * 40;
    a->y = (i / 20) * 40;
    a->w = a->h = 30;
    a->hot_key = i == 0 ? -1 : 1;
    *tail = a;
    tail = &a->next;
    rects.push_back(*a);
  }
  const uint32_t poll = builtin_by_name("click_area_poll")->key;
  uint32_t keys[] = {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP};
  int step = 0;
  volatile int hits = 0;
  run_beside(
      st, "scan",
      [&] {
        input_mouse_moved_set(0);
        input_wnd_hook(0, WM_KEYDOWN, keys[(step++ / 8) % 4], 1);
      },
      [&] {
        int mx = input_mouse_x(), my = input_mouse_y(), n = 0;
        for (const TClickArea& a : rects)
          if (mx >= a.x && mx < a.x + a.w && my >= a.y && my < a.y + a.h) n++;
        hits = hits + n;
      },
      [&] { builtin_call(poll, 0, true); });
  threads_free_all();
  thread_switch(nullptr);
}
BENCHMARK(BM_ClickAreaPoll)->UseManualTime()->MinTime(0.1);

void BM_JoyPoll(benchmark::State& st) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    st.SkipWithError("no joystick subsystem");
    return;
  }
  int dev[2];
  SDL_Joystick* sticks[2];
  for (int i = 0; i < 2; i++) {
    dev[i] = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    sticks[i] = SDL_JoystickOpen(dev[i]);
  }
  host_clock_use_test(true);
  joy_reset();
  joy_select(2);
  joy_set_mode(2);
  run_beside(
      st, "sdl_update", [] { host_clock_advance(10); }, [] { SDL_JoystickUpdate(); },
      [] { joy_poll(); });
  joy_reset();
  for (int i = 0; i < 2; i++) SDL_JoystickClose(sticks[i]);
  for (int i = 1; i >= 0; i--) SDL_JoystickDetachVirtual(dev[i]);
  host_clock_use_test(false);
}
BENCHMARK(BM_JoyPoll)->UseManualTime()->MinTime(0.1);

}  // namespace

BENCHMARK_MAIN();
