// Microsoft ADPCM: the first byte gives the length of a format chunk taken from the bytes that
// follow; the rest is decoded as blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t fmt_len = data[0];
  if (1 + fmt_len > size) return 0;
  std::vector<uint8_t> fmt(data + 1, data + 1 + fmt_len);
  const uint8_t* in = data + 1 + fmt_len;
  size_t n = size - 1 - fmt_len;
  std::vector<int16_t> out(2 * n + 16);
  msadpcm_decode(fmt, in, n, out.data(), out.size() * 2);
  return 0;
}
