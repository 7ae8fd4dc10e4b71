/*
 * Builds a sorted archive image in memory and can write it to a host file. arc_build gives each
 * file a key through entry_key, sorts by it, refuses equal keys and oversize totals, and clears
 * the output only after those checks, so a refusal leaves the caller's buffer as it was. The
 * sorted items point into the caller's vector, which must not change during the call. arc_write
 * adds the file output and then drops what the host layer has cached.
 */
#include "support/archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/hash.h"

// The stored key, worked out here rather than through the reader so that tests compare the two.
static uint64_t entry_key(int version, const std::string& name) {
  size_t base = 0;
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char c = (unsigned char)name[i];
    // A CP932 lead byte takes its trail byte with it, since a trail byte can be 0x5C and would
    // pass for a backslash. A lead byte at the very end has no trail and counts as a single byte.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < name.size()) {
      i++;
      continue;
    }
    if (c == '\\' || c == '/') base = i + 1;
  }
  std::string low = name.substr(base);
  for (size_t i = 0; i < low.size(); i++) {
    unsigned char c = (unsigned char)low[i];
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      i++;
      continue;
    }
    if (c >= 'A' && c <= 'Z') low[i] = (char)(c + 32);
  }
  return version == 3 ? hash64_string(low.c_str()) : crc32_string(low.c_str());
}

bool arc_build(int version, const std::vector<ArcFile>& files, std::string& out, std::string* err) {
  auto fail = [&](const std::string& m) {
    if (err) *err = m;
    return false;
  };
  if (version < 1 || version > 3) return fail("unknown archive version " + std::to_string(version));
  struct Item {
    uint64_t key;
    const ArcFile* f;
  };
  std::vector<Item> items;
  items.reserve(files.size());
  for (const ArcFile& f : files) items.push_back(Item{entry_key(version, f.name), &f});
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  for (size_t i = 1; i < items.size(); i++)
    if (items[i].key == items[i - 1].key)
      return fail("names \"" + items[i - 1].f->name + "\" and \"" + items[i].f->name + "\" share one key");

  const uint64_t n = items.size();
  const uint64_t rec = version == 1 ? 8 : version == 2 ? 12 : 16;
  // Version 1 records hold no size, so one more record closes the index with the end offset of the
  // last file. Two files put the first data byte at 28 + 8 * 3 = 52.
  uint64_t total = 28 + rec * (n + (version == 1 ? 1 : 0));
  for (const Item& it : items) total += it.f->data.size();
  if (total > 0x7FFFFFFFull || n > 0x7FFFFFFFull) return fail("archive would reach 2 GiB");

  static const char* const kSig[3] = {"VelmarArcV1.000", "VelmarArcV2.000", "VelmarArcV3.000"};
  out.clear();
  out.reserve((size_t)total);
  out.append(kSig[version - 1], 16);  // with its NUL
  bytes_push32(out, (uint32_t)n);
  bytes_push32(out, 0);
  bytes_push32(out, 0);
  uint32_t off = (uint32_t)(28 + rec * (n + (version == 1 ? 1 : 0)));
  for (const Item& it : items) {
    uint32_t size = (uint32_t)it.f->data.size();
    if (version == 1) {
      bytes_push32(out, (uint32_t)it.key);
      bytes_push32(out, off);
    } else if (version == 2) {
      bytes_push32(out, (uint32_t)it.key);
      bytes_push32(out, off);
      bytes_push32(out, size);
    } else {
      bytes_push32(out, (uint32_t)it.key);
      bytes_push32(out, (uint32_t)(it.key >> 32));
      bytes_push32(out, off);
      bytes_push32(out, size);
    }
    off += size;
  }
  if (version == 1) {  // the end mark
    bytes_push32(out, 0);
    bytes_push32(out, off);
  }
  for (const Item& it : items) out += it.f->data;
  return true;
}

bool arc_write(const std::string& host_path, int version, const std::vector<ArcFile>& files, std::string* err) {
  std::string bytes;
  if (!arc_build(version, files, bytes, err)) return false;
  FILE* f = std::fopen(host_path.c_str(), "wb");
  if (!f) {
    if (err) *err = "cannot create " + host_path;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the expression so that it happens even after a short write; buffered
  // bytes may fail only here.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok && err) *err = "cannot write " + host_path;
  hostfs_invalidate();  // written behind the host layer's back
  return ok;
}
