// Read marks: the line marker on the main thread (the frame's record, the bit) beside the same
// marker on a background thread (no bit), and loading the read-mark file of 500 objects of
// 10,000 lines beside reading the same file into memory with fread. Each benchmark times both
// alternately and prints the reference's time and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/fs.h"
#include "platform/paths.h"
#include "platform/resfs.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/skip.h"
#include "script/thread.h"
#include "support/bench_memcpy.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

namespace {

constexpr int kLines = 10000;

// kLines line markers in a row on the thread's innermost frame.
void markers(TScriptThread* t) {
  thread_switch(t);
  for (int line = 0; line < kLines; line++) {
    current_frame->line = line;
    readmark_line(line);
  }
  benchmark::DoNotOptimize(readmark_is_read());
}

void BM_LineMarker_MainBesideBackground(benchmark::State& state) {
  TempDir dir{"velmar-bench-rm"};
  fs_clear_all();
  fs_set_base_folder(dir.path().c_str());
  hostfs_invalidate();
  std::vector<uint8_t> obj = vlasm_or_die(".lines " + std::to_string(kLines) + "\n.entry\nret\n");
  std::string file = dir.path() + "/marks.vlo";
  hostfs_write_atomic(file.c_str(), obj.data(), obj.size());
  TScriptThread* main = thread_create(0);
  TScriptThread* bg = thread_create(5);
  uint8_t* code = object_read("marks")->code;
  main->frames[0].ip = bg->frames[0].ip = code;
  run_beside(state, "background", nullptr, [&] { markers(bg); }, [&] { markers(main); });
  state.SetItemsProcessed(state.iterations() * kLines);
  threads_free_all();
  object_list_clear();
  readmark_clear();
  interp_call_cache_clear();
  fs_clear_all();
}
BENCHMARK(BM_LineMarker_MainBesideBackground)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReadMarkLoad_500x10000BesideFread(benchmark::State& state) {
  TempDir dir{"velmar-bench-rmfile"};
  app_root_set(dir.path().c_str());
  readmark_clear();
  readmark_load();  // no file yet: the list may now be written
  for (int i = 0; i < 500; i++) {
    TReadMark* r = readmark_create(("OBJECT" + std::to_string(i) + ".VLO").c_str(), kLines);
    for (uint32_t b = 0; b < r->bitmap_bytes; b += 3) r->bitmap[b] = uint8_t(b * 7 + i);
  }
  readmark_save();
  std::string path = app_root_path(READMARK_FILE);
  std::vector<uint8_t> buf(size_t(hostfs_stat(path.c_str()).size));
  run_beside(
      state, "fread", readmark_clear,
      [&] {
        FILE* f = hostfs_fopen(path.c_str(), "rb");
        size_t got = f ? std::fread(buf.data(), 1, buf.size(), f) : 0;
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(got);
      },
      readmark_load);
  state.SetBytesProcessed(int64_t(buf.size()) * state.iterations());
  readmark_clear();
  app_root_set(nullptr);
}
BENCHMARK(BM_ReadMarkLoad_500x10000BesideFread)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
