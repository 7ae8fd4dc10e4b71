// Settings store in plain files. Layout under the store folder:
//   .lock                         the lock taken around every access (shared to read)
//   user/<key>/<key>/.values      the values of HKEY_CURRENT_USER\<key>\<key>
//   machine/...                   the machine root
// A key folder's name is the key name with ASCII letters folded to lower case (trail bytes of
// double-byte characters untouched) and every byte outside [a-z0-9_-] or a "." at its start
// written as "%xx", so any name maps to one safe folder name and back.
//
// The values file is text: a header line, then one line per value,
//   t <name> <text>      a text value
//   n <name> <decimal>   a number value
// with bytes outside 0x21..0x7E and "%" written as "%xx". A file whose header is not ours is
// read as holding no values and is never written over.
#include "host/store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/cp932.h"
#include "host/fs.h"

namespace {

constexpr const char* kHeader = "VELMAR-STORE 1";
constexpr const char* kValuesFile = ".values";
constexpr size_t kMaxFileBytes = 64u << 20;   // a values file is never larger than this
constexpr size_t kMaxNameBytes = 255;         // longest folder name of one key (NAME_MAX)

std::string store_dir_override;

struct Entry {
  std::string name;   // as given (CP932)
  StoreValue value;
};

// ASCII case folding that leaves trail bytes alone.
std::string fold(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); i++) {
    unsigned char c = (unsigned char)out[i];
    if (cp932_is_lead(c) && i + 1 < out.size()) {
      i++;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = (char)(c - 'A' + 'a');
    }
  }
  return out;
}

const char kHex[] = "0123456789abcdef";

void put_escaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes "%xx" escapes; false on a malformed escape.
bool unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return false;
    int h = hex_digit(s[i + 1]), l = hex_digit(s[i + 2]);
    if (h < 0 || l < 0) return false;
    out.push_back((char)(h * 16 + l));
    i += 2;
  }
  return true;
}

std::string folder_name(std::string_view key) {
  std::string f = fold(key);
  std::string out;
  for (size_t i = 0; i < f.size(); i++) {
    unsigned char c = (unsigned char)f[i];
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 (c == '.' && i > 0);
    if (plain) out.push_back((char)c); else put_escaped(out, c);
  }
  return out;
}

std::string escape_field(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && c != '%') out.push_back((char)c); else put_escaped(out, c);
  }
  return out;
}

// The key's levels, split at "\" outside double-byte characters; empty levels are dropped.
bool split_path(const char* path, std::vector<std::string>& levels) {
  levels.clear();
  if (!path) return false;
  std::string cur;
  for (size_t i = 0; path[i]; i++) {
    unsigned char c = (unsigned char)path[i];
    if (cp932_is_lead(c) && path[i + 1]) {
      cur.push_back((char)c);
      cur.push_back(path[++i]);
    } else if (c == '\\') {
      if (!cur.empty()) levels.push_back(cur);
      cur.clear();
    } else {
      cur.push_back((char)c);
    }
  }
  if (!cur.empty()) levels.push_back(cur);
  return true;
}

std::string home_dir() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  struct passwd pw, *res = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
  return std::string();
}

// Host folder of a key; empty when the path is unusable.
std::string key_folder(StoreRoot root, const char* path) {
  std::string base = store_dir();
  std::vector<std::string> levels;
  if (base.empty() || !split_path(path, levels)) return std::string();
  std::string out = base + (root == STORE_MACHINE ? "/machine" : "/user");
  for (const std::string& l : levels) {
    std::string f = folder_name(l);
    if (f.size() > kMaxNameBytes) return std::string();
    out += "/" + f;
  }
  return out;
}

int mkdirs(const std::string& dir) {
  if (dir.empty()) return -1;
  for (size_t i = 1; i <= dir.size(); i++) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  struct stat st;
  return (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The store's lock, held for the lifetime of the object.
class StoreLock {
 public:
  explicit StoreLock(bool exclusive) {
    std::string base = store_dir();
    if (base.empty()) return;
    if (exclusive && mkdirs(base) != 0) return;
    fd_ = open((base + "/.lock").c_str(), (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);   // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class Load { ok, missing, foreign };

// Reads a key's values. A missing file is an empty key; a file that is not ours is `foreign`.
Load read_values(const std::string& folder, std::vector<Entry>& out) {
  // The first time this process opens a key, the temporary files that killed writers left
  // in its folder go.
  static std::mutex swept_mutex;
  static std::set<std::string> swept;
  bool unswept;
  {
    std::lock_guard<std::mutex> g(swept_mutex);
    unswept = swept.insert(folder).second;
  }
  if (unswept) hostfs_remove_stale_temps(folder.c_str());
  out.clear();
  // Not blocking: a FIFO in place of the file is refused below instead of waited on.
  int fd = open((folder + "/" + kValuesFile).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Load::missing;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kMaxFileBytes) {
    close(fd);
    return Load::foreign;
  }
  std::string data;
  data.resize((size_t)st.st_size);
  size_t got = 0;
  while (got < data.size()) {
    ssize_t r = read(fd, &data[got], data.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += (size_t)r;
  }
  close(fd);
  data.resize(got);

  std::string_view rest(data);
  bool first = true;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = (nl == std::string_view::npos) ? std::string_view() : rest.substr(nl + 1);
    if (first) {
      if (line != kHeader) return Load::foreign;
      first = false;
      continue;
    }
    // "<t|n> <name> <field>"; a line that does not parse is skipped. The nameless value
    // with an empty text is the shortest line: "t" and two blanks.
    if (line.size() < 3 || line[1] != ' ') continue;
    size_t sp = line.find(' ', 2);
    if (sp == std::string_view::npos) continue;
    Entry e;
    std::string field;
    if (!unescape(line.substr(2, sp - 2), e.name) || !unescape(line.substr(sp + 1), field)) continue;
    if (line[0] == 't') {
      e.value.type = STORE_TEXT;
      e.value.text = field;
    } else if (line[0] == 'n') {
      char* end = nullptr;
      errno = 0;
      unsigned long long v = std::strtoull(field.c_str(), &end, 10);
      if (field.empty() || *end || errno || v > 0xFFFFFFFFull) continue;
      e.value.type = STORE_NUMBER;
      e.value.number = (uint32_t)v;
    } else {
      continue;
    }
    out.push_back(std::move(e));
  }
  if (first) return Load::foreign;   // an empty file has no header either
  return Load::ok;
}

// Replaces the values file by a complete new one; the old file stays on any failure.
int write_values(const std::string& folder, const std::vector<Entry>& entries, bool flush) {
  std::string text = std::string(kHeader) + "\n";
  for (const Entry& e : entries) {
    if (e.value.type == STORE_TEXT) {
      text += "t " + escape_field(e.name) + " " + escape_field(e.value.text) + "\n";
    } else if (e.value.type == STORE_NUMBER) {
      text += "n " + escape_field(e.name) + " " + std::to_string(e.value.number) + "\n";
    }
  }
  if (text.size() > kMaxFileBytes) return -1;
  std::string final_path = folder + "/" + kValuesFile;
  // Values are private to the user; an unflushed write skips the syncs.
  HostFsWriter w;
  if (!w.open_host(final_path.c_str(), 0600, flush)) return -1;
  w.write(text.data(), text.size());
  return w.commit();
}

bool same_value(const StoreValue& a, const StoreValue& b) {
  if (a.type != b.type) return false;
  return a.type == STORE_TEXT ? a.text == b.text : a.type != STORE_NUMBER || a.number == b.number;
}

// Syncs a key's values file and its folder to disk, as a flushed write leaves them (a folder
// the file system cannot sync counts as synced, as for the writer); 0 or -1.
int sync_values(const std::string& folder) {
  int fd = open((folder + "/" + kValuesFile).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const bool ok = fsync(fd) == 0;
  close(fd);
  if (!ok) return -1;
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  const int rc = fsync(dfd), err = errno;
  close(dfd);
  return rc != 0 && err != EINVAL && err != EROFS ? -1 : 0;
}

Entry* find(std::vector<Entry>& entries, const char* name) {
  std::string want = fold(name);
  for (Entry& e : entries) {
    if (fold(e.name) == want) return &e;
  }
  return nullptr;
}

int set_value(StoreRoot root, const char* path, const char* name, const StoreValue& v, bool flush) {
  if (!name) return -1;
  std::string folder = key_folder(root, path);
  if (folder.empty()) return -1;
  StoreLock lock(true);
  if (!lock.held() || mkdirs(folder) != 0) return -1;
  std::vector<Entry> entries;
  const Load load = read_values(folder, entries);
  if (load == Load::foreign) return -1;
  if (Entry* e = find(entries, name)) {
    // The same value again: the file would come out as it is, so it is left alone (a flush
    // form still makes sure it is on disk).
    if (load == Load::ok && same_value(e->value, v)) return flush ? sync_values(folder) : 0;
    e->value = v;
  } else {
    entries.push_back(Entry{name, v});
  }
  return write_values(folder, entries, flush);
}

}  // namespace

std::string store_dir() {
  if (!store_dir_override.empty()) return store_dir_override;
  const char* d = std::getenv("VELMAR_STORE_DIR");
  if (d && *d) return d;
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') return std::string(x) + "/velmar";
  std::string h = home_dir();
  if (h.empty()) return std::string();
  return h + "/.config/velmar";
}

void store_set_dir(const char* dir) { store_dir_override = dir ? dir : ""; }

int store_key_exists(StoreRoot root, const char* path) {
  std::string folder = key_folder(root, path);
  return (!folder.empty() && is_dir(folder)) ? 1 : 0;
}

int store_get(StoreRoot root, const char* path, const char* name, StoreValue& out) {
  out = StoreValue();
  if (!name) return -1;
  std::string folder = key_folder(root, path);
  if (folder.empty() || !is_dir(folder)) return -1;
  StoreLock lock(false);
  std::vector<Entry> entries;
  if (read_values(folder, entries) != Load::ok) return -1;
  Entry* e = find(entries, name);
  if (!e) return -1;
  out = e->value;
  return 0;
}

int store_set_text(StoreRoot root, const char* path, const char* name, const char* text, bool flush) {
  StoreValue v;
  v.type = STORE_TEXT;
  v.text = text ? text : "";
  return set_value(root, path, name, v, flush);
}

int store_set_number(StoreRoot root, const char* path, const char* name, uint32_t n, bool flush) {
  StoreValue v;
  v.type = STORE_NUMBER;
  v.number = n;
  return set_value(root, path, name, v, flush);
}

int store_delete_value(StoreRoot root, const char* path, const char* name) {
  if (!name) return -1;
  std::string folder = key_folder(root, path);
  if (folder.empty() || !is_dir(folder)) return -1;
  StoreLock lock(true);
  if (!lock.held()) return -1;
  std::vector<Entry> entries;
  if (read_values(folder, entries) != Load::ok) return -1;
  std::string want = fold(name);
  for (size_t i = 0; i < entries.size(); i++) {
    if (fold(entries[i].name) == want) {
      entries.erase(entries.begin() + (long)i);
      return write_values(folder, entries, false);
    }
  }
  return -1;
}

int store_subkey_names(StoreRoot root, const char* path, std::vector<std::string>& names) {
  names.clear();
  std::string folder = key_folder(root, path);
  if (folder.empty()) return -1;
  StoreLock lock(false);
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  while (dirent* de = readdir(d)) {
    if (de->d_name[0] == '.') continue;   // ".", "..", the values file and its temporaries
    std::string sub = folder + "/" + de->d_name;
    std::string name;
    if (!is_dir(sub) || !unescape(de->d_name, name)) continue;
    names.push_back(name);
  }
  closedir(d);
  return 0;
}

int store_key_info(StoreRoot root, const char* path, int* subkeys, int* values) {
  std::vector<std::string> names;
  if (store_subkey_names(root, path, names) != 0) return -1;
  std::string folder = key_folder(root, path);
  std::vector<Entry> entries;
  {
    StoreLock lock(false);
    read_values(folder, entries);
  }
  if (subkeys) *subkeys = (int)names.size();
  if (values) *values = (int)entries.size();
  return 0;
}

int store_delete_key(StoreRoot root, const char* path) {
  std::vector<std::string> levels;
  split_path(path, levels);
  if (levels.empty()) return -1;   // the roots themselves are never deleted
  std::string folder = key_folder(root, path);
  if (folder.empty() || !is_dir(folder)) return -1;
  StoreLock lock(true);
  if (!lock.held()) return -1;
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  std::vector<std::string> files;
  bool has_sub = false;
  while (dirent* de = readdir(d)) {
    std::string n = de->d_name;
    if (n == "." || n == "..") continue;
    if (is_dir(folder + "/" + n)) has_sub = true;
    else if (n.rfind(kValuesFile, 0) == 0) files.push_back(n);
  }
  closedir(d);
  if (has_sub) return -1;
  for (const std::string& f : files) unlink((folder + "/" + f).c_str());
  return rmdir(folder.c_str()) == 0 ? 0 : -1;
}
