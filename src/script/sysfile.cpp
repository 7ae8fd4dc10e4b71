// The system file and the name flags (see sysfile.h).
#include "script/sysfile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "platform/config.h"
#include "platform/hash.h"
#include "platform/paths.h"
#include "script/error.h"
#include "script/savepack.h"
#include "script/thread.h"
#include "script/var.h"

namespace {

constexpr const char* kFile = "savedata\\velmar_system.mss";
constexpr int32_t ROOM = 1024;

uint8_t header[SYSFILE_HEADER_SIZE];
bool read_done = false;  // the first engine reset has read the file (or found none)
// A damaged file as it was read, kept beside as ".bad" before the next write goes over it; one
// that could not even be read whole is moved aside instead.
std::vector<uint8_t> damaged;
bool damaged_unread = false;

uint32_t flag_at(int i) { return bytes_rd32(header + SYSFILE_AT_FLAGS + 4 * i); }

// The entry that holds the key, else the first free one, else NAME_FLAG_COUNT (full).
int flag_find(uint32_t key) {
  for (int i = 0; i < NAME_FLAG_COUNT; i++) {
    uint32_t e = flag_at(i);
    if (e == key || e == 0) return i;
  }
  return NAME_FLAG_COUNT;
}

void report(const char* utf8) {
  std::fprintf(stderr, "velmar: %s\n", utf8);
  debug_log(utf8_to_cp932(utf8).c_str());
}

// Checks the records and blob behind a header whose magic is right, and restores the "#"
// globals from them; false (and nothing restored) when anything does not fit the file.
bool restore(const uint8_t* d, size_t size) {
  int32_t count = int32_t(bytes_rd32(d + SYSFILE_AT_COUNT));
  int32_t blob = int32_t(bytes_rd32(d + SYSFILE_AT_BLOB_SIZE));
  if (count < 0 || blob < 0) return false;
  int64_t at_blob = SYSFILE_HEADER_SIZE + int64_t(count) * SAVE_RECORD_SIZE;
  if (at_blob + blob != int64_t(size)) return false;
  const uint8_t* rec = d + SYSFILE_HEADER_SIZE;
  SaveBlob b(d + at_blob, blob);
  for (int32_t i = 0; i < count; i++)
    if (!b.check(rec + int64_t(i) * SAVE_RECORD_SIZE)) return false;
  TVarTable* p = var_table(SCOPE_PERSISTENT);
  var_table_reserve(p, count + ROOM);
  for (int32_t i = 0; i < count; i++)
    value_unpack(&p->vars[i], rec + int64_t(i) * SAVE_RECORD_SIZE, b, SCOPE_PERSISTENT);
  p->count = count;
  return true;
}

// The damaged file read at start is kept beside as ".bad" before it is written over, so that
// what it held is not lost unseen; false while it cannot be kept (it is not written over then).
bool keep_damaged(const std::string& path) {
  if (damaged.empty() && !damaged_unread) return true;
  std::string bad = path + ".bad";
  bool kept = damaged_unread
                  ? hostfs_rename(path.c_str(), bad.c_str()) == 0
                  : hostfs_write_atomic(bad.c_str(), damaged.data(), damaged.size()) == 0;
  if (!kept) {
    report("savedata\\velmar_system.mss: the damaged file could not be kept; it stays as it is");
    return false;
  }
  report("savedata\\velmar_system.mss.bad: the damaged system file is kept here");
  damaged.clear();
  damaged_unread = false;
  return true;
}

int bi_name_flag_set(int argc) {
  stack_push_int(name_flag_add(arg_str(argc, 1)));
  return 0;
}

int bi_name_flag_test(int argc) {
  stack_push_int(name_flag_has(arg_str(argc, 1)));
  return 0;
}

const BuiltinBinding kBindings[] = {
    {"name_flag_set", bi_name_flag_set},
    {"name_flag_test", bi_name_flag_test},
};

}  // namespace

void system_file_read() {
  if (read_done) return;
  read_done = true;
  std::memset(header, 0, sizeof header);
  var_table_clear(var_table(SCOPE_PERSISTENT));
  FileBytes file;
  int rc = save_read_file(app_root_path(kFile), &file);
  if (rc == -1) return;
  if (rc != 0) {
    damaged_unread = true;
    return;
  }
  const uint8_t* d = file.data.get();
  if (file.size >= size_t(SYSFILE_HEADER_SIZE)) {
    std::memcpy(header, d, SYSFILE_HEADER_SIZE);
    if (std::memcmp(header, SYSFILE_MAGIC, sizeof SYSFILE_MAGIC) == 0 && restore(d, file.size))
      return;
    report("エターナルフラグの読み込みに失敗しました");
  }  // a short header is silent
  damaged.assign(d, d + file.size);
}

int system_file_write() {
  if (!read_done || cfg_load_save_disable()) return 0;
  TVarTable* p = var_table(SCOPE_PERSISTENT);
  std::memcpy(header, SYSFILE_MAGIC, sizeof SYSFILE_MAGIC);
  bytes_wr32(header + SYSFILE_AT_COUNT, uint32_t(p->count));
  // The file is packed from clones, as a save is packed from its snapshot.
  std::vector<TValue> clones(size_t(p->count));
  for (int32_t i = 0; i < p->count; i++) value_pack_size(&p->vars[i], 0);
  for (int32_t i = 0; i < p->count; i++) value_clone(&clones[size_t(i)], &p->vars[i]);
  PackTable table{clones.data(), p->count};
  int64_t blob = values_blob_size({&table, 1});
  int rc = -1;
  if (blob >= 0) {
    bytes_wr32(header + SYSFILE_AT_BLOB_SIZE, uint32_t(blob));
    size_t at_blob = SYSFILE_HEADER_SIZE + size_t(p->count) * SAVE_RECORD_SIZE;
    size_t total = at_blob + size_t(blob);
    std::unique_ptr<uint8_t[]> file(new uint8_t[total]);
    std::memcpy(file.get(), header, SYSFILE_HEADER_SIZE);
    values_pack_all({&table, 1}, file.get() + SYSFILE_HEADER_SIZE, file.get() + at_blob);
    hostfs_mkdir(app_root_path("savedata"));
    std::string path = app_root_path(kFile);
    if (keep_damaged(path)) rc = hostfs_write_atomic(path.c_str(), file.get(), total);
  }
  for (TValue& v : clones) value_release(&v);
  return rc;
}

uint32_t name_flag_key(const char* name) {
  std::string s(name, cp932_cut(name, std::strlen(name), NAME_FLAG_NAME_MAX));
  if (const char* dot = cp932_strchr(s.c_str(), '.')) s.resize(size_t(dot - s.c_str()));
  cp932_lower(s);
  return crc32_string(s.c_str());
}

int name_flag_add(const char* name) {
  uint32_t key = name_flag_key(name);
  if (key == 0) return 0;
  int i = flag_find(key);
  if (i == NAME_FLAG_COUNT) return -1;
  bytes_wr32(header + SYSFILE_AT_FLAGS + 4 * i, key);
  return 0;
}

int name_flag_has(const char* name) {
  uint32_t key = name_flag_key(name);
  if (key == 0) return 0;
  int i = flag_find(key);
  return i < NAME_FLAG_COUNT && flag_at(i) == key ? 1 : 0;
}

std::span<const BuiltinBinding> sysfile_builtins() { return kBindings; }

void system_file_forget() {
  var_table_clear(var_table(SCOPE_PERSISTENT));
  std::memset(header, 0, sizeof header);
  read_done = false;
  damaged.clear();
  damaged_unread = false;
}
