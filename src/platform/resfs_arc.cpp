// Archive index reader: header, the three index layouts and every check on them. Nothing here
// trusts a count, offset or size before it has been compared with the file's real length.

#include <cstring>

#include "host/cp932.h"
#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/hash.h"
#include "platform/resfs.h"

namespace {

const char kSig1[16] = "VelmarArcV1.000";
const char kSig2[16] = "VelmarArcV2.000";
const char kSig3[16] = "VelmarArcV3.000";
constexpr int64_t kHeaderSize = 28;

int header_version(const uint8_t* h) {
  if (std::memcmp(h, kSig1, 16) == 0) return 1;
  if (std::memcmp(h, kSig2, 16) == 0) return 2;
  if (std::memcmp(h, kSig3, 16) == 0) return 3;
  return 0;
}

// Bytes of one index record, and the records a count of n stands for.
int64_t index_bytes(int version, int64_t n) {
  switch (version) {
    case 1: return (n + 1) * 8;
    case 2: return n * 12;
    default: return n * 16;
  }
}

}  // namespace

int64_t fs_arc_index_bytes(const void* header28) {
  const uint8_t* h = (const uint8_t*)header28;
  int version = header_version(h);
  if (version == 0) return -1;
  int32_t n = (int32_t)bytes_rd32(h + 16);
  if (n < 0) return -1;
  return kHeaderSize + index_bytes(version, n);
}

int fs_arc_parse(const void* data, size_t avail, uint64_t file_size, FsArcIndex& out) {
  out = FsArcIndex();
  const uint8_t* p = (const uint8_t*)data;
  if (avail < (size_t)kHeaderSize || file_size < (uint64_t)kHeaderSize) return -1;
  int version = header_version(p);
  if (version == 0) return -1;
  int32_t n = (int32_t)bytes_rd32(p + 16);
  if (n < 0) return -1;
  // 64-bit sums: n x 16 cannot wrap.
  uint64_t need = (uint64_t)kHeaderSize + (uint64_t)index_bytes(version, n);
  if (need > file_size || need > avail) return -1;

  const uint8_t* idx = p + kHeaderSize;
  std::vector<FsArcEntry> entries;
  entries.reserve((size_t)n);
  uint64_t data_end;
  if (version == 1) {
    uint32_t prev = bytes_rd32(idx + 4);
    for (int32_t i = 0; i < n; i++) {
      uint32_t key = bytes_rd32(idx + 8 * (size_t)i);
      uint32_t off = bytes_rd32(idx + 8 * (size_t)i + 4);
      uint32_t next = bytes_rd32(idx + 8 * ((size_t)i + 1) + 4);
      if (next < off || off < prev) return -1;
      entries.push_back(FsArcEntry{key, off, next - off});
      prev = off;
    }
    data_end = bytes_rd32(idx + 8 * (size_t)n + 4);
  } else {
    // An empty index ends the data right behind itself.
    data_end = need;
    bool first = true;
    for (int32_t i = 0; i < n; i++) {
      const uint8_t* r = idx + (size_t)(version == 2 ? 12 : 16) * (size_t)i;
      uint64_t key;
      uint32_t off, size;
      if (version == 2) {
        key = bytes_rd32(r);
        off = bytes_rd32(r + 4);
        size = bytes_rd32(r + 8);
      } else {
        key = ((uint64_t)bytes_rd32(r + 4) << 32) | bytes_rd32(r);
        off = bytes_rd32(r + 8);
        size = bytes_rd32(r + 12);
      }
      uint64_t end = (uint64_t)off + size;
      if (first || end > data_end) data_end = end;
      first = false;
      entries.push_back(FsArcEntry{key, off, size});
    }
  }
  // The file must end exactly where the data ends; that also keeps every entry inside it.
  if (data_end != file_size) return -1;
  out.version = version;
  std::memcpy(out.header, p, (size_t)kHeaderSize);
  out.entries = std::move(entries);
  return 0;
}

int fs_arc_read_file(FILE* f, FsArcIndex& out) {
  out = FsArcIndex();
  HostStat st = hostfs_fstat(f);
  if (!st.is_file) return -1;
  uint64_t file_size = st.size;
  uint8_t head[kHeaderSize];
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return -1;
  int64_t need = fs_arc_index_bytes(head);
  if (need < 0 || (uint64_t)need > file_size) return -1;
  std::vector<uint8_t> buf((size_t)need);
  std::memcpy(buf.data(), head, sizeof head);
  size_t rest = (size_t)need - sizeof head;
  if (rest && std::fread(buf.data() + sizeof head, 1, rest, f) != rest) return -1;
  return fs_arc_parse(buf.data(), buf.size(), file_size, out);
}

uint64_t fs_arc_key(int version, const char* name) {
  // The last component, with "\" and "/" both separating folders.
  const char* base = name;
  for (const char* s = name; *s; s++) {
    if (cp932_is_lead((unsigned char)*s) && s[1]) {
      s++;
      continue;
    }
    if (*s == '\\' || *s == '/') base = s + 1;
  }
  std::string low(base);
  cp932_lower(low);
  return version == 3 ? hash64_string(low.c_str()) : crc32_string(low.c_str());
}
