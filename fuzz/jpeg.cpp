// JPEG data from arbitrary bytes: the header query, then the loader.
#include <cstddef>
#include <cstdint>

#include "graphics/page.h"
#include "graphics/picread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  int32_t w = 0, h = 0;
  if (jpeg_decode_header(data, n, &w, &h) != 0 || (int64_t)w * h > (1 << 22)) return 0;
  jpeg_decode(data, n);
  page_free_all();
  return 0;
}
