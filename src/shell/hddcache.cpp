// The archive cache of development: a local copy of a data archive in the fast-read folder,
// refreshed when the original is newer. A copy is written to a temporary file next to it and
// renamed over the old copy only when it is complete, with the original's last-write time, so
// an interrupted copy never looks up to date.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "platform/msgbox.h"
#include "shell/hddcache.h"

namespace {

bool stat_of(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0 && S_ISREG(st->st_mode); }

// Last-write time in 100 ns units.
int64_t filetime_of(const struct stat& st) {
  return (int64_t)st.st_mtim.tv_sec * 10000000 + st.st_mtim.tv_nsec / 100;
}

// Copies the open source to `dst` (host path) through a temporary file and a rename.
bool copy_file(int in, const struct stat& src_st, const std::string& dst) {
  std::string tmp = dst + ".tmp-" + std::to_string((long)getpid());
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  bool ok = true;
  static char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { ok = false; break; }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) { ok = false; break; }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    struct timespec times[2] = {src_st.st_atim, src_st.st_mtim};
    ok = futimens(out, times) == 0 && fsync(out) == 0;
  }
  ok = close(out) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), dst.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  hostfs_invalidate();
  return ok;
}

}  // namespace

void hdd_cache_sync(const char* name, const char* fast_folder, bool clear) {
  std::string src_name = std::string(name) + ".arc";
  std::string copy_name = std::string(fast_folder) + "\\" + name + ".arc";
  std::string src = hostfs_path(src_name.c_str());
  std::string copy = hostfs_path(copy_name.c_str());
  if (clear) {
    ::unlink(copy.c_str());
    hostfs_invalidate();
  }
  struct stat copy_st {};
  bool have_copy = stat_of(copy, &copy_st);

  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  for (int tries = 0; in < 0; tries++) {
    if (!have_copy) return;
    if (tries == 20) {
      static const std::string msg = utf8_to_cp932("[%s]のオリジナルファイルが開けません。キャッシュを消去します");
      info_box(msg.c_str(), name);
      ::unlink(copy.c_str());
      hostfs_invalidate();
      return;
    }
    host_sleep_ms(5);
    in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  }
  struct stat src_st {};
  if (fstat(in, &src_st) != 0 || !S_ISREG(src_st.st_mode)) {
    close(in);
    return;
  }
  bool copy_it = false;
  if (!have_copy) {
    static const std::string msg = utf8_to_cp932("[%s]が新規に作成されました。キャッシュします");
    info_box(msg.c_str(), name);
    copy_it = true;
  } else if (filetime_of(src_st) > filetime_of(copy_st) + 2500) {
    static const std::string msg = utf8_to_cp932("[%s]が更新されました。キャッシュします");
    info_box(msg.c_str(), name);
    copy_it = true;
  }
  if (copy_it && !copy_file(in, src_st, copy))
    std::fprintf(stderr, "velmar: cannot cache %s in %s\n", cp932_to_utf8(src_name).c_str(),
                 cp932_to_utf8(fast_folder).c_str());
  close(in);
}
