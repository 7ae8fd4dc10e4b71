// Save files and the system file: any bytes through the whole check, and those it accepts
// through the loader into the engine. Both headers are large and mostly text or flags that
// nothing checks, so the input gives only the header's words that are checked and what follows
// the header; the rest of the header is made here. A first byte 'Y' chooses the system file
// (its count and blob size, then records and blob), anything else a save file (its depth,
// thumbnail, counts and blob size, the first 28 bytes, then thumbnail, frames, records, blob).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fs.h"
#include "platform/paths.h"
#include "platform/resfs.h"
#include "platform/runmode.h"
#include "script/reset.h"
#include "script/savedata.h"
#include "script/sysfile.h"
#include "support/object_asm.h"

static std::string folder() {
  static std::string dir = [] {
    std::string t = std::string(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") +
                    "/velmar-fuzz-save-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    run_mode_set(1);  // refusals leave no debug log
    fs_set_base_folder(t.c_str());
    hostfs_mkdir((t + "/savedata").c_str());
    app_root_set(t.c_str());
    // The object that frames may name ("F.VLO"): a wait loop.
    std::vector<uint8_t> obj = vlasm_or_die(".entry\nw: bcalld time_wait 0\njmp w\n");
    if (hostfs_write_atomic((t + "/f.vlo").c_str(), obj.data(), obj.size()) != 0) std::abort();
    vm_reset();
    return t;
  }();
  return dir;
}

// The system file as the first engine reset of a run reads it.
static void system_file(const uint8_t* data, size_t size) {
  std::vector<uint8_t> img(SYSFILE_HEADER_SIZE, 0);
  std::memcpy(img.data(), SYSFILE_MAGIC, sizeof SYSFILE_MAGIC);
  size_t words = size < 8 ? size : 8;
  std::memcpy(&img[SYSFILE_AT_COUNT], data, words);
  img.insert(img.end(), data + words, data + size);
  std::string file = folder() + "/savedata/velmar_system.mss";
  if (hostfs_write_atomic(file.c_str(), img.data(), img.size()) != 0) std::abort();
  system_file_forget();
  system_file_read();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size && data[0] == 'Y') {
    system_file(data + 1, size - 1);
    return 0;
  }
  std::string file = folder() + "/fuzz.sav";
  std::vector<uint8_t> img(SAVE_HEADER_SIZE, 0);
  std::memcpy(img.data(), SAVE_MAGIC, sizeof SAVE_MAGIC);
  size_t words = size < 28 ? size : 28;
  std::memcpy(&img[SAVE_AT_DEPTH], data, words);
  img.insert(img.end(), data + words, data + size);
  if (save_file_check(img.data(), img.size()) != nullptr) return 0;
  if (hostfs_write_atomic(file.c_str(), img.data(), img.size()) != 0) std::abort();
  if (save_file_stage(file.c_str()) != 0) std::abort();  // the same check accepted it
  vm_reset();
  save_file_load();
  return 0;
}
