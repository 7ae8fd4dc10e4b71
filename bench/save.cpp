// Save data of 10,000 "@" globals (2,000 strings, 100 int arrays of 1,000, the rest ints): the
// save point against memcpy of the values' bytes, the save file write (with the system file it
// rewrites) against atomic writes of the same bytes from one buffer each, and the checked load
// against reading the file into memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/fs.h"
#include "platform/hash.h"
#include "platform/paths.h"
#include "platform/resfs.h"
#include "script/dispatch.h"
#include "script/module.h"
#include "script/object.h"
#include "script/reset.h"
#include "script/savedata.h"
#include "script/thread.h"
#include "script/var.h"
#include "support/bench_memcpy.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

namespace {

constexpr int kGlobals = 10000, kStrings = 2000, kArrays = 100, kArrayLen = 1000;
constexpr uint32_t kSavePoint = 0xF8004993;

struct Fixture {
  TempDir tmp{"velmar-bench-save"};  // removed with the fixture
  std::string dir = tmp.path(), file;
  size_t value_bytes = 0;
  Fixture() {
    fs_set_base_folder(dir.c_str());
    app_root_set(dir.c_str());
    script_builtins_bind();
    std::vector<uint8_t> obj =
        vlasm_or_die(".entry\nbcalld save_point 0\nw: bcalld time_wait 0\njmp w\n");
    if (hostfs_write_atomic((dir + "/b.vlo").c_str(), obj.data(), obj.size()) != 0) std::abort();
    file = dir + "/savedata/velmar_0001.sav";
  }
  // The engine reset with the globals made and the main thread in the object.
  void state() {
    vm_reset();
    object_enter("b");
    current_frame->ip += 8;  // past the save point's call, as when the call instruction runs it
    value_bytes = 0;
    for (int i = 0; i < kGlobals; i++) {
      TValue v{};
      v.key = crc32_string(("@g" + std::to_string(i)).c_str());
      v.scope = SCOPE_SAVED;
      if (i < kStrings) {
        v.type = VT_STRING;
        v.v.s = string_new(("text of global " + std::to_string(i)).c_str());
        value_bytes += size_t(v.v.s->length);
      } else if (i < kStrings + kArrays) {
        v.type = VT_INT_ARRAY;
        v.v.a = array_new(1, 1, kArrayLen);
        for (int k = 0; k < kArrayLen; k++) v.v.a->elems()[k].i = k;
        value_bytes += 4 * kArrayLen;
      } else {
        v.type = VT_INT;
        v.v.i = i;
      }
      value_bytes += sizeof(TValue);
      var_assign(&v, nullptr);
    }
    save_enabled_set(true);
    save_point_enabled_set(true);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void save_point() { builtin_call(kSavePoint, 0, true); }

// The file's bytes into the buffer (kept between calls, as a reader of many files keeps it).
void read_whole(const std::string& file, std::vector<uint8_t>& buf) {
  FILE* in = hostfs_fopen(file.c_str(), "rb");
  if (!in) std::abort();
  std::fseek(in, 0, SEEK_END);
  buf.resize(size_t(std::ftell(in)));
  std::rewind(in);
  if (std::fread(buf.data(), 1, buf.size(), in) != buf.size()) std::abort();
  std::fclose(in);
}

void BM_save_point_10000_globals(benchmark::State& st) {
  Fixture& f = fixture();
  f.state();
  run_beside_memcpy(st, f.value_bytes, nullptr, save_point);
}
BENCHMARK(BM_save_point_10000_globals)->UseManualTime()->Iterations(50);

void BM_save_file_write(benchmark::State& st) {
  Fixture& f = fixture();
  f.state();
  save_point();
  if (save_file_write(f.file.c_str()) != 0) st.SkipWithError("write failed");
  // A save rewrites the system file too: the reference writes the same bytes of both files,
  // each from one buffer.
  std::vector<uint8_t> same, sys;
  read_whole(f.file, same);
  read_whole(f.dir + "/savedata/velmar_system.mss", sys);
  std::string other = f.dir + "/savedata/plain.sav", other_sys = f.dir + "/savedata/plain.mss";
  run_beside(
      st, "atomic", nullptr,
      [&] {
        hostfs_write_atomic(other.c_str(), same.data(), same.size());
        hostfs_write_atomic(other_sys.c_str(), sys.data(), sys.size());
      },
      [&] { save_file_write(f.file.c_str()); });
  st.SetBytesProcessed(int64_t(same.size() + sys.size()) * int64_t(st.iterations()));
}
BENCHMARK(BM_save_file_write)->UseManualTime()->Iterations(30);

void BM_save_file_load(benchmark::State& st) {
  Fixture& f = fixture();
  f.state();
  save_point();
  if (save_file_write(f.file.c_str()) != 0) st.SkipWithError("write failed");
  std::vector<uint8_t> buf;
  run_beside(
      st, "read", [] { vm_reset(); }, [&] { read_whole(f.file, buf); },
      [&] {
        if (save_file_stage(f.file.c_str()) != 0 || save_file_load() != 0) std::abort();
      });
  st.SetBytesProcessed(int64_t(buf.size()) * int64_t(st.iterations()));
}
BENCHMARK(BM_save_file_load)->UseManualTime()->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
