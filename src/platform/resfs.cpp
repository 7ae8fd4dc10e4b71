// Resource file system: the mount list, folder indexes and the one resolver behind every lookup.
//
// Locking: fs_lock guards the mount list, every index and every lookup. Mounting is serialised
// by a second lock taken before fs_lock; a folder walk runs under that one only, builds its new
// index privately (pumping window messages as it goes) and swaps it in under fs_lock, so window
// hooks that run during the walk never wait on fs_lock. Nothing here changes the current
// directory: folder entries keep absolute paths.
#include "platform/resfs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "host/cp932.h"
#include "host/fs.h"
#include "host/signal.h"
#include "platform/hash.h"
#include "platform/msgbox.h"
#include "platform/wnd.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kIndexStep = 1000;

// One file of a folder mount. The name lives in the index's name pool.
struct FolderEntry {
  uint64_t key;
  uint32_t name;    // offset in FolderIndex::names
  uint32_t folder;  // index in FolderIndex::folders
  uint32_t next;    // next entry with the same key, in index order
};

// Open addressing from a key to the first and the last entry (in index order) of a folder
// index that hold it, so that entries of one key chain up in index order.
class KeyTable {
 public:
  static constexpr uint32_t kMissing = kNone;

  uint32_t find(uint64_t key) const {
    if (slots_.empty()) return kMissing;
    for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.first == kNone) return kMissing;
      if (s.key == key) return s.first;
    }
  }
  // The slot of `key`, made (with first = last = kNone) when it is not there yet.
  uint32_t* chain(uint64_t key, uint32_t** last) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.first == kNone) {
        s.key = key;
        used_++;
        *last = &s.last;
        return &s.first;
      }
      if (s.key == key) {
        *last = &s.last;
        return &s.first;
      }
    }
  }
  void reserve(size_t n) {
    while (slots_.size() < n * 2) grow();
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t first = kNone;  // kNone: free slot
    uint32_t last = kNone;
  };
  size_t slot_of(uint64_t key) const { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_; }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    size_t n = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(n, Slot());
    mask_ = n - 1;
    shift_ = 64;
    for (size_t m = n; m > 1; m >>= 1) shift_--;
    used_ = 0;
    for (const Slot& s : old) {
      if (s.first == kNone) continue;
      uint32_t* last;
      uint32_t* first = chain(s.key, &last);
      *first = s.first;
      *last = s.last;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t used_ = 0;
};

// Open addressing from an archive key straight to its entry's place and size, so that a hit
// reads one slot and nothing after it. A key that several entries share gives the first of them
// in index order (what a halving search of the sorted index finds). All-ones marks a free slot;
// an entry with that key is kept beside the table.
class ArcKeyTable {
 public:
  struct Slot {
    uint64_t key;
    uint32_t offset;
    uint32_t size;
  };

  const Slot* find(uint64_t key) const {
    if (key == kFree) return has_free_key_ ? &free_key_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return &s;
      if (s.key == kFree) return nullptr;
    }
  }
  // The table of an index (in index order), at most half full.
  void build(const std::vector<FsArcEntry>& entries) {
    size_t n = 1024;
    while (n < entries.size() * 2) n *= 2;
    slots_.assign(n, Slot{kFree, 0, 0});
    mask_ = n - 1;
    shift_ = 64;
    for (size_t m = n; m > 1; m >>= 1) shift_--;
    has_free_key_ = false;
    for (const FsArcEntry& e : entries) {
      if (e.key == kFree) {
        if (!has_free_key_) free_key_ = Slot{e.key, e.offset, e.size}, has_free_key_ = true;
        continue;
      }
      for (size_t i = slot_of(e.key);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.key == e.key) break;  // a later entry of a key already placed
        if (s.key == kFree) {
          s = Slot{e.key, e.offset, e.size};
          break;
        }
      }
    }
  }

 private:
  static constexpr uint64_t kFree = ~0ull;
  size_t slot_of(uint64_t key) const { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_; }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  Slot free_key_{};
  bool has_free_key_ = false;
};

struct FolderIndex {
  std::vector<FolderEntry> entries;
  std::string names;                      // NUL-terminated names as found
  std::vector<std::string> folders;       // absolute folder paths without a trailing ""
  std::vector<std::string> host_folders;  // the same folders as host paths, with a trailing "/"
  KeyTable by_key;
  int capacity = 0;

  const char* name_of(const FolderEntry& e) const { return names.c_str() + e.name; }
};

}  // namespace

struct TMount {
  std::string path;  // archive path, or folder path ending with "\"
  std::string name;
  uint8_t header[28] = {};
  std::vector<FsArcEntry> arc;  // sorted by key; crc32 keys (kind 1) or hash64 keys (kind 2)
  ArcKeyTable arc_keys;         // key -> place and size of the first entry with it
  bool has_arc = false;
  std::unique_ptr<FolderIndex> folder;
  int sound = 0;
  int kind = FS_KIND_FOLDER;

  bool loaded() const { return has_arc || folder != nullptr; }
};

namespace {

// ---- state ----

std::vector<std::unique_ptr<TMount>> mount_list;  // search order; records are never moved
std::string fs_base_folder;
int fs_index_depth = 0;  // folder walk in progress (guarded by mount_lock)
void (*pump_hook)() = nullptr;
void (*fatal_exit_hook)(int) = nullptr;

std::recursive_mutex& mount_lock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// ---- text helpers (CP932-aware) ----

// The last extension with its ".", or "" when the name has none.
const char* last_extension(const char* name) {
  const char* dot = cp932_strrchr(name, '.');
  return dot ? dot : "";
}

bool ends_with_separator(const std::string& s) {
  bool sep = false;
  for (size_t i = 0; i < s.size(); i++) {
    if (cp932_is_lead((unsigned char)s[i]) && i + 1 < s.size()) {
      i++;
      sep = false;
      continue;
    }
    sep = s[i] == '\\' || s[i] == '/';
  }
  return sep;
}

bool is_absolute(const std::string& p) { return !p.empty() && (p[0] == '/' || p[0] == '\\'); }

// The current directory as an engine path; empty when there is none, the code page cannot
// spell it exactly (a lossy path would name another folder) or it holds a "\\" (it would be
// read as the engine's separator): paths then stay relative.
std::string current_dir() {
  std::string cwd = hostfs_cwd();
  if (cwd.empty() || cwd.find('\\') != std::string::npos) return std::string();
  std::string text = utf8_to_cp932(cwd);
  if (cp932_to_utf8(text) != cwd) return std::string();
  return text;
}

std::string absolute(const std::string& p) {
  if (is_absolute(p)) return p;
  std::string cwd = current_dir();
  if (cwd.empty()) return p;
  if (!ends_with_separator(cwd)) cwd += '\\';
  return cwd + p;
}

// The inner text of every "[...]" part, in order; an opening bracket without a closing one ends
// the scan.
std::string bracket_text(const std::string& path) {
  std::string out;
  const char* s = path.c_str();
  for (;;) {
    const char* open = cp932_strchr(s, '[');
    if (!open) break;
    const char* close = cp932_strchr(open + 1, ']');
    if (!close) break;
    out.append(open + 1, close);
    s = close + 1;
  }
  return out;
}

// Box texts (printf formats with %s only).
const char* msg_duplicate() { return cp932_text("ファイル[ %s ]が[ %s ]と[ %s ]に存在します"); }
const char* msg_damaged() { return cp932_text("ファイル[%s]が破損しています。再インストールしてください"); }
const char* msg_ffopen() { return cp932_text("Ffopen : ファイル[%s]の読み込みで失敗しました"); }

void pump() {
  if (pump_hook) pump_hook();
}

// ---- folder walk ----

struct Walk {
  FolderIndex* idx;
  std::set<std::pair<uint64_t, uint64_t>> seen;  // folders already walked, by device and inode
                                                 // (symbolic-link loops)
};

bool skip_folder(const std::string& name) {
  if (name.empty() || name.back() == '.') return true;
  std::string low = name;
  cp932_lower(low);
  return low == "debuginfo" || low == "mdb" || cp932_strstr(low.c_str(), "backup") != nullptr;
}

// The last extension lower-cased into buf (up to 7 bytes with the "."), or "" when there is none
// or it is longer (no skipped extension is).
const char* short_ext(const char* name, char (&buf)[8]) {
  buf[0] = '\0';
  const char* ext = last_extension(name);
  size_t n = std::strlen(ext);
  if (n == 0 || n >= sizeof buf) return buf;
  for (size_t i = 0; i <= n; i++) {
    char c = ext[i];
    buf[i] = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
  }
  return buf;
}

bool is_txt(const char* name) {
  char buf[8];
  return std::strcmp(short_ext(name, buf), ".txt") == 0;
}

bool skip_file(const std::string& name) {
  static const char* const kSkip[] = {".lnk", ".exe", ".com", ".dll", ".log", ".sue",
                                      ".vix", ".mdb", ".vlh", ".db",  ".bat"};
  char buf[8];
  const char* ext = short_ext(name.c_str(), buf);
  if (!*ext) return false;
  for (const char* k : kSkip)
    if (std::strcmp(ext, k) == 0) return true;
  return false;
}

// A host folder as a box shows it: its own "/" separators, in the engine's code page.
std::string shown_folder(const std::string& host) {
  std::string h = host;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return utf8_to_cp932(h);
}

void add_entry(Walk& w, const std::string& folder, const std::string& host_folder,
               uint32_t& folder_id, const std::string& prefix, const std::string& file) {
  FolderIndex& idx = *w.idx;
  std::string text = prefix + file;
  cp932_lower(text);
  uint64_t key = hash64_string(text.c_str());

  uint32_t* last;
  uint32_t* first = idx.by_key.chain(key, &last);
  if (*first != kNone && !is_txt(file.c_str())) {
    for (uint32_t e = *first; e != kNone; e = idx.entries[e].next) {
      // Retry keeps both (the first one wins); Cancel ends the program.
      error_box_retry(msg_duplicate(), file.c_str(), shown_folder(idx.host_folders[idx.entries[e].folder]).c_str(),
                      shown_folder(host_folder).c_str());
    }
  }

  if (folder_id == kNone) {
    folder_id = (uint32_t)idx.folders.size();
    idx.folders.push_back(folder);
    std::string host = host_folder;
    if (host.empty() || host.back() != '/') host += '/';
    idx.host_folders.push_back(std::move(host));
  }
  if (idx.capacity == 0) {
    idx.capacity = kIndexStep;
    idx.entries.reserve((size_t)idx.capacity);
  }
  uint32_t id = (uint32_t)idx.entries.size();
  idx.entries.push_back(FolderEntry{key, (uint32_t)idx.names.size(), folder_id, kNone});
  idx.names.append(file);
  idx.names.push_back('\0');
  if (*first == kNone)
    *first = id;
  else
    idx.entries[*last].next = id;
  *last = id;
  if ((int)idx.entries.size() >= idx.capacity - 16) {
    idx.capacity += kIndexStep;
    idx.entries.reserve((size_t)idx.capacity);
  }
}

// Indexes one folder: `folder` is its engine path, `host` the host path the walk found it at (a
// child's is its parent's and the listed name: no lookup without case, so the walk takes time in
// proportion to the folders and files whatever the depth). `rel` is the path below the mounted
// folder ("" for the folder itself); only its bracketed parts make up the key prefix.
void walk_folder(Walk& w, const std::string& folder, const std::string& host, const std::string& rel) {
  HostStat st = hostfs_stat_host(host.c_str());
  if (st.exists && !w.seen.insert({st.device, st.inode}).second) return;
  std::vector<HostDirEntry> list;
  if (!hostfs_list_names_host(host.c_str(), list)) return;
  fs_index_depth++;
  std::string prefix = bracket_text(rel);
  uint32_t folder_id = kNone;  // a folder path enters the index with its first file
  for (const HostDirEntry& e : list) {
    if (e.hidden) continue;
    if (e.is_dir) {
      if (skip_folder(e.name)) continue;
      walk_folder(w, folder + "\\" + e.name, host + "/" + cp932_to_utf8(e.name),
                  rel.empty() ? e.name : rel + "\\" + e.name);
    } else {
      if (skip_file(e.name)) continue;
      add_entry(w, folder, host, folder_id, prefix, e.name);
    }
    host_end_check();   // Ctrl+C during a long walk before the window ends the program here
    pump();
  }
  fs_index_depth--;
}

// ---- loading a group (no fs_lock held) ----

struct Loaded {
  int result = FS_KIND_NONE;
  std::string path;
  uint8_t header[28] = {};
  std::vector<FsArcEntry> arc;
  ArcKeyTable arc_keys;
  bool has_arc = false;
  std::unique_ptr<FolderIndex> folder;
  int kind = FS_KIND_FOLDER;
};

FILE* open_regular(const std::string& path, const char* mode) {
  FILE* f = hostfs_fopen(path.c_str(), mode);
  if (!f) return nullptr;
  if (!hostfs_fstat(f).is_file) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

void load_group(const std::string& name, const std::string& base, Loaded& out) {
  std::string tries[2];
  int ntries = 0;
  if (!base.empty()) tries[ntries++] = base + name + ".arc";
  tries[ntries++] = name + ".arc";
  for (int i = 0; i < ntries; i++) {
    FILE* f = open_regular(tries[i], "rb");
    if (!f) continue;
    FsArcIndex ai;
    int r = fs_arc_read_file(f, ai);
    std::fclose(f);
    if (r != 0) {
      error_box(msg_damaged(), name.c_str());
      fs_fatal_exit(-1);
      return;  // not mounted
    }
    out.path = absolute(tries[i]);
    std::memcpy(out.header, ai.header, sizeof out.header);
    out.arc = std::move(ai.entries);
    out.arc_keys.build(out.arc);
    out.has_arc = true;
    out.kind = ai.version == 3 ? FS_KIND_ARC64 : FS_KIND_ARC;
    out.result = out.kind;
    return;
  }

  std::string dir;
  if (!base.empty() && hostfs_stat((base + name).c_str()).is_dir)
    dir = base + name;
  else if (hostfs_stat(name.c_str()).is_dir)
    dir = name;
  else
    return;
  while (ends_with_separator(dir) && dir.size() > 1) dir.pop_back();
  out.path = dir + "\\";
  out.kind = FS_KIND_FOLDER;
  auto idx = std::make_unique<FolderIndex>();
  Walk w;
  w.idx = idx.get();
  std::string folder = absolute(dir);
  walk_folder(w, folder, hostfs_path(folder.c_str()), "");
  if (idx->entries.empty()) return;
  out.folder = std::move(idx);
  out.result = FS_KIND_FOLDER;
}

TMount* find_mount(const char* name) {
  for (auto& m : mount_list)
    if (cp932_casecmp(m->name.c_str(), name) == 0) return m.get();
  return nullptr;
}

// Moves a loaded index into a record (under fs_lock); the old index is handed back to be
// released after the lock.
void install(TMount& m, Loaded& l, Loaded& old) {
  old.arc.swap(m.arc);
  std::swap(old.arc_keys, m.arc_keys);
  old.folder = std::move(m.folder);
  m.arc = std::move(l.arc);
  m.arc_keys = std::move(l.arc_keys);
  m.has_arc = l.has_arc;
  m.folder = std::move(l.folder);
  m.kind = l.kind;
  std::memcpy(m.header, l.header, sizeof m.header);
  if (m.loaded()) m.path = l.path;
}

// ---- the resolver ----

// What a lookup needs to know of a requested name, found in one pass: where its last component
// starts, whether it holds a "\", whether it is a sound name, and its lower-cased last component.
// What a lookup needs to know of a requested name, found in one pass: where its last component
// starts, whether it holds a "\", whether it is a sound name, and its lower-cased last component.
struct Keys {
  bool backslash = false;
  bool sound = false;
  bool has_crc = false, has_h64 = false;
  uint32_t crc = 0;
  uint64_t h64 = 0;
  const char* low;  // lower-cased last component, in buf or heap
  char buf[128];
  std::string heap;

  explicit Keys(const char* n) {
    const char* base = n;
    const char* dot = nullptr;
    const char* c = n;
    for (; *c; c++) {
      if (cp932_is_lead((unsigned char)*c) && c[1]) {
        c++;
        continue;
      }
      if (*c == '\\') backslash = true;
      if (*c == '\\' || *c == '/') {
        base = c + 1;
        dot = nullptr;
      } else if (*c == '.') {
        dot = c;
      }
    }
    size_t len = (size_t)(c - base);
    char* out = buf;
    if (len >= sizeof buf) {
      heap.resize(len);
      out = heap.data();
    }
    for (size_t i = 0; i < len; i++) {
      unsigned char ch = (unsigned char)base[i];
      if (cp932_is_lead(ch) && i + 1 < len) {
        out[i] = (char)ch;
        out[i + 1] = base[i + 1];
        i++;
      } else {
        out[i] = (ch >= 'A' && ch <= 'Z') ? (char)(ch + 32) : (char)ch;
      }
    }
    out[len] = '\0';
    low = out;
    if (dot && c - dot == 4) {
      const char* ext = out + (dot - base);
      sound = std::memcmp(ext, ".ogg", 4) == 0 || std::memcmp(ext, ".wav", 4) == 0;
    }
  }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  uint32_t crc32() {
    if (!has_crc) crc = crc32_string(low), has_crc = true;
    return crc;
  }
  uint64_t hash64() {
    if (!has_h64) h64 = hash64_string(low), has_h64 = true;
    return h64;
  }
};

enum HitKind { HIT_NONE, HIT_LOOSE, HIT_ARC };

struct Hit {
  HitKind kind = HIT_NONE;
  std::string path;
  uint32_t offset = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  FILE* f = nullptr;
};

// How a candidate is tried: opened with the caller's mode (fs_open) or only looked at.
struct Probe {
  const char* mode;  // null: test only
};

bool mode_is_text(const char* mode) { return std::strchr(mode, 'b') == nullptr; }
bool mode_writes(const char* mode) {
  return std::strpbrk(mode, "wa+") != nullptr;
}

bool try_loose(const std::string& path, const Probe& p, Hit& h) {
  if (p.mode) {
    FILE* f = hostfs_fopen(path.c_str(), p.mode);
    if (!f) return false;
    HostStat st = hostfs_fstat(f);
    if (!st.exists || st.is_dir) {
      std::fclose(f);
      return false;
    }
    h.f = f;
  } else {
    HostStat st = hostfs_stat(path.c_str());
    if (!st.exists || st.is_dir) return false;
    h.size = (int64_t)st.size;
    h.mtime = st.mtime;
  }
  h.kind = HIT_LOOSE;
  h.path = path;
  return true;
}

// A text-mode stream over one archive entry: reads stop at the entry's end.
struct EntryCookie {
  FILE* arc;
  int64_t base, size, pos;
};

ssize_t entry_read(void* c, char* buf, size_t n) {
  auto* e = (EntryCookie*)c;
  if (e->pos >= e->size) return 0;
  if ((int64_t)n > e->size - e->pos) n = (size_t)(e->size - e->pos);
  ssize_t got = pread(fileno(e->arc), buf, n, (off_t)(e->base + e->pos));
  if (got > 0) e->pos += got;
  return got < 0 ? -1 : got;
}

int entry_seek(void* c, off64_t* off, int whence) {
  auto* e = (EntryCookie*)c;
  int64_t at;
  switch (whence) {
    case SEEK_SET: at = 0; break;
    case SEEK_CUR: at = e->pos; break;
    case SEEK_END: at = e->size; break;
    default: return -1;
  }
  if ((*off < 0 && -*off > at) || (*off > 0 && *off > INT64_MAX - at)) return -1;
  e->pos = at + *off;
  *off = e->pos;
  return 0;
}

int entry_close(void* c) {
  auto* e = (EntryCookie*)c;
  int r = std::fclose(e->arc);
  delete e;
  return r;
}

FILE* open_entry(const TMount& m, const FsArcEntry& e, const char* mode) {
  if (mode_writes(mode)) return nullptr;  // archives are never written through a lookup
  FILE* f = hostfs_fopen(m.path.c_str(), "rb");
  if (!f) return nullptr;
  if (!mode_is_text(mode)) {
    if (fseeko(f, (off_t)e.offset, SEEK_SET) != 0) {
      std::fclose(f);
      return nullptr;
    }
    return f;
  }
  auto* c = new EntryCookie{f, e.offset, e.size, 0};
  cookie_io_functions_t io = {entry_read, nullptr, entry_seek, entry_close};
  FILE* s = fopencookie(c, "r", io);
  if (!s) {
    std::fclose(f);
    delete c;
  }
  return s;
}

std::string host_name(const char* cp932_name) {
  for (const char* c = cp932_name; *c; c++)
    if ((unsigned char)*c >= 0x80) return cp932_to_utf8(cp932_name);
  return cp932_name;  // ASCII is the same in both
}

// A folder entry, reached by the host path its walk found (no case-free lookup needed).
bool try_entry(const FolderIndex& idx, const FolderEntry& e, const Probe& p, Hit& h) {
  std::string host = idx.host_folders[e.folder] + host_name(idx.name_of(e));
  auto engine_path = [&] { return idx.folders[e.folder] + "\\" + idx.name_of(e); };
  if (p.mode && mode_writes(p.mode)) return try_loose(engine_path(), p, h);
  HostStat st;
  if (p.mode) {
    FILE* f = hostfs_fopen_host(host.c_str(), p.mode);
    if (!f) return false;
    st = hostfs_fstat(f);
    if (!st.exists || st.is_dir) {
      std::fclose(f);
      return false;
    }
    h.f = f;
  } else {
    st = hostfs_stat_host(host.c_str());
    if (!st.exists || st.is_dir) return false;
    h.size = (int64_t)st.size;
    h.mtime = st.mtime;
  }
  h.kind = HIT_LOOSE;
  h.path = engine_path();
  return true;
}

bool resolve_mounts(Keys& k, const Probe& p, Hit& h) {
  for (auto& mp : mount_list) {
    const TMount& m = *mp;
    if (m.folder) {
      const FolderIndex& idx = *m.folder;
      for (uint32_t i = idx.by_key.find(k.hash64()); i != kNone; i = idx.entries[i].next)
        if (try_entry(idx, idx.entries[i], p, h)) return true;
    } else if (m.has_arc) {
      const ArcKeyTable::Slot* e = m.arc_keys.find(m.kind == FS_KIND_ARC ? k.crc32() : k.hash64());
      if (!e) continue;
      if (p.mode) {
        h.f = open_entry(m, FsArcEntry{e->key, e->offset, e->size}, p.mode);
        if (!h.f) continue;
      }
      h.kind = HIT_ARC;
      h.path = m.path;
      h.offset = e->offset;
      h.size = e->size;
      return true;
    }
  }
  return false;
}

// The one search order: base folder first for most names, last for sound names; a name with
// a "\" only in the base folder. Called under fs_lock.
bool resolve(const char* name, const Probe& p, Hit& h) {
  if (!name || !*name) return false;
  Keys k(name);
  bool base = !fs_base_folder.empty();
  if (!k.sound && base && try_loose(fs_base_folder + name, p, h)) return true;
  if (k.backslash) return false;
  if (resolve_mounts(k, p, h)) return true;
  if (k.sound && base && try_loose(fs_base_folder + name, p, h)) return true;
  return false;
}

// FILETIME: 100 ns units since 1601-01-01.
uint64_t to_filetime(int64_t unix_seconds) {
  return (uint64_t)(unix_seconds + 11644473600LL) * 10000000ull;
}

}  // namespace

// ---- operations ----

std::recursive_mutex& fs_lock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

void fs_set_base_folder(const char* folder) {
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  fs_base_folder = folder ? folder : "";
  if (!fs_base_folder.empty() && !ends_with_separator(fs_base_folder)) fs_base_folder += '\\';
}

const char* fs_get_base_folder() { return fs_base_folder.c_str(); }

int fs_mount(const char* name, int sound) {
  if (!name) return FS_KIND_NONE;
  std::lock_guard<std::recursive_mutex> serial(mount_lock());
  if (fs_index_depth > 0) return FS_KIND_NONE;  // called from a hook during a folder walk
  TMount* m;
  std::string base;
  {
    std::lock_guard<std::recursive_mutex> g(fs_lock());
    m = find_mount(name);
    if (m && m->kind == FS_KIND_ARC && m->has_arc) return FS_KIND_ARC;
    base = fs_base_folder;
  }
  Loaded l;
  load_group(name, base, l);
  Loaded old;
  int result = l.result;
  {
    std::lock_guard<std::recursive_mutex> g(fs_lock());
    if (m) {
      install(*m, l, old);
    } else if (result != FS_KIND_NONE) {
      auto rec = std::make_unique<TMount>();
      rec->name = name;
      rec->sound = sound;
      install(*rec, l, old);
      mount_list.push_back(std::move(rec));
    }
  }
  return result;  // `old` is released here, outside fs_lock
}

TMount* fs_unmount(const char* name) {
  if (!name) return nullptr;
  Loaded old;
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  TMount* m = find_mount(name);
  if (!m) return nullptr;
  Loaded empty;
  install(*m, empty, old);
  return m;
}

int fs_mount_kind(const char* name) {
  if (!name) return FS_KIND_NONE;
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  TMount* m = find_mount(name);
  return m && m->loaded() ? m->kind : FS_KIND_NONE;
}

std::vector<FsMountInfo> fs_mount_list() {
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  std::vector<FsMountInfo> out;
  for (auto& m : mount_list) {
    FsMountInfo i;
    i.name = m->name;
    i.path = m->path;
    i.kind = m->loaded() ? m->kind : FS_KIND_NONE;
    i.sound = m->sound;
    if (m->folder) {
      i.count = (int)m->folder->entries.size();
      i.capacity = m->folder->capacity;
    } else {
      i.count = (int)m->arc.size();
    }
    out.push_back(std::move(i));
  }
  return out;
}

FILE* fs_open(const char* name, const char* mode) {
  if (!mode) return nullptr;
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  Hit h;
  Probe p{mode};
  return resolve(name, p, h) ? h.f : nullptr;
}

FILE* Ffopen(const char* name, const char* mode) {
  for (;;) {
    if (FILE* f = fs_open(name, mode)) return f;
    error_box_retry(msg_ffopen(), name ? name : "");  // returns only on Retry
  }
}

int fs_exists(const char* name) {
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  Hit h;
  return resolve(name, Probe{nullptr}, h) ? 1 : 0;
}

bool fs_locate_path(const char* name, std::string& out) {
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  Hit h;
  if (!resolve(name, Probe{nullptr}, h)) {
    out.clear();
    return false;
  }
  out = std::move(h.path);
  return true;
}

char* fs_locate(const char* name, char* buf, size_t size) {
  if (!buf || size == 0) return nullptr;
  buf[0] = '\0';
  std::string path;
  if (!fs_locate_path(name, path) || path.size() >= size) return nullptr;
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return buf;
}

int64_t fs_file_size(const char* name) {
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  Hit h;
  return resolve(name, Probe{nullptr}, h) ? h.size : 0;
}

uint64_t fs_file_time(const char* name) {
  std::lock_guard<std::recursive_mutex> g(fs_lock());
  Hit h;
  if (!resolve(name, Probe{nullptr}, h) || h.kind != HIT_LOOSE) return 0;
  return to_filetime(h.mtime);
}

void fs_set_pump_hook(void (*hook)()) { pump_hook = hook; }
void fs_set_fatal_exit_hook(void (*hook)(int)) { fatal_exit_hook = hook; }

void fs_fatal_exit(int code) {
  if (fatal_exit_hook) {
    fatal_exit_hook(code);
    return;
  }
  wnd_call_exit_hook();  // the orderly shutdown, once start-up has installed it
  std::exit(code);
}

void fs_clear_all() {
  std::lock_guard<std::recursive_mutex> serial(mount_lock());
  std::vector<std::unique_ptr<TMount>> old;
  {
    std::lock_guard<std::recursive_mutex> g(fs_lock());
    old.swap(mount_list);
    fs_base_folder.clear();
  }
}
