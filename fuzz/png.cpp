// PNG data from arbitrary bytes: the header test, then the loader.
#include <cstddef>
#include <cstdint>

#include "graphics/page.h"
#include "graphics/picread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  PngHeader h;
  if (png_decode_header(data, n, &h) == PNG_OK && (int64_t)h.width * h.height > (1 << 22)) return 0;
  TPage* full = nullptr;
  TPage* alfa = nullptr;
  png_decode(data, n, 0, &full, &alfa);
  page_free_all();
  return 0;
}
