// Values files of the settings store: any bytes as a key's file, then read and written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "host/store.h"

// Prepares one scratch store per process, then lets each input replace the values file of key k
// before the same key is read, counted, set and deleted from in turn.
static std::string folder() {
  static std::string dir;
  if (dir.empty()) {
    // A writable array, because mkdtemp puts the final name over the X characters in place.
    char tmpl[] = "/tmp/velmar-fuzz-store-XXXXXX";
    dir = mkdtemp(tmpl);
    store_set_dir(dir.c_str());
    mkdir((dir + "/user").c_str(), 0700);
    mkdir((dir + "/user/k").c_str(), 0700);
  }
  return dir + "/user/k";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string f = folder() + "/.values";
  {
    // The enclosing block closes the stream, so the bytes are in the file before store_get runs.
    std::ofstream out(f, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
  }
  StoreValue v;
  store_get(STORE_USER, "k", "a", v);
  int subkeys = 0, values = 0;
  store_key_info(STORE_USER, "k", &subkeys, &values);
  store_set_text(STORE_USER, "k", "a", "x", false);
  store_delete_value(STORE_USER, "k", "b");
  return 0;
}
