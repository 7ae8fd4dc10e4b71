// Name keys per name, and the picture scrambler against memcpy of the same 8 MiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hash.h"

namespace {

// The generator starts from the constant 1, so both name benchmarks hash the same 1024 strings on
// each run.
std::vector<std::string> names() {
  std::vector<std::string> v;
  uint32_t s = 1;
  for (int i = 0; i < 1024; i++) {
    s = s * 214013u + 2531011u;
    std::string n = "data\\";
    // The remainder is 0 to 32, and the prefix already takes 5 bytes, so the loop below appends 3
    // to 35 letters. Both draws use the upper bits because the low bits of such a generator repeat
    // quickly.
    size_t len = 8 + (s >> 16) % 33;  // 8..40 bytes in all
    while (n.size() < len) {
      s = s * 214013u + 2531011u;
      n.push_back(static_cast<char>('a' + (s >> 16) % 26));
    }
    v.push_back(n);
  }
  return v;
}

void BM_crc32_string(benchmark::State& st) {
  auto v = names();
  size_t i = 0;
  for (auto _ : st) {
    // The mask wraps the index without a division and relies on names() returning exactly 1024
    // entries, a power of two.
    benchmark::DoNotOptimize(crc32_string(v[i++ & 1023].c_str()));
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_crc32_string);

void BM_hash64_string(benchmark::State& st) {
  auto v = names();
  size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(hash64_string(v[i++ & 1023].c_str()));
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_hash64_string);

// 8 * 1048576 = 8388608 bytes, which fits the uint32_t length the scramblers take.
constexpr size_t kBuf = 8u << 20;

void BM_xor_key_apply_8MiB(benchmark::State& st) {
  std::vector<unsigned char> buf(kBuf, 0x5A);
  // Runs once ahead of the loop, so its cost stays out of the figure.
  xor_key_from_string("bench");
  for (auto _ : st) {
    xor_key_apply(buf.data(), static_cast<uint32_t>(buf.size()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kBuf));
}
BENCHMARK(BM_xor_key_apply_8MiB);

void BM_xor_fixed_apply_8MiB(benchmark::State& st) {
  std::vector<unsigned char> buf(kBuf, 0x5A);
  for (auto _ : st) {
    xor_fixed_apply(buf.data(), static_cast<uint32_t>(buf.size()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kBuf));
}
BENCHMARK(BM_xor_fixed_apply_8MiB);

// The figure the scrambler is compared with.
void BM_memcpy_8MiB(benchmark::State& st) {
  // Filling both buffers here touches their memory before timing starts.
  std::vector<unsigned char> src(kBuf, 0x5A), dst(kBuf, 0);
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), kBuf);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kBuf));
}
BENCHMARK(BM_memcpy_8MiB);

}  // namespace

BENCHMARK_MAIN();
