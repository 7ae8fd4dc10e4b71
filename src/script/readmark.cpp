// The read-mark list and its file. Records taken out of the list are parked, not freed, because
// the call frames of running threads cache record pointers.
#include "script/readmark.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/config.h"
#include "platform/mem.h"
#include "platform/paths.h"
#include "script/error.h"

static TReadMark* rm_head = nullptr;
static std::vector<TReadMark*> rm_parked;
// The first reset has read the file (or found none): only then may it be written.
static bool rm_loaded = false;
// The bytes of a file whose load ended at a damaged record, kept until they are copied aside.
static std::vector<uint8_t> rm_damaged;
// The read-mark file as read: the bitmaps of its records stay in it, so it lives as long as
// they may (records taken out of the list are parked, not freed).
static std::vector<uint8_t*> rm_file_blocks;

TReadMark* readmark_head() { return rm_head; }

TReadMark* readmark_find(const char* name) {
  for (TReadMark* r = rm_head; r; r = r->next)
    if (cp932_casecmp(r->name, name) == 0) return r;
  return nullptr;
}

void readmark_link(TReadMark* r) {
  r->prev = nullptr;
  r->next = rm_head;
  if (rm_head) rm_head->prev = r;
  rm_head = r;
}

// A zeroed record with its bitmap of `bitmap_bytes` bytes behind it in the same block (one
// allocation for both; the bitmap is not cleared), unlinked; null when memory is short.
static TReadMark* rm_alloc(uint32_t bitmap_bytes) {
  auto* r = static_cast<TReadMark*>(mem_alloc(int64_t(sizeof(TReadMark)) + bitmap_bytes));
  if (!r) return nullptr;
  std::memset(r, 0, sizeof *r);
  r->bitmap_bytes = bitmap_bytes;
  r->bitmap = reinterpret_cast<uint8_t*>(r + 1);
  return r;
}

TReadMark* readmark_create(const char* name, uint32_t lines) {
  // The line count comes from the object file. Line markers hold 16-bit line numbers, so the
  // bitmap never needs to cover more than 65536 lines, whatever the file claims.
  uint64_t covered = lines < READMARK_MAX_LINES ? lines : READMARK_MAX_LINES;
  TReadMark* r = rm_alloc(uint32_t((covered + 7) / 8 + 16));
  if (!r) return nullptr;
  std::strncpy(r->name, name, sizeof r->name - 1);
  r->lines = lines;
  std::memset(r->bitmap, 0, r->bitmap_bytes);
  readmark_link(r);
  return r;
}

void readmark_unlink(TReadMark* r) {
  if (!r->prev && rm_head != r) return;   // not in the list
  if (r->prev) r->prev->next = r->next;
  else if (rm_head == r) rm_head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
  rm_parked.push_back(r);
}

// A record made here is one block with its bitmap; a record of the file lies in a file block,
// which goes with the others at readmark_clear.
static void rm_free(TReadMark* r) {
  if (r->bitmap == reinterpret_cast<uint8_t*>(r + 1)) mem_free(r);
}

void readmark_clear() {
  while (rm_head) {
    TReadMark* r = rm_head;
    rm_head = r->next;
    rm_free(r);
  }
  for (TReadMark* r : rm_parked) rm_free(r);
  rm_parked.clear();
  for (uint8_t* b : rm_file_blocks) mem_free(b);
  rm_file_blocks.clear();
  rm_loaded = false;
  rm_damaged.clear();
}

// ---- the file ----

[[gnu::format(printf, 1, 2)]] static void rm_log(const char* fmt, ...) {
  char buf[768];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  debug_log(buf);
}

// The checks of one record's head: the name ends inside its field; the bitmap covers the lines
// (as far as line markers reach) and lies inside the `left` bytes behind the head. The reserved
// words are ignored.
static bool head_sound(const uint8_t* h, uint64_t left) {
  if (!std::memchr(h, 0, sizeof(TReadMark::name))) return false;
  uint32_t bytes = bytes_rd32(h + 128);
  uint32_t lines = bytes_rd32(h + 132);
  uint64_t covered = lines < READMARK_MAX_LINES ? lines : READMARK_MAX_LINES;
  return (covered + 7) / 8 <= bytes && bytes <= left;
}

// Links the records of a file read whole into `data` up to its end or the first damaged record.
// The records are made in one block and their bitmaps stay in `data`; both blocks join
// rm_file_blocks. Returns the bytes of the records taken.
static uint64_t load_block(uint8_t* data, uint64_t size) {
  uint64_t good = 0;
  size_t count = 0;
  while (size - good >= READMARK_RECORD_HEAD && head_sound(data + good, size - good - READMARK_RECORD_HEAD)) {
    good += READMARK_RECORD_HEAD + bytes_rd32(data + good + 128);
    count++;
  }
  if (!count) return 0;
  auto* records = static_cast<TReadMark*>(mem_alloc(int64_t(count * sizeof(TReadMark))));
  if (!records) return 0;
  std::memset(records, 0, count * sizeof(TReadMark));
  uint64_t at = 0;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* h = data + at;
    TReadMark* r = &records[i];
    std::memcpy(r->name, h, sizeof r->name);
    r->bitmap_bytes = bytes_rd32(h + 128);
    r->lines = bytes_rd32(h + 132);
    r->bitmap = data + at + READMARK_RECORD_HEAD;
    readmark_link(r);
    at += READMARK_RECORD_HEAD + r->bitmap_bytes;
  }
  rm_file_blocks.push_back(reinterpret_cast<uint8_t*>(records));
  rm_file_blocks.push_back(data);
  return good;
}

void readmark_load() {
  if (rm_loaded) return;
  rm_loaded = true;
  std::string path = app_root_path(READMARK_FILE);
  FILE* f = hostfs_fopen(path.c_str(), "rb");
  if (!f) return;
  long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  uint8_t* data = size > 0 && std::fseek(f, 0, SEEK_SET) == 0 ? static_cast<uint8_t*>(mem_alloc(size)) : nullptr;
  uint64_t got = data ? std::fread(data, 1, size_t(size), f) : 0;
  std::fclose(f);
  if (!data) return;
  uint64_t good = load_block(data, got);
  if (good < got) {
    rm_log("%s: damaged at byte %llu; the read marks before it are loaded", path.c_str(),
           (unsigned long long)good);
    rm_damaged.assign(data, data + got);
  }
  if (!good) mem_free(data);  // else the records' bitmaps live in it
}

void readmark_save() {
  if (!rm_loaded || !rm_head || cfg_load_save_disable()) return;
  std::string path = app_root_path(READMARK_FILE);
  hostfs_mkdirs(app_root_path("savedata"));
  if (!rm_damaged.empty()) {
    // The damaged file is kept beside before it is written over, so the marks behind the damage
    // are not lost unseen; while it cannot be kept, it is not written over either.
    std::string bad = path + ".bad";
    if (hostfs_write_atomic(bad.c_str(), rm_damaged.data(), rm_damaged.size()) != 0) {
      rm_log("%s: the damaged read-mark file could not be kept; it stays as it is", path.c_str());
      return;
    }
    rm_log("%s: the damaged read-mark file is kept here (%zu bytes)", bad.c_str(), rm_damaged.size());
    rm_damaged.clear();
  }
  // Newest record first; the writing stops at the first failure, and the old file then stays.
  HostFsWriter out;
  bool ok = out.open(path.c_str());
  while (TReadMark* r = rm_head) {
    uint8_t h[READMARK_RECORD_HEAD];
    std::memcpy(h, r->name, sizeof r->name);
    bytes_wr32(h + 128, r->bitmap_bytes);
    bytes_wr32(h + 132, r->lines);
    std::memset(h + 136, 0, 12);  // reserved; no addresses go into files
    ok = ok && out.write(h, sizeof h) && out.write(r->bitmap, r->bitmap_bytes);
    rm_head = r->next;
    rm_free(r);
  }
  if (!ok || out.commit() != 0) rm_log("%s: the read marks could not be written; the old file stays", path.c_str());
}
