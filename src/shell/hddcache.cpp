// The archive cache of development: a local copy of a data archive in the fast-read folder,
// refreshed when the original is newer. A copy is written to a temporary file next to it and
// renamed over the old copy only when it is complete, with the original's last-write time, so
// an interrupted copy never looks up to date.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "platform/msgbox.h"
#include "shell/hddcache.h"

namespace {

// Last-write time in 100 ns units.
int64_t filetime_of(const HostStat& st) { return st.mtime_ns / 100; }

// Copies the open source to the engine name `dst` through the atomic writer, with the
// source's last-write time.
bool copy_file(FILE* in, const HostStat& src_st, const char* dst) {
  HostFsWriter out;
  if (!out.open(dst)) return false;
  static char buf[1 << 16];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n > 0 && !out.write(buf, n)) return false;
    if (n < sizeof buf) break;
  }
  if (std::ferror(in)) return false;
  out.set_mtime_ns(src_st.mtime_ns);
  return out.commit() == 0;
}

}  // namespace

void hdd_cache_sync(const char* name, const char* fast_folder, bool clear) {
  std::string src_name = std::string(name) + ".arc";
  std::string copy_name = std::string(fast_folder) + "\\" + name + ".arc";
  if (clear) hostfs_remove(copy_name.c_str());
  HostStat copy_st = hostfs_stat(copy_name.c_str());
  bool have_copy = copy_st.is_file;

  if (hostfs_stat(src_name.c_str()).is_dir) return;  // not an archive
  FILE* in = hostfs_fopen(src_name.c_str(), "rb");
  for (int tries = 0; !in; tries++) {
    if (!have_copy) return;
    if (tries == 20) {
      info_box(cp932_text("[%s]のオリジナルファイルが開けません。キャッシュを消去します"), name);
      hostfs_remove(copy_name.c_str());
      return;
    }
    host_sleep_ms(5);
    in = hostfs_fopen(src_name.c_str(), "rb");
  }
  HostStat src_st = hostfs_fstat(in);
  if (!src_st.is_file) {
    std::fclose(in);
    return;
  }
  bool copy_it = false;
  if (!have_copy) {
    info_box(cp932_text("[%s]が新規に作成されました。キャッシュします"), name);
    copy_it = true;
  } else if (filetime_of(src_st) > filetime_of(copy_st) + 2500) {
    info_box(cp932_text("[%s]が更新されました。キャッシュします"), name);
    copy_it = true;
  }
  if (copy_it && !copy_file(in, src_st, copy_name.c_str()))
    std::fprintf(stderr, "velmar: cannot cache %s in %s\n", cp932_to_utf8(src_name).c_str(),
                 cp932_to_utf8(fast_folder).c_str());
  std::fclose(in);
}
