// Loading a 1 MiB scrambled object through the resource file system, against reading the same
// file with fread and memcpy of the same bytes; and the unscramble alone against memcpy.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/object.h"
#include "script/readmark.h"
#include "support/object_writer.h"
#include "support/tree_builder.h"

namespace {

// The generator below emits code until it reaches this many bytes, and the four benchmarks credit
// it per iteration, so their throughputs compare directly.
constexpr uint32_t kCode = 1u << 20;

// A folder with one scrambled object of 1 MiB of code, made once.
struct Fixture {
  TempDir tmp{"velmar-bench"};  // removed with the fixture
  // Members initialise in declaration order, so tmp must stay above dir.
  std::string dir = tmp.path();
  std::string file;
  Fixture() {
    ObjectWriter w;
    w.func("$init@GLOBAL");
    w.entry_here();
    uint32_t s = 1;
    while (w.pos() < kCode) {
      // The fixed seed gives the same bytes on every run: from s = 1 the first step yields
      // 2745024, and its bits 16 to 23 give 41.
      s = s * 214013u + 2531011u;
      w.u8(uint8_t(s >> 16));
    }
    std::vector<uint8_t> obj = w.build(true);
    file = dir + "/big.vlo";
    FILE* f = std::fopen(file.c_str(), "wb");
    // fclose is checked too, because buffered bytes may only reach the disk there.
    if (!f || std::fwrite(obj.data(), 1, obj.size(), f) != obj.size() || std::fclose(f) != 0)
      std::abort();
    fs_set_base_folder(dir.c_str());
  }
};

Fixture& fixture() {
  // Built on the first call and shared by later ones, so neither benchmark times the file's
  // creation.
  static Fixture f;
  return f;
}

void BM_object_load_1MiB_scrambled(benchmark::State& st) {
  fixture();
  for (auto _ : st) {
    // Runs inside the timed loop, so its cost counts towards each load.
    object_list_clear();
    TScriptObject* o = nullptr;
    if (object_read_once("big", &o) != 0) st.SkipWithError("load failed");
    benchmark::DoNotOptimize(o);
  }
  object_list_clear();
  readmark_clear();
  st.SetBytesProcessed(int64_t(st.iterations()) * kCode);
}
BENCHMARK(BM_object_load_1MiB_scrambled);

void BM_fread_same_file(benchmark::State& st) {
  Fixture& fx = fixture();
  std::vector<uint8_t> buf(kCode + 64);
  for (auto _ : st) {
    FILE* f = std::fopen(fx.file.c_str(), "rb");
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kCode);
}
BENCHMARK(BM_fread_same_file);

void BM_unscramble_1MiB(benchmark::State& st) {
  std::vector<uint8_t> buf(kCode, 0x5A);
  for (auto _ : st) {
    // Works in place, so each round starts from the bytes the previous one left.
    xor_fixed_apply(buf.data(), kCode);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kCode);
}
BENCHMARK(BM_unscramble_1MiB);

void BM_memcpy_1MiB(benchmark::State& st) {
  // Filling both vectors touches their pages before timing starts, keeping first-touch page faults
  // out of the loop.
  std::vector<uint8_t> a(kCode, 1), b(kCode);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), kCode);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kCode);
}
BENCHMARK(BM_memcpy_1MiB);

}  // namespace

BENCHMARK_MAIN();
