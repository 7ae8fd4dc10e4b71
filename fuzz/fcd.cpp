// ".fcd" glyph-cache files from arbitrary bytes. A whole header is 327,960 bytes, far beyond
// what a fuzzer mutates well, so the input is a compact form of one: cells, the used length,
// a few table entries and the data area, spread into a real header before it is read. Every
// glyph the reader accepts is then fetched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "script/vm.h"
#include "text/glyphcache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  run_mode_set(2);  // distribution: damage notes are not logged
  return 0;
}

// Input: flags (1), cell_w4 (2), cell_h4 (2), used (4), entry count (1), entries of code (2),
// advance (1), offset (4); the rest is the data area. Flag bit 0 asks for other cells than
// the header's, bit 1 cuts the file inside the header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n < 10) return 0;
  const uint8_t flags = data[0];
  const int32_t w4 = bytes_rd16(data + 1), h4 = bytes_rd16(data + 3);
  const uint32_t used = bytes_rd32(data + 5);
  size_t count = data[9], at = 10;
  if (h4 > 1024) return 0;
  std::vector<uint8_t> img(kFcdHeaderSize, 0);
  img[0] = 'F';
  std::memcpy(&img[260], &w4, 4);
  std::memcpy(&img[264], &h4, 4);
  std::memcpy(&img[327952], &used, 4);
  std::vector<uint16_t> codes;
  for (; count > 0 && at + 7 <= n; --count, at += 7) {
    const uint16_t code = bytes_rd16(data + at);
    img[268 + code] = data[at + 2];
    std::memcpy(&img[65804 + 4 * size_t(code)], data + at + 3, 4);
    codes.push_back(code);
  }
  img.insert(img.end(), data + at, data + n);
  const size_t size = flags & 2 ? size_t(bytes_rd32(data + 5) % kFcdHeaderSize) : img.size();
  const bool ok = fontcache_read_image(img.data(), size, "F", flags & 1 ? h4 + 4 : h4, w4);
  if (ok) {
    std::vector<uint8_t> out(size_t(255) * (h4 / 4 + 1) + 1);
    for (uint16_t c : codes) {
      fontcache_fetch_h(c, out.data(), 255);
      fontcache_fetch_v(c, out.data(), h4 / 4 + 1);
    }
  }
  fontcache_drop();
  return 0;
}
