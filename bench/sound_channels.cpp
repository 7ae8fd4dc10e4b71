// The sound built-ins: sound_stat through the dispatcher (the stream lock and the record lookup)
// beside a no-op built-in through the same call instruction; and `music` with the name that
// already plays (no restart) beside the two resource lookups it makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/resfs.h"
#include "script/builtin_table.h"
#include "script/dispatch.h"
#include "script/thread.h"
#include "sound/device.h"
#include "sound/module.h"
#include "sound/player.h"
#include "sound/sound.h"
#include "support/bind_all.h"
#include "support/sound_writer.h"
#include "support/tree_builder.h"

namespace {

int noop(int) {
  stack_push_int(0);
  return 0;
}

// A call instruction of a built-in with argc arguments.
struct Call {
  uint8_t code[8];
  Call(const char* name, int16_t argc) {
    const BuiltinInfo* b = builtin_by_name(name);
    uint16_t op = 0x835;
    std::memcpy(code, &op, 2);
    std::memcpy(code + 2, &b->key, 4);
    std::memcpy(code + 6, &argc, 2);
  }
  void run() {
    current_frame->ip = code + 2;
    vm_syscall(true);
  }
};

struct Scene {
  TempDir dir{"velmar-bench-sound"};
  Scene() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bind_all();
    sound_hooks_install();
    sound_builtins_bind();
    builtin_bind(builtin_by_name("noop_1")->name, noop);
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
    tree_write(dir.path(), "se.wav", wav_pcm(2, 44100, 16, pcm_bytes(test_tone(4410, 2))));
    // The music is an Ogg file: resolving its name looks for the ".wav" form first.
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = (i / 50 % 2) ? 0.3f : -0.3f;
    tree_write(dir.path(), "bgm.ogg", ogg_vorbis_file(1, 44100, tone));
    thread_switch(thread_create(0));
    dsound_init();
    stream_set_manual_worker(true);
    // Sound 1 plays, so sound_stat finds a record under the lock.
    stack_push_string("se");
    Call("sound", 1).run();
    stack_push_string("bgm");
    Call("music", 1).run();
    stream_worker_pass();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_SoundStat(benchmark::State& state) {
  scene();
  Call c("sound_stat", 0);
  for (auto _ : state)
    for (int i = 0; i < 1000000; i++) c.run();
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SoundStat)->Unit(benchmark::kMillisecond);

// Reference: a no-op built-in through the same instruction.
void BM_NoopBuiltin(benchmark::State& state) {
  scene();
  Call c("noop_1", 0);
  for (auto _ : state)
    for (int i = 0; i < 1000000; i++) c.run();
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_NoopBuiltin)->Unit(benchmark::kMillisecond);

void BM_MusicSameName(benchmark::State& state) {
  scene();
  Call c("music", 1);
  for (auto _ : state) {
    stack_push_string("bgm");
    c.run();
  }
  benchmark::DoNotOptimize(sound_slot(SoundKind::music).stream_id);
}
BENCHMARK(BM_MusicSameName);

// Reference: the two lookups it makes, the name's ".wav" form (missing) and its ".ogg" form.
void BM_TwoLookups(benchmark::State& state) {
  scene();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fs_exists("bgm.wav"));
    benchmark::DoNotOptimize(fs_exists("bgm.ogg"));
  }
}
BENCHMARK(BM_TwoLookups);

}  // namespace

BENCHMARK_MAIN();
