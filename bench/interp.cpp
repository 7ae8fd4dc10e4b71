// Interpreter speed: a loop of `x += i` on a local, an "@" and a "%" variable (each among 1000
// others), empty script calls, and passes over 100 threads waiting on the clock. Instructions
// per second are printed as a counter; the same loop in Lua 5.4 runs beside it when the
// library is there.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/fs.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/clock.h"
#include "script/interp.h"
#include "script/module.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "script/var.h"
#include "script/vm.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

#ifdef VELMAR_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int kLoop = 10'000'000;

// Loads source as object `name` from a temporary folder and points a new main thread at it.
struct Script {
  TempDir dir{"velmar-bench"};
  explicit Script(const std::string& source, const std::string& name = "bench") {
    fs_clear_all();
    fs_set_base_folder(dir.path().c_str());
    hostfs_invalidate();
    std::vector<uint8_t> obj = vlasm_or_die(source);
    std::string file = dir.path() + "/" + name + ".vlo";
    hostfs_write_atomic(file.c_str(), obj.data(), obj.size());
    thread_switch(thread_create(0));
    object_enter(name.c_str());
  }
  ~Script() {
    threads_free_all();
    var_table_clear(var_table(SCOPE_SAVED));
    object_list_clear();
    readmark_clear();
    interp_call_cache_clear();
    fs_clear_all();
  }
};

// The loop; X is the variable operand of x, I that of i. Nine instructions per turn.
std::string loop_source(const std::string& x, const std::string& i, const std::string& prologue) {
  return ".entry\n" + prologue + R"(
    push.i 0
    setd.i )" + x + R"(
    push.i 0
    setd.i )" + i + R"(
    loop: load.i )" + i + R"(
    push.i )" + std::to_string(kLoop) + R"(
    lt.i
    jf done
    load.i )" + i + R"(
    addsetd.i )" + x + R"(
    push.i 1
    addsetd.i )" + i + R"(
    jmp loop
    done: ret
  )";
}

void run_loop(benchmark::State& state, const std::string& source, void (*fill)()) {
  for (auto _ : state) {
    state.PauseTiming();
    Script s(source);
    if (fill) fill();
    state.ResumeTiming();
    vm_state = VM_CONTINUE;
    interp_turn();
  }
  state.counters["instr/s"] = benchmark::Counter(9.0 * kLoop, benchmark::Counter::kIsIterationInvariantRate);
}

void fill_globals() {
  for (int k = 0; k < 1000; k++) {
    TValue v{};
    v.key = crc32_string(("@other" + std::to_string(k)).c_str());
    v.scope = SCOPE_SAVED;
    var_assign(&v, nullptr);
  }
}

void fill_thread_vars() {
  for (int k = 0; k < 1000; k++) {
    TValue v{};
    v.key = crc32_string(("%other" + std::to_string(k)).c_str());
    v.scope = SCOPE_THREAD;
    var_assign(&v, nullptr);
  }
}

void BM_LoopLocal(benchmark::State& state) {
  run_loop(state, loop_source("local 0", "local 1", "locals i i"), nullptr);
}
void BM_LoopSaved(benchmark::State& state) {
  run_loop(state, loop_source("@x", "@i", ""), fill_globals);
}
void BM_LoopThread(benchmark::State& state) {
  // The "%" variables are made by the loop's first assignments, after the 1000 others.
  run_loop(state, loop_source("%x", "%i", ""), fill_thread_vars);
}

void BM_EmptyCalls(benchmark::State& state) {
  const int n = 1'000'000;
  std::string src = ".entry\nlocals i\nloop: load.i local 0\npush.i " + std::to_string(n) + R"(
    lt.i
    jf done
    call $f@GLOBAL 0
    pop
    push.i 1
    addsetd.i local 0
    jmp loop
    done: ret
    .func $f@GLOBAL
    ret
  )";
  for (auto _ : state) {
    state.PauseTiming();
    Script s(src);
    state.ResumeTiming();
    vm_state = VM_CONTINUE;
    interp_turn();
  }
  state.counters["calls/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WaitingThreads(benchmark::State& state) {
  script_builtins_bind();  // time_wait, as start-up binds it
  host_clock_use_test(true);
  host_clock_set(1000000);
  vm_clock_reset();
  {
    Script s(".entry\nlm: push.i 1000000\nbcalld time_wait 1\njmp lm\n.func $w@GLOBAL\nlw: push.i 1000000\nbcalld time_wait 1\njmp lw\n");
    uint8_t* w = func_find(crc32_string("$w@GLOBAL"));
    for (int k = 0; k < 100; k++) thread_create(k + 1)->frames[0].ip = w;
    for (auto _ : state) benchmark::DoNotOptimize(vm_pass());
    state.counters["passes/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  }
  host_clock_use_test(false);
}

#ifdef VELMAR_HAVE_LUA
// The same loop in Lua 5.4, written as the loop above (a while loop over locals).
void BM_LuaLoopLocal(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::string chunk = "local x, i = 0, 0 while i < " + std::to_string(kLoop) +
                      " do x = x + i i = i + 1 end return x";
  luaL_loadstring(L, chunk.c_str());
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
  state.counters["instr/s"] = benchmark::Counter(9.0 * kLoop, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LuaLoopLocal)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_LoopLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopSaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitingThreads);

}  // namespace

BENCHMARK_MAIN();
