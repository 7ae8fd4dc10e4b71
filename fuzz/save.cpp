// Save files: any bytes through the whole check, and those it accepts through the loader into
// the engine. A save header is 42,336 bytes, mostly text that nothing checks, so the input
// gives only its depth, thumbnail, count and blob-size words (the first 28 bytes) and what
// follows the header (thumbnail, frames, records, blob); the rest of the header is made here.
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
#include "script/reset.h"
#include "script/savedata.h"
#include "support/object_asm.h"

static std::string folder() {
  static std::string dir = [] {
    std::string t = std::string(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") +
                    "/velmar-fuzz-save-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    fs_set_base_folder(t.c_str());
    app_root_set(t.c_str());
    // The object that frames may name ("F.VLO"): a wait loop.
    std::vector<uint8_t> obj = vlasm_or_die(".entry\nw: bcalld time_wait 0\njmp w\n");
    if (hostfs_write_atomic((t + "/f.vlo").c_str(), obj.data(), obj.size()) != 0) std::abort();
    vm_reset();
    return t;
  }();
  return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
