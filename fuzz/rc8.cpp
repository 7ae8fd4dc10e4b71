// .rc8 files from arbitrary bytes: header, palette and packed stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/page.h"
#include "graphics/rct.h"
#include "script/vm.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  run_mode_set(2);  // distribution: damage notes are not logged
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  // Sides are bounded by the page limits; keep single inputs small enough to run fast.
  if (n >= 16) {
    int32_t w, h;
    std::memcpy(&w, data + 8, 4);
    std::memcpy(&h, data + 12, 4);
    if (w > 0 && h > 0 && (int64_t)w * h > (1 << 22)) return 0;
  }
  int short_file = 0;
  rc8_parse(data, n, "fuzz.rc8", &short_file);
  page_free_all();
  return 0;
}
