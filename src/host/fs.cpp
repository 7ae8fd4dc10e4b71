// Files with engine-style names on a case-sensitive POSIX file system.
//
// An engine name is split into components at "\" and "/" (never at a trail byte that happens to
// be 0x5C), each component is converted to UTF-8 and matched against the real folder: the exact
// name first, else the first name that is equal with ASCII letters folded. Folder listings are
// cached per folder (so a miss is cached too: it is simply a name absent from the listing) and
// every change made through this layer drops the listings it affects. "." and ".." are resolved
// by the text of the path. The current directory is never changed; relative names are relative
// to it. A read-only open tries the name as spelled first: when every component exists with that
// spelling, it is the name the lookup gives, so no folder is looked at.
#include "host/fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "host/cp932.h"

namespace {

// One folder as last read.
struct Listing {
  bool readable = false;
  std::unordered_set<std::string> exact;
  std::unordered_map<std::string, std::string> folded;  // folded name -> smallest real name
};

constexpr size_t kMaxCachedFolders = 2048;

std::mutex fs_mutex;
std::unordered_map<std::string, Listing> listings;  // key: absolute host folder path
std::atomic<long> fail_after{-1};
std::atomic<unsigned> temp_counter{0};

std::string fold_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// A resolved name: the host path and the folder that holds its last component.
struct Resolved {
  std::string path;    // as handed to the system: relative names stay relative
  std::string dir;     // path up to and with the last "/" (empty for a bare relative name)
  std::string leaf;    // last component (empty for the base folder itself)
  std::string parent;  // absolute host path of the folder holding the last component
  std::string abs;     // absolute host path of the whole name
  bool has_leaf = false;
};

std::string cwd_path() {
  std::string cwd = hostfs_cwd();
  return cwd.empty() ? "." : cwd;
}

std::string join(const std::string& dir, const std::string& leaf) {
  if (dir.empty() || dir == ".") return leaf;
  if (dir == "/") return "/" + leaf;
  return dir + "/" + leaf;
}

// Listing of an absolute folder path, read on first use. Caller holds fs_mutex.
const Listing& listing_of(const std::string& abs) {
  auto it = listings.find(abs);
  if (it != listings.end()) return it->second;
  if (listings.size() >= kMaxCachedFolders) listings.clear();
  Listing l;
  if (DIR* d = opendir(abs.c_str())) {
    l.readable = true;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string f = fold_ascii(n);
      auto [pos, inserted] = l.folded.emplace(f, n);
      if (!inserted && n < pos->second) pos->second = n;
      l.exact.insert(std::move(n));
    }
    closedir(d);
  }
  return listings.emplace(abs, std::move(l)).first->second;
}

// Splits an engine name at "\" and "/" outside double-byte characters.
std::vector<std::string> split_engine(const char* name, bool& absolute) {
  absolute = name[0] == '\\' || name[0] == '/';
  return cp932_split_path(name);
}

// Caller holds fs_mutex.
Resolved resolve_locked(const char* name) {
  bool absolute = false;
  std::vector<std::string> parts = split_engine(name ? name : "", absolute);
  const std::string base_abs = absolute ? "/" : cwd_path();
  // Components of the result after the base, as real (or to-be-created) host names.
  std::vector<std::string> out;
  size_t leading_up = 0;  // ".." above a relative base, kept as written
  bool exists_so_far = true;
  for (const std::string& raw : parts) {
    if (raw == ".") continue;
    if (raw == "..") {
      if (!out.empty()) {
        out.pop_back();
      } else if (!absolute) {
        leading_up++;
      }
      continue;
    }
    std::string comp = cp932_to_utf8(raw);
    if (exists_so_far) {
      std::string dir_abs = base_abs;
      for (size_t i = 0; i < leading_up; i++) dir_abs = join(dir_abs, "..");
      for (const std::string& o : out) dir_abs = join(dir_abs, o);
      const Listing& l = listing_of(dir_abs);
      if (!l.readable) {
        out.push_back(comp);  // unreadable or not a folder: take the name as written
        continue;
      }
      if (l.exact.count(comp)) {
        out.push_back(comp);
        continue;
      }
      auto it = l.folded.find(fold_ascii(comp));
      if (it != l.folded.end()) {
        out.push_back(it->second);
        continue;
      }
      exists_so_far = false;  // everything below a missing component is as written
    }
    out.push_back(comp);
  }
  Resolved r;
  std::string rel;  // every component but the last, without the base
  for (size_t i = 0; i < leading_up; i++) rel = join(rel, "..");
  for (size_t i = 0; i + 1 < out.size(); i++) rel = join(rel, out[i]);
  if (out.empty()) {  // the base folder itself
    r.parent = rel.empty() ? base_abs : join(base_abs, rel);
    r.abs = r.parent;
    r.path = absolute ? "/" + rel : (rel.empty() ? "." : rel);
    return r;
  }
  r.has_leaf = true;
  r.leaf = out.back();
  r.dir = absolute ? "/" + rel : rel;
  if (!rel.empty()) r.dir += "/";
  r.parent = rel.empty() ? base_abs : join(base_abs, rel);
  r.abs = join(r.parent, r.leaf);
  r.path = r.dir + r.leaf;
  return r;
}

Resolved resolve(const char* name) {
  std::lock_guard<std::mutex> lock(fs_mutex);
  return resolve_locked(name);
}

// The host path of an engine name spelled exactly as written: its components converted to UTF-8
// and joined by "/", as resolve gives them when each one exists with that spelling. False for a
// name that names the base folder or holds "." or "..", which resolve works out by the text of
// the path (the system would follow links there instead).
bool exact_path(const char* name, std::string& out) {
  out.clear();
  if (!name || !*name) return false;
  // The common name: ASCII (so the bytes are the same in UTF-8 and every "\\" separates), one
  // separator between components and none at the end. It is the name with "/" for "\\".
  const size_t n = std::strlen(name);
  unsigned char high = 0;
  for (size_t i = 0; i < n; i++) high |= static_cast<unsigned char>(name[i]);
  if (high < 0x80) {
    out.assign(name, n);
    bool plain = true;
    for (size_t at = 0; plain;) {
      size_t len = std::strcspn(name + at, "\\/");
      // An empty component (but for the leading separator of an absolute name), "." or "..".
      plain = (len > 0 || at == 0) && !(len == 1 && name[at] == '.') &&
              !(len == 2 && name[at] == '.' && name[at + 1] == '.');
      at += len;
      if (at == n) break;
      out[at++] = '/';
      plain = plain && at < n;  // no separator at the end
    }
    if (plain) return true;
  }
  // Any other name, component by component.
  out.clear();
  bool absolute = false;
  std::vector<std::string> parts = split_engine(name, absolute);
  if (absolute) out.push_back('/');
  for (size_t i = 0; i < parts.size(); i++) {
    if (parts[i] == "." || parts[i] == "..") return false;
    if (i > 0) out.push_back('/');
    out += cp932_to_utf8(parts[i]);
  }
  return !parts.empty();
}

// Drops the listing of one folder.
void forget_folder(const std::string& abs) {
  std::lock_guard<std::mutex> lock(fs_mutex);
  listings.erase(abs);
}

// Drops the listing of a folder and of everything below it (after a folder moved or vanished).
void forget_tree(const std::string& abs) {
  std::lock_guard<std::mutex> lock(fs_mutex);
  std::string prefix = abs == "/" ? "/" : abs + "/";
  for (auto it = listings.begin(); it != listings.end();) {
    if (it->first == abs || it->first.compare(0, prefix.size(), prefix) == 0)
      it = listings.erase(it);
    else
      ++it;
  }
}

bool is_hidden(const std::string& cp932_name) {
  return (!cp932_name.empty() && cp932_name[0] == '.') ||
         cp932_casecmp(cp932_name.c_str(), "desktop.ini") == 0 ||
         cp932_casecmp(cp932_name.c_str(), "Thumbs.db") == 0;
}

bool write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

std::string hostfs_path(const char* name) { return resolve(name).path; }

namespace {

// The open flags and the stream mode of an fopen mode (text and binary are the same here: line
// ends are left to the readers); false, with errno EINVAL, for a mode that is none.
bool parse_mode(const char* mode, int* flags, std::string* stream_mode) {
  std::string m;
  for (const char* p = mode; *p; p++)
    if (*p != 't') m.push_back(*p);
  if (m.empty()) {
    errno = EINVAL;
    return false;
  }
  bool plus = m.find('+') != std::string::npos;
  switch (m[0]) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return false;
  }
  if (m.find('x') != std::string::npos) *flags |= O_EXCL;
  stream_mode->clear();
  for (char c : m)
    if (c != 'x') stream_mode->push_back(c);
  return true;
}

// A descriptor on a regular file only. The open never waits (a FIFO without a writer, a
// device): it is made without blocking, and anything but a regular file is refused (EISDIR for
// a folder, EINVAL for the rest) before a byte of it is read. A folder would give a stream
// whose reads fail, so that every "does this file exist" test that opens a name would take the
// folder for a file. `opened`, when given, tells whether the system opened the path at all (a
// refusal is then for what the path is, not for a missing name). O_NONBLOCK stays set: reads
// and writes of a regular file never wait on it.
// `at`, when given, is the folder that a relative path starts from.
int open_regular(const char* path, int flags, struct stat* st, bool* opened = nullptr, int at = AT_FDCWD) {
  int fd = ::openat(at, path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (opened) *opened = fd >= 0;
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    int err = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// After the host path `spelled` of an engine name was not found (errno err): the regular file
// the lookup without case finds for the name, unless it finds no other spelling either.
int open_other_spelling(const char* name, const std::string& spelled, int err, struct stat* st) {
  Resolved r = resolve(name);
  if (r.path == spelled) {
    errno = err;
    return -1;
  }
  return open_regular(r.path.c_str(), O_RDONLY, st);
}

// A regular file of an engine name opened read-only: the name as spelled when it exists so,
// which is the file the lookup without case gives first, else the file that lookup finds.
int open_read_fd(const char* name, struct stat* st) {
  thread_local std::string exact;  // keeps its room from one open to the next
  if (exact_path(name, exact)) {
    bool opened = false;
    int fd = open_regular(exact.c_str(), O_RDONLY, st, &opened);
    if (fd >= 0 || opened) return fd;
    return open_other_spelling(name, exact, errno, st);
  }
  return open_regular(resolve(name).path.c_str(), O_RDONLY, st);
}

// A stream on a descriptor of open_regular; a writer's descriptor blocks again, as streams that
// write expect. Closes the descriptor when no stream can be made.
FILE* stream_of(int fd, int flags, const std::string& stream_mode) {
  if (fd < 0) return nullptr;
  if ((flags & O_ACCMODE) != O_RDONLY) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, stream_mode.c_str());
  if (!f) ::close(fd);
  return f;
}

}  // namespace

FILE* hostfs_fopen(const char* name, const char* mode) {
  int flags = 0;
  std::string fm;
  if (!mode || !parse_mode(mode, &flags, &fm)) return nullptr;
  struct stat st {};
  if ((flags & O_ACCMODE) == O_RDONLY) return stream_of(open_read_fd(name, &st), flags, fm);
  Resolved r = resolve(name);
  FILE* f = stream_of(open_regular(r.path.c_str(), flags, &st), flags, fm);
  if (f) forget_folder(r.parent);
  return f;
}

FILE* hostfs_fopen_host(const char* host_path, const char* mode) {
  int flags = 0;
  std::string fm;
  if (!host_path || !mode || !parse_mode(mode, &flags, &fm)) return nullptr;
  struct stat st {};
  return stream_of(open_regular(host_path, flags, &st), flags, fm);
}

void hostfs_remove_stale_temps(const char* host_dir) {
  if (!host_dir) return;
  DIR* d = opendir(host_dir);
  if (!d) return;
  static const char kPrefix[] = ".velmar-tmp";
  const size_t np = sizeof kPrefix - 1;
  bool removed = false;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (std::strncmp(n, kPrefix, np) != 0) continue;
    char* end = nullptr;
    errno = 0;
    long pid = std::strtol(n + np, &end, 10);
    if (errno || end == n + np || *end != '.' || pid <= 0 || pid == (long)getpid()) continue;
    // Only a writer whose process is gone: a running one (or one we may not ask about) keeps
    // its file.
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    removed = unlinkat(dirfd(d), n, 0) == 0 || removed;
  }
  closedir(d);
  if (removed) forget_folder(host_dir);
}

namespace {

HostStat stat_record(const struct stat& st) {
  HostStat s;
  s.exists = true;
  s.is_dir = S_ISDIR(st.st_mode);
  s.is_file = S_ISREG(st.st_mode);
  s.size = s.is_file && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  s.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  return s;
}

}  // namespace

HostStat hostfs_stat_host(const char* host_path) {
  struct stat st {};
  if (!host_path || stat(host_path, &st) != 0) return HostStat();
  return stat_record(st);
}

HostStat hostfs_stat(const char* name) { return hostfs_stat_host(resolve(name).path.c_str()); }

HostStat hostfs_fstat(FILE* f) {
  struct stat st {};
  if (!f || fstat(fileno(f), &st) != 0) return HostStat();
  return stat_record(st);
}

HostFsReader::~HostFsReader() { close(); }

bool HostFsReader::open(const char* name) {
  close();
  struct stat st {};
  fd_ = open_read_fd(name, &st);
  stat_ = fd_ >= 0 ? stat_record(st) : HostStat();
  return fd_ >= 0;
}

bool HostFsReader::read_at(void* data, size_t size, uint64_t offset) {
  if (fd_ < 0 || (size > 0 && !data)) return false;
  unsigned char* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a read error, or the file ends sooner
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool HostFsReader::open_in(const HostFsFolder& folder, const char* leaf) {
  close();
  // A leaf of ASCII without separators, "." or "..": the same bytes on the host, taken as
  // spelled first, as open does.
  bool plain = folder.fd_ >= 0 && leaf[0] && std::strcmp(leaf, ".") != 0 && std::strcmp(leaf, "..") != 0;
  for (const char* p = leaf; plain && *p; p++)
    plain = static_cast<unsigned char>(*p) < 0x80 && *p != '\\' && *p != '/';
  auto whole = [&] { return folder.name_ + "\\" + leaf; };
  if (!plain) return open(whole().c_str());
  struct stat st {};
  bool opened = false;
  fd_ = open_regular(leaf, O_RDONLY, &st, &opened, folder.fd_);
  if (fd_ < 0 && !opened) {
    // Not there as spelled: a folder removed since it was opened leaves the name to the usual
    // open (a new folder may stand at its place); else the lookup without case, unless it finds
    // no other spelling either.
    int err = errno;
    struct stat fst {};
    if (fstat(folder.fd_, &fst) != 0 || fst.st_nlink == 0) return open(whole().c_str());
    fd_ = open_other_spelling(whole().c_str(), folder.path_ + "/" + leaf, err, &st);
  }
  stat_ = fd_ >= 0 ? stat_record(st) : HostStat();
  return fd_ >= 0;
}

void HostFsReader::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  stat_ = HostStat();
}

HostFsFolder::~HostFsFolder() { close(); }

bool HostFsFolder::open(const char* name) {
  close();
  name_ = name;
  Resolved r = resolve(name);
  fd_ = ::open(r.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) path_ = r.path;
  return fd_ >= 0;
}

void HostFsFolder::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  // The name stays: a reader of a folder let go opens its files by the whole name.
}

bool hostfs_same_device(const char* a, const char* b) {
  HostStat sa = hostfs_stat(a), sb = hostfs_stat(b);
  return !sa.exists || !sb.exists || sa.device == sb.device;
}

std::string hostfs_cwd() {
  std::string buf(4096, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

int hostfs_chdir(const char* host_path) {
  if (!host_path) {
    errno = EINVAL;
    return -1;
  }
  return chdir(host_path) == 0 ? 0 : -1;
}

static bool list_host_folder(const char* host_dir, std::vector<HostDirEntry>& out, bool with_stat) {
  out.clear();
  DIR* d = opendir(host_dir);
  if (!d) return false;
  int fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // A name that has no CP932 form could never be opened by the engine: leave it out.
    std::string cp = utf8_to_cp932(n);
    if (cp932_to_utf8(cp) != n) continue;
    HostDirEntry h;
    h.name = std::move(cp);
    h.hidden = is_hidden(h.name);
    if (!with_stat && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      h.is_dir = e->d_type == DT_DIR;
      out.push_back(std::move(h));
      continue;
    }
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, 0) == 0) {
      h.is_dir = S_ISDIR(st.st_mode);
      h.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
      h.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    }
    out.push_back(std::move(h));
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const HostDirEntry& a, const HostDirEntry& b) {
    int c = cp932_casecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return true;
}

bool hostfs_list(const char* dir, std::vector<HostDirEntry>& out) {
  return list_host_folder(resolve(dir).path.c_str(), out, true);
}

bool hostfs_list_names(const char* dir, std::vector<HostDirEntry>& out) {
  return list_host_folder(resolve(dir).path.c_str(), out, false);
}

bool hostfs_list_names_host(const char* host_dir, std::vector<HostDirEntry>& out) {
  if (!host_dir) {
    out.clear();
    return false;
  }
  return list_host_folder(host_dir, out, false);
}

int hostfs_mkdir(const char* name) {
  Resolved r = resolve(name);
  int rc = mkdir(r.path.c_str(), 0777);
  int err = errno;
  forget_folder(r.parent);
  if (rc == 0) return 0;
  struct stat st {};
  if (err == EEXIST && stat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return -1;
}

int hostfs_mkdirs(const char* name) {
  bool absolute = false;
  std::vector<std::string> parts = split_engine(name ? name : "", absolute);
  if (parts.empty()) return hostfs_stat(name).is_dir ? 0 : -1;
  std::string prefix = absolute ? "/" : "";
  for (const std::string& p : parts) {
    prefix += p;
    if (p != "." && p != ".." && hostfs_mkdir(prefix.c_str()) != 0) return -1;
    prefix += "/";
  }
  return 0;
}

int hostfs_remove(const char* name) {
  Resolved r = resolve(name);
  if (!r.has_leaf) return -1;
  int rc = std::remove(r.path.c_str());
  forget_folder(r.parent);
  if (rc == 0) forget_tree(r.abs);
  return rc == 0 ? 0 : -1;
}

int hostfs_rename(const char* from, const char* to) {
  Resolved a = resolve(from);
  Resolved b = resolve(to);
  if (!a.has_leaf || !b.has_leaf) return -1;
  int rc = std::rename(a.path.c_str(), b.path.c_str());
  forget_folder(a.parent);
  forget_folder(b.parent);
  if (rc == 0) {
    forget_tree(a.abs);
    forget_tree(b.abs);
  }
  return rc == 0 ? 0 : -1;
}

HostFsWriter::~HostFsWriter() { abandon(); }

bool HostFsWriter::start(const std::string& path, const std::string& dir, const std::string& parent,
                         unsigned perm, bool sync) {
  abandon();
  fail_after_ = fail_after.exchange(-1);
  // The temporary file sits beside the target so that the rename stays on one file system.
  std::string tmp = dir + ".velmar-tmp" + std::to_string(getpid()) + "." +
                    std::to_string(temp_counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(perm));
  if (fd < 0) return false;
  fd_ = fd;
  ok_ = true;
  sync_ = sync;
  written_ = 0;
  mtime_ns_ = -1;
  tmp_ = std::move(tmp);
  path_ = path;
  dir_ = dir;
  parent_ = parent;
  return true;
}

bool HostFsWriter::open(const char* name) {
  Resolved r = resolve(name);
  if (!r.has_leaf) return false;
  return start(r.path, r.dir, r.parent, 0666, true);
}

bool HostFsWriter::open_host(const char* host_path, unsigned perm, bool sync) {
  std::string path = host_path ? host_path : "";
  size_t slash = path.rfind('/');
  if (path.empty() || slash == path.size() - 1) return false;
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string parent = dir.empty() ? cwd_path() : dir.size() == 1 ? dir : dir.substr(0, dir.size() - 1);
  if (parent[0] != '/') parent = join(cwd_path(), parent);
  return start(path, dir, parent, perm, sync);
}

bool HostFsWriter::write(const void* data, size_t size) {
  if (fd_ < 0 || !ok_) return false;
  if (size > 0 && !data) return ok_ = false;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (fail_after_ >= 0 && written_ + size > static_cast<uint64_t>(fail_after_)) {
    write_all(fd_, p, static_cast<size_t>(static_cast<uint64_t>(fail_after_) - written_));
    return ok_ = false;  // as if the disk filled up here
  }
  ok_ = write_all(fd_, p, size);
  written_ += size;
  return ok_;
}

void HostFsWriter::set_mtime_ns(int64_t ns) { mtime_ns_ = ns; }

int HostFsWriter::commit() {
  if (fd_ < 0) return -1;
  bool ok = ok_ && fail_after_ < 0;  // an injected fault fails at the latest here
  if (ok && mtime_ns_ >= 0) {
    struct timespec t;
    t.tv_sec = static_cast<time_t>(mtime_ns_ / 1000000000);
    t.tv_nsec = static_cast<long>(mtime_ns_ % 1000000000);
    struct timespec times[2] = {t, t};
    ok = futimens(fd_, times) == 0;
  }
  ok = ok && (!sync_ || fsync(fd_) == 0);
  ok = (close(fd_) == 0) && ok;
  fd_ = -1;
  ok = ok && std::rename(tmp_.c_str(), path_.c_str()) == 0;
  if (!ok) {
    unlink(tmp_.c_str());
    return -1;
  }
  forget_folder(parent_);
  if (!sync_) return 0;
  // Make the rename itself durable. A file system that cannot sync folders (EINVAL) has
  // nothing more to offer; the new file is in place either way.
  int dfd = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    int rc = fsync(dfd);
    int err = errno;
    close(dfd);
    if (rc != 0 && err != EINVAL && err != EROFS) return -1;
  }
  return 0;
}

void HostFsWriter::abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(tmp_.c_str());
}

int hostfs_write_atomic(const char* name, const void* data, size_t size) {
  if (size > 0 && !data) {
    fail_after.store(-1);  // the armed fault belongs to this write
    return -1;
  }
  HostFsWriter w;
  if (!w.open(name)) {
    fail_after.store(-1);
    return -1;
  }
  w.write(data, size);
  return w.commit();
}

void hostfs_invalidate() {
  std::lock_guard<std::mutex> lock(fs_mutex);
  listings.clear();
}

void hostfs_fail_next_write_after(long bytes) { fail_after.store(bytes); }
