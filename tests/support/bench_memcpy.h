// Benchmarks that print their figure beside a memcpy of the same bytes in the same run, so a
// ratio can be read off one run (header only: the benchmark library is linked by bench/ alone).
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Times op and a memcpy of the bytes that round's op handles alternately: prepare runs untimed
// before each round and gives that count (at most max_bytes). The benchmark's time is the op's;
// the counters "memcpy_us" and "x_memcpy" give the memcpy's time per round and the ratio.
inline void run_beside_memcpy_counted(benchmark::State& st, size_t max_bytes,
                                      const std::function<size_t()>& prepare,
                                      const std::function<void()>& op) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> a(max_bytes, 1), b(max_bytes, 2);
  double op_s = 0, copy_s = 0;
  int64_t total = 0;
  for (auto _ : st) {
    const size_t bytes = prepare();
    const auto t0 = Clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    op();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double k = std::chrono::duration<double>(t2 - t1).count();
    copy_s += std::chrono::duration<double>(t1 - t0).count();
    op_s += k;
    total += (int64_t)bytes;
    st.SetIterationTime(k);
  }
  const double n = (double)st.iterations();
  st.counters["memcpy_us"] = copy_s / n * 1e6;
  st.counters["x_memcpy"] = copy_s > 0 ? op_s / copy_s : 0;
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
