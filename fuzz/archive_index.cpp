// Archive index reader over arbitrary bytes. The input is read twice: as a whole file, and with
// its first byte choosing a signature that is put in front of the rest, so that the fuzzer
// reaches the index checks without having to find a 16-byte signature first.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/resfs.h"

static void check(const uint8_t* p, size_t n, uint64_t file_size) {
  FsArcIndex ai;
  if (n >= 28) (void)fs_arc_index_bytes(p);
  if (fs_arc_parse(p, n, file_size, ai) != 0) return;
  // A sound index keeps every entry inside the file.
  for (const FsArcEntry& e : ai.entries)
    if ((uint64_t)e.offset + e.size > file_size) std::abort();
  if (ai.version < 1 || ai.version > 3) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(data, size, size);
  if (size == 0) return 0;
  static const char* const kSig[3] = {"VelmarArcV1.000", "VelmarArcV2.000", "VelmarArcV3.000"};
  std::vector<uint8_t> buf(16 + size - 1);
  std::memcpy(buf.data(), kSig[data[0] % 3], 16);
  if (size > 1) std::memcpy(buf.data() + 16, data + 1, size - 1);
  check(buf.data(), buf.size(), buf.size());
  // The same bytes as the start of a longer file: only the header and index are at hand.
  check(buf.data(), buf.size(), buf.size() + (data[0] >> 2));
  return 0;
}
