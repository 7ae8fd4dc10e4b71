// Benchmarks that print their figure beside a reference doing the same work in the same run
// (a memcpy of the same bytes, or the same work in a reference library), so a ratio can be read
// off one run (header only: the benchmark library is linked by bench/ alone).
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Times the reference and op alternately; prepare, when given, runs untimed before each round.
// The benchmark's time is the op's; the counters "<name>_us" and "x_<name>" give the
// reference's time per round and the ratio.
inline void run_beside(benchmark::State& st, const std::string& name, const std::function<void()>& prepare,
                       const std::function<void()>& reference, const std::function<void()>& op) {
  using Clock = std::chrono::steady_clock;
  double op_s = 0, ref_s = 0;
  for (auto _ : st) {
    if (prepare) prepare();
    const auto t0 = Clock::now();
    reference();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    op();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double k = std::chrono::duration<double>(t2 - t1).count();
    ref_s += std::chrono::duration<double>(t1 - t0).count();
    op_s += k;
    st.SetIterationTime(k);
  }
  const double n = (double)st.iterations();
  st.counters[name + "_us"] = ref_s / n * 1e6;
  st.counters["x_" + name] = ref_s > 0 ? op_s / ref_s : 0;
}

// Times op beside a memcpy of the bytes that round's op handles: prepare runs untimed before
// each round and gives that count (at most max_bytes). Counters "memcpy_us" and "x_memcpy".
inline void run_beside_memcpy_counted(benchmark::State& st, size_t max_bytes,
                                      const std::function<size_t()>& prepare,
                                      const std::function<void()>& op) {
  std::vector<uint8_t> a(max_bytes, 1), b(max_bytes, 2);
  size_t bytes = 0;
  int64_t total = 0;
  run_beside(
      st, "memcpy",
      [&] {
        bytes = prepare();
        total += (int64_t)bytes;
      },
      [&] { std::memcpy(b.data(), a.data(), bytes); }, op);
  st.SetBytesProcessed(total);
}

// As above with the same `bytes` every round (prepare, when given, runs untimed before each).
inline void run_beside_memcpy(benchmark::State& st, size_t bytes, const std::function<void()>& prepare,
                              const std::function<void()>& op) {
  run_beside_memcpy_counted(st, bytes, [&] {
    if (prepare) prepare();
    return bytes;
  }, op);
}
