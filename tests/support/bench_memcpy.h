// Benchmarks that print their figure beside a memcpy of the same bytes in the same run, so a
// ratio can be read off one run (header only: the benchmark library is linked by bench/ alone).
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Times op and a memcpy of `bytes` alternately (prepare, when given, runs untimed before each
// round); the benchmark's time is the op's, and the counters "memcpy_us" and "x_memcpy" give
// the memcpy's time and the ratio.
inline void run_beside_memcpy(benchmark::State& st, size_t bytes, const std::function<void()>& prepare,
                              const std::function<void()>& op) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  double op_s = 0, copy_s = 0;
  for (auto _ : st) {
    if (prepare) prepare();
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
    st.SetIterationTime(k);
  }
  const double n = (double)st.iterations();
  st.counters["memcpy_us"] = copy_s / n * 1e6;
  st.counters["x_memcpy"] = copy_s > 0 ? op_s / copy_s : 0;
  st.SetBytesProcessed((int64_t)(bytes * st.iterations()));
}
