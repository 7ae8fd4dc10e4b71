// Built-in dispatch: a no-op built-in called through the discarding call instruction, against
// calling the same function through a pointer (the call itself without the dispatcher).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "script/builtin_table.h"
#include "script/dispatch.h"
#include "script/thread.h"

namespace {

int noop(int) {
  stack_push_int(0);
  return 0;
}

struct Setup {
  TScriptThread* t;
  uint8_t code[8];
  Setup() {
    const BuiltinInfo* b = builtin_by_name("noop_1");
    builtin_bind(b->name, noop);
    t = thread_create(0);
    thread_switch(t);
    uint16_t op = 0x835;
    int16_t argc = 0;
    std::memcpy(code, &op, 2);
    std::memcpy(code + 2, &b->key, 4);
    std::memcpy(code + 6, &argc, 2);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_Syscall_Discard(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    for (int i = 0; i < 1000000; i++) {
      current_frame->ip = s.code + 2;
      vm_syscall(true);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Syscall_Discard)->Unit(benchmark::kMillisecond);

// Reference: the built-in called directly, with the pop the discarding epilogue does.
void BM_DirectCall(benchmark::State& state) {
  setup();
  BuiltinFn volatile fn = noop;
  for (auto _ : state) {
    for (int i = 0; i < 1000000; i++) {
      fn(0);
      stack_pop();
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DirectCall)->Unit(benchmark::kMillisecond);

// The key lookup alone, over every key of the table (the keys gathered before timing, the
// count a power of two so that the walk needs no division).
void BM_KeyLookup(benchmark::State& state) {
  auto table = builtin_table();
  size_t n = 1;
  while (n < table.size()) n <<= 1;
  std::vector<uint32_t> keys(n);
  for (size_t k = 0; k < n; k++) keys[k] = table[k % table.size()].key;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(builtin_index(keys[i]));
    i = (i + 1) & (n - 1);
  }
}
BENCHMARK(BM_KeyLookup);

}  // namespace

BENCHMARK_MAIN();
