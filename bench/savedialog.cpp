// The slot dialog over ten save files of the save writer, each with a 160 x 120 thumbnail:
// filling one page against ten opens, 528-byte reads (magic and title) and closes of the same
// files, and the thumbnail of a newly selected row against an open, a pread of its pixel bytes
// and a close of the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "host/store.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resfs.h"
#include "script/module.h"
#include "script/object.h"
#include "script/reset.h"
#include "script/savedata.h"
#include "script/savedialog.h"
#include "script/thread.h"
#include "support/bench_memcpy.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

namespace {

constexpr uint32_t kSavePoint = 0xF8004993;
constexpr int kFiles = 10, kThumbW = 160, kThumbH = 120;
constexpr size_t kThumbBytes = size_t(kThumbW) * kThumbH * 4;

struct Fixture {
  TempDir tmp{"velmar-bench-slots"};  // removed with the fixture
  std::string dir = tmp.path();
  std::vector<std::string> files;  // host paths of the slots 101 .. 110
  Fixture() {
    fs_set_base_folder(dir.c_str());
    app_root_set(dir.c_str());
    // The settings store in the folder too, holding the quick-save ring's place as a game has it.
    store_set_dir((dir + "/store").c_str());
    reg_write_int(cfg_reg_global(), cfg_reg_local(), "QuickNum", 3);
    script_builtins_bind();
    std::vector<uint8_t> obj = vlasm_or_die(".entry\nbcalld save_point 1\nw: bcalld time_wait 0\njmp w\n");
    if (hostfs_write_atomic((dir + "/b.vlo").c_str(), obj.data(), obj.size()) != 0) std::abort();
    std::vector<uint8_t> thumb(kThumbBytes);
    for (size_t i = 0; i < thumb.size(); i++) thumb[i] = uint8_t(i * 7);
    for (int k = 0; k < kFiles; k++) {
      vm_reset();
      object_enter("b");
      current_frame->ip += 8;  // past the save point's call, as when the call instruction runs it
      save_enabled_set(true);
      save_point_enabled_set(true);
      std::string title = utf8_to_cp932(("第" + std::to_string(k + 1) + "章∵森の奥の小屋にて").c_str());
      stack_push_string(title.c_str());
      builtin_call(kSavePoint, 1, true);
      save_thumb_set(kThumbW, kThumbH, thumb.data());
      char name[64];
      std::snprintf(name, sizeof name, "savedata\\velmar_%04d.sav", 101 + k);
      if (save_file_write(app_root_path(name)) != 0) std::abort();
      std::snprintf(name, sizeof name, "/savedata/velmar_%04d.sav", 101 + k);
      files.push_back(dir + name);
      if (!std::filesystem::exists(files.back())) std::abort();
    }
    vm_reset();
  }
  ~Fixture() { store_set_dir(nullptr); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_slot_page_fill(benchmark::State& st) {
  Fixture& f = fixture();
  SlotDialog dlg(1, 0, 101, slot_source_files());
  if (dlg.view().cells[0][3].empty() || dlg.view().cells[9][2].empty()) st.SkipWithError("slots not shown");
  char head[528];
  run_beside(
      st, "open_read", nullptr,
      [&] {
        for (const std::string& p : f.files) {
          int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0 || read(fd, head, sizeof head) != ssize_t(sizeof head)) std::abort();
          close(fd);
        }
      },
      [&] { dlg.tab_set(0); });
}
BENCHMARK(BM_slot_page_fill)->UseManualTime()->Iterations(2000);

void BM_slot_thumbnail(benchmark::State& st) {
  Fixture& f = fixture();
  SlotDialog dlg(1, 0, 101, slot_source_files());
  std::vector<uint8_t> px(kThumbBytes);
  int row = 0;
  run_beside(
      st, "pread", nullptr,
      [&] {
        int fd = open(f.files[size_t(row ^ 1)].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || pread(fd, px.data(), px.size(), SAVE_HEADER_SIZE) != ssize_t(px.size())) std::abort();
        close(fd);
      },
      [&] {
        // Another row each round, so the dialog reads that slot's thumbnail anew.
        row ^= 1;
        dlg.select(row);
        dlg.frame();
      });
  if (dlg.view().thumb_w != kThumbW || dlg.view().thumb_h != kThumbH) st.SkipWithError("no thumbnail");
  st.SetBytesProcessed(int64_t(kThumbBytes) * int64_t(st.iterations()));
}
BENCHMARK(BM_slot_thumbnail)->UseManualTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
