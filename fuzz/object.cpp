// Compiled objects: any bytes through the object check, the loader (as a file in a folder) and
// the disassembler, which must give back the same object when assembled again. The first byte
// chooses the image: 'P' or 'X' put that signature in front of the rest, anything else takes
// the bytes as they are.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/resfs.h"
#include "script/object.h"
#include "script/readmark.h"
#include "support/object_asm.h"

static std::string folder() {
  static std::string dir = [] {
    std::string t = std::string(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") + "/velmar-fuzz-obj-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    fs_set_base_folder(t.c_str());
    return t;
  }();
  return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> img;
  if (size && (data[0] == 'P' || data[0] == 'X')) {
    const char* sig = data[0] == 'P' ? OBJECT_SIGNATURE_PLAIN : OBJECT_SIGNATURE_SCRAMBLED;
    img.assign(sig, sig + 16);
    img.insert(img.end(), data + 1, data + size);
  } else {
    img.assign(data, data + size);
  }

  ObjectLayout l;
  bool sound = object_check(img.data(), img.size(), &l) == nullptr;

  // The loader agrees with the check.
  std::string path = folder() + "/fz.vlo";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!img.empty()) std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);
  object_list_clear();
  readmark_clear();
  TScriptObject* o = nullptr;
  int r = object_read_once("fz", &o);
  if ((r == 0) != sound) std::abort();
  if (o && (o->code_size != l.code_size || o->func_count != l.func_count)) std::abort();
  object_list_clear();
  readmark_clear();

  // Disassembly of a sound object assembles back to the same bytes.
  if (sound) {
    std::string text, error;
    if (!vlasm_disassemble(img.data(), img.size(), text, error)) std::abort();
    std::vector<uint8_t> again;
    if (!vlasm_assemble(text, false, again, error)) std::abort();
    size_t len = l.code_offset + l.code_size;
    if (again.size() != len || std::memcmp(again.data(), img.data(), len) != 0) std::abort();
  }
  return 0;
}
