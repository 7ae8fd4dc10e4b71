// The read-mark file: any bytes as the file, loaded as the first reset does; every record taken
// must have a bitmap that covers its lines, and writing the records and loading them again must
// give the same records (in the reverse order).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/fs.h"
#include "platform/paths.h"
#include "platform/runmode.h"
#include "script/readmark.h"

namespace {

std::string folder() {
  static std::string dir = [] {
    std::string t = std::string(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") + "/velmar-fuzz-rm-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    std::filesystem::create_directories(t + "/savedata");
    app_root_set(t.c_str());
    run_mode_set(2);  // distribution: damage notes are not logged
    return t;
  }();
  return dir;
}

struct Rec {
  std::string name;
  uint32_t lines;
  std::vector<uint8_t> bitmap;
  bool operator==(const Rec&) const = default;
};

std::vector<Rec> records() {
  std::vector<Rec> out;
  for (TReadMark* r = readmark_head(); r; r = r->next) {
    if (!std::memchr(r->name, 0, sizeof r->name)) std::abort();
    uint32_t covered = r->lines < READMARK_MAX_LINES ? r->lines : READMARK_MAX_LINES;
    if ((uint64_t(covered) + 7) / 8 > r->bitmap_bytes) std::abort();
    out.push_back(Rec{r->name, r->lines, std::vector<uint8_t>(r->bitmap, r->bitmap + r->bitmap_bytes)});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = folder() + "/savedata/velmar_readmark.mss";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  hostfs_invalidate();
  readmark_clear();
  readmark_load();
  std::vector<Rec> first = records();
  if (!first.empty()) {
    readmark_save();
    readmark_clear();
    readmark_load();
    std::vector<Rec> again = records();
    if (again.size() != first.size()) std::abort();
    for (size_t i = 0; i < first.size(); i++)
      if (!(again[i] == first[first.size() - 1 - i])) std::abort();
  }
  readmark_clear();
  return 0;
}
