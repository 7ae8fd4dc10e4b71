// BMP files from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/page.h"
#include "graphics/picread.h"

// Decodes the input as a BMP and frees the pages, skipping pictures above 4,194,304 pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n >= 26) {
    int32_t w, h;
    std::memcpy(&w, data + 18, 4);
    std::memcpy(&h, data + 22, 4);
    // Widened before negating, as the lowest int32_t has no positive counterpart.
    const int64_t ah = h < 0 ? -(int64_t)h : h;
    if (w > 0 && (int64_t)w * ah > (1 << 22)) return 0;
  }
  TPage* full = nullptr;
  TPage* alfa = nullptr;
  bmp_decode(data, n, 0, &full, &alfa);
  page_free_all();
  return 0;
}
