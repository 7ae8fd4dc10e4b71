// The main window's hook: a million function-key messages through main_wnd_hook beside the
// same messages through an empty hook; and one frame of the menu band with its menus closed
// beside an empty ImGui frame.
#include <benchmark/benchmark.h>

#include <string>

#include "host/store.h"
#include "host/ui.h"
#include "host/window.h"
#include "host/window_sdl.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/runmode.h"
#include "platform/wnd.h"
#include "shell/menu.h"
#include "support/bind_all.h"
#include "support/tree_builder.h"

namespace {

constexpr int kMessages = 1000000;

struct Scene {
  TempDir dir{"velmar-bench-menu"};
  WinHandle hwnd = 0;
  Scene() {
    host_video_init();
    store_set_dir(dir.path().c_str());
    env_set_reader([](const char*, std::string& out) {
      out = "FNDISABLE 1\nCAPTUREDISABLE 1\n";   // keys that change no game state
      return true;
    });
    env_load("velmar.env");
    bind_all();
    run_mode_set(2);
    hwnd = host_window_create("bench", HOST_POS_DEFAULT, HOST_POS_DEFAULT, 640, 480, main_wnd_proc);
    wnd_set_main_window(hwnd);
    menu_choose();
    menu_adjust();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

int empty_hook(WinHandle, uint32_t, WParam, LParam) { return 0; }

void run_keys(benchmark::State& state, int (*hook)(WinHandle, uint32_t, WParam, LParam)) {
  WinHandle w = scene().hwnd;
  int (*volatile call)(WinHandle, uint32_t, WParam, LParam) = hook;
  static const uint32_t keys[] = {VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F5, VK_F4};
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < kMessages; i++) sum += call(w, WM_KEYDOWN, keys[i % 7], 0);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_FunctionKeysThroughTheHook(benchmark::State& state) { run_keys(state, main_wnd_hook); }
void BM_FunctionKeysThroughAnEmptyHook(benchmark::State& state) { run_keys(state, empty_hook); }

// The band's overlay draws its frame in the present; the reference draws an empty ImGui frame
// before a present without the band.
void frame(benchmark::State& state, bool band) {
  scene();
  if (band) menu_refresh();
  else host_ui_menu_set({});
  SDL_Renderer* r = host_window_renderer();
  for (auto _ : state) {
    SDL_RenderClear(r);
    if (!band) host_ui_empty_frame();
    host_window_present();
  }
  host_ui_menu_set({});
}

void BM_FrameWithTheBand(benchmark::State& state) { frame(state, true); }
void BM_EmptyImGuiFrame(benchmark::State& state) { frame(state, false); }

BENCHMARK(BM_FunctionKeysThroughTheHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FunctionKeysThroughAnEmptyHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrameWithTheBand)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
BENCHMARK(BM_EmptyImGuiFrame)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

}  // namespace

BENCHMARK_MAIN();
