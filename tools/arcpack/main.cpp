// arcpack: makes, lists and unpacks the engine's archives.
//
//   arcpack pack -v 1|2|3 OUT.arc FILES...   entries named by each file's own name
//   arcpack list ARC                         version, then key, offset and size of every entry
//   arcpack extract ARC OUTDIR [NAMES...]    the named entries (or all, named by key) into OUTDIR
//
// Archives keep only keys of the names, so extraction by name computes the key of each name.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "platform/resfs.h"
#include "support/archive_writer.h"

namespace {

// Dispatches on the first argument to pack, list or extract, each of which checks its own argument
// count and returns the process exit code: 0 for success, 1 for a failed operation, 2 for a bad
// command line. Packing gathers names and whole file contents in memory and hands them to
// arc_write. The two reading commands go through open_index, which fills an FsArcIndex; extraction
// then keeps the handle open and seeks to each entry's offset. Names are converted from UTF-8 to
// CP932 both when packing and when looking up, so the two conversions must stay in step.
int usage() {
  std::fprintf(stderr,
               "usage: arcpack pack -v 1|2|3 OUT.arc FILES...\n"
               "       arcpack list ARC\n"
               "       arcpack extract ARC OUTDIR [NAMES...]\n");
  return 2;
}

bool read_file(const char* path, std::string& out) {
  struct stat st;
  // On some platforms fopen succeeds on a directory, so anything but a regular file is refused
  // first.
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_file(const std::string& path, const char* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, n, f) == n;
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail to reach the disk only at this point.
  return std::fclose(f) == 0 && ok;
}

int pack(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[2], "-v") != 0) return usage();
  int version = std::atoi(argv[3]);
  if (version < 1 || version > 3) return usage();
  const char* out = argv[4];
  std::vector<ArcFile> files;
  for (int i = 5; i < argc; i++) {
    ArcFile a;
    const char* slash = std::strrchr(argv[i], '/');
    a.name = utf8_to_cp932(slash ? slash + 1 : argv[i]);
    if (!read_file(argv[i], a.data)) {
      std::fprintf(stderr, "arcpack: cannot read %s\n", argv[i]);
      return 1;
    }
    files.push_back(std::move(a));
  }
  std::string err;
  // Reached only after every input has been read, so an unreadable file ends the run before the
  // output is touched.
  if (!arc_write(out, version, files, &err)) {
    std::fprintf(stderr, "arcpack: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

// On true the caller owns f and must close it; on false f is already closed or was never opened.
bool open_index(const char* path, FILE*& f, FsArcIndex& ai) {
  f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "arcpack: cannot open %s\n", path);
    return false;
  }
  if (fs_arc_read_file(f, ai) != 0) {
    std::fprintf(stderr, "arcpack: %s is damaged or not an archive\n", path);
    std::fclose(f);
    return false;
  }
  return true;
}

int list(int argc, char** argv) {
  if (argc != 3) return usage();
  FILE* f;
  FsArcIndex ai;
  if (!open_index(argv[2], f, ai)) return 1;
  std::fclose(f);
  std::printf("version %d, %zu entries\n", ai.version, ai.entries.size());
  for (const FsArcEntry& e : ai.entries) {
    if (ai.version == 3)
      std::printf("%016" PRIx64 " %10" PRIu32 " %10" PRIu32 "\n", e.key, e.offset, e.size);
    else
      std::printf("%08" PRIx64 " %10" PRIu32 " %10" PRIu32 "\n", e.key, e.offset, e.size);
  }
  return 0;
}

bool extract_one(FILE* f, const FsArcEntry& e, const std::string& path) {
  std::string data(e.size, '\0');
  // An entry of size 0 passes, since fread then returns 0, and gives an empty file.
  if (std::fseek(f, (long)e.offset, SEEK_SET) != 0 || std::fread(data.data(), 1, e.size, f) != e.size) return false;
  return write_file(path, data.data(), data.size());
}

int extract(int argc, char** argv) {
  if (argc < 4) return usage();
  FILE* f;
  FsArcIndex ai;
  if (!open_index(argv[2], f, ai)) return 1;
  std::string dir = argv[3];
  int rc = 0;
  if (argc == 4) {
    for (const FsArcEntry& e : ai.entries) {
      char name[32];
      std::snprintf(name, sizeof name, ai.version == 3 ? "%016" PRIx64 : "%08" PRIx64, e.key);
      if (!extract_one(f, e, dir + "/" + name)) {
        std::fprintf(stderr, "arcpack: cannot extract %s\n", name);
        rc = 1;
      }
    }
  }
  for (int i = 4; i < argc; i++) {
    // The key comes from the whole argument, while the output path uses only what follows the last
    // slash: img/a.bmp is looked up as given but written to OUTDIR/a.bmp.
    uint64_t key = fs_arc_key(ai.version, utf8_to_cp932(argv[i]).c_str());
    const FsArcEntry* hit = nullptr;
    for (const FsArcEntry& e : ai.entries)
      if (e.key == key) {
        // If several entries share a key, the first in index order wins.
        hit = &e;
        break;
      }
    const char* slash = std::strrchr(argv[i], '/');
    if (!hit) {
      std::fprintf(stderr, "arcpack: %s is not in the archive\n", argv[i]);
      rc = 1;
    } else if (!extract_one(f, *hit, dir + "/" + (slash ? slash + 1 : argv[i]))) {
      std::fprintf(stderr, "arcpack: cannot extract %s\n", argv[i]);
      rc = 1;
    }
  }
  std::fclose(f);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "pack") == 0) return pack(argc, argv);
  if (std::strcmp(argv[1], "list") == 0) return list(argc, argv);
  if (std::strcmp(argv[1], "extract") == 0) return extract(argc, argv);
  return usage();
}
