// Raising a script event: three arguments to ten handlers, each registered by its own thread,
// beside calling the same ten functions directly on those threads with vm_call_func (each with
// its three arguments pushed). Both open one frame per thread and call; the frames are taken
// down again outside the timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/fs.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/builtin_table.h"
#include "script/dispatch.h"
#include "script/event.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "script/vm.h"
#include "support/bench_memcpy.h"
#include "support/bind_all.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

namespace {

constexpr int kThreads = 10;
constexpr int kBatch = 100;  // raises per round: with the reference's calls below the frame limit

struct Scene {
  TempDir dir{"velmar-bench-events"};
  TScriptThread* raiser = nullptr;
  std::vector<TScriptThread*> owners;
  std::vector<uint32_t> keys;
  uint32_t event = crc32_string("bench");

  Scene() {
    bind_all();
    fs_clear_all();
    fs_set_base_folder(dir.path().c_str());
    hostfs_invalidate();
    std::string source = ".entry\nret\n";
    for (int i = 0; i < kThreads; i++) {
      std::string name = "$h" + std::to_string(i) + "@GLOBAL";
      source += ".func " + name + "\nret\n";
      keys.push_back(crc32_string(name.c_str()));
    }
    std::vector<uint8_t> obj = vlasm_or_die(source);
    std::string file = dir.path() + "/ev.vlo";
    hostfs_write_atomic(file.c_str(), obj.data(), obj.size());
    raiser = thread_create(0);
    thread_switch(raiser);
    object_enter("ev");
    uint32_t add = builtin_by_name("hook_add")->key;
    for (int i = 0; i < kThreads; i++) {
      TScriptThread* t = thread_create(i + 1);
      t->frames[0].ip = raiser->frames[0].ip;
      owners.push_back(t);
      thread_switch(t);
      stack_push_int(int32_t(keys[size_t(i)]));
      stack_push_string("bench");
      builtin_call(add, 2, true);
    }
    thread_switch(raiser);
  }
  ~Scene() {
    hook_clear_all();
    threads_free_all();
    object_list_clear();
    readmark_clear();
    interp_call_cache_clear();
    fs_clear_all();
  }
  static void push_args() {
    stack_push_int(7);
    stack_push_string("text");
    stack_push_float(1.5f);
  }
  // Takes every frame above frame 0 down again, releasing what they hold.
  void unwind() {
    for (TScriptThread* t : owners) {
      int32_t from = t->frames[0].top, to = t->frames[t->depth].top;
      for (int32_t i = from; i < to; i++) value_release(&t->stack[i]);
      t->depth = 0;
    }
    thread_switch(raiser);
  }
};

// kBatch raises, and as the reference the same ten functions called kBatch times, each on its
// thread with its arguments pushed there; the frames come down between rounds, untimed.
void BM_HookFire_3Args_10Threads(benchmark::State& state) {
  Scene s;
  run_beside(
      state, "vm_call_func", [&] { s.unwind(); },
      [&] {
        for (int k = 0; k < kBatch; k++) {
          for (int i = 0; i < kThreads; i++) {
            thread_switch(s.owners[size_t(i)]);
            Scene::push_args();
            vm_call_func(s.keys[size_t(i)], 3);
          }
          thread_switch(s.raiser);
        }
      },
      [&] {
        for (int k = 0; k < kBatch; k++) {
          Scene::push_args();
          hook_fire(s.event, 3, 0);
        }
      });
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_HookFire_3Args_10Threads)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
