// Lookups in a 100,000-entry version-3 archive and a 100,000-file folder mount (hit and miss),
// and mounting that folder. Targets: a hit under 300 ns, a miss under 200 ns, the mount under
// 0.5 s. Reference figures beside them: hashing the name alone, a plain stat() of the same
// loose file, and a bare readdir + fstatat walk of the same tree. The game folder is made in
// $TMPDIR on first use and removed at exit.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "support/archive_writer.h"
#include "support/tree_builder.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kFolders = 100;

std::string entry_name(int i) { return "ev" + std::to_string(i) + ".png"; }
std::string miss_name(int i) { return "none" + std::to_string(i) + ".png"; }

struct Game {
  TempDir dir{"bench-resfs"};
  Game() {
    std::vector<ArcFile> files;
    files.reserve(kEntries);
    for (int i = 0; i < kEntries; i++) files.push_back({entry_name(i), "data"});
    arc_write(dir / "big.arc", 3, files);
    mkdir((dir / "folder").c_str(), 0755);
    for (int f = 0; f < kFolders; f++) mkdir((dir / ("folder/d" + std::to_string(f))).c_str(), 0755);
    for (int i = 0; i < kEntries; i++) {
      std::string p = dir / ("folder/d" + std::to_string(i % kFolders) + "/" + entry_name(i));
      int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd >= 0) close(fd);
    }
    hostfs_invalidate();
  }
};

// Made on first use; main removes it after the run.
Game* the_game = nullptr;
Game& game() {
  if (!the_game) the_game = new Game;
  return *the_game;
}

void mount_only(const char* group) {
  fs_clear_all();
  fs_set_base_folder(game().dir.engine().c_str());
  fs_mount(group, 0);
  fs_set_base_folder("");  // the mount alone answers
}

std::vector<std::string> hit_names() {
  std::vector<std::string> names;
  for (int i = 0; i < 4096; i++) names.push_back(entry_name((i * 7919) % kEntries));
  return names;
}

std::vector<std::string> miss_names() {
  std::vector<std::string> names;
  for (int i = 0; i < 4096; i++) names.push_back(miss_name(i));
  return names;
}

// fs_exists over the names in the group's mount alone; every name must be found (hits) or none.
void lookups(benchmark::State& st, const char* group, bool hits) {
  mount_only(group);
  const std::vector<std::string> names = hits ? hit_names() : miss_names();
  size_t i = 0, found = 0;
  for (auto _ : st) found += fs_exists(names[i++ & 4095].c_str());
  if (hits && (int64_t)found != st.iterations()) st.SkipWithError("a hit was missed");
  if (!hits && found) st.SkipWithError("a miss was found");
  st.counters["target_ns"] = hits ? 300 : 200;
}

void BM_ArchiveHit(benchmark::State& st) { lookups(st, "big", true); }
void BM_ArchiveMiss(benchmark::State& st) { lookups(st, "big", false); }

void BM_ArchiveSize(benchmark::State& st) {
  mount_only("big");
  const std::vector<std::string> names = hit_names();
  size_t i = 0;
  int64_t total = 0;
  for (auto _ : st) total += fs_file_size(names[i++ & 4095].c_str());
  benchmark::DoNotOptimize(total);
  st.counters["target_ns"] = 300;
}

void BM_FolderHit(benchmark::State& st) { lookups(st, "folder", true); }
void BM_FolderMiss(benchmark::State& st) { lookups(st, "folder", false); }

void BM_FolderMount(benchmark::State& st) {
  game();
  fs_clear_all();
  fs_set_base_folder(game().dir.engine().c_str());
  for (auto _ : st) {
    if (fs_mount("folder", 0) != FS_KIND_FOLDER) st.SkipWithError("mount failed");
  }
  st.counters["target_ms"] = 500;
}

// ---- reference figures ----

void BM_Ref_HashName(benchmark::State& st) {
  std::vector<std::string> names;
  for (int i = 0; i < 4096; i++) names.push_back(entry_name((i * 7919) % kEntries));
  size_t i = 0;
  uint64_t acc = 0;
  for (auto _ : st) {
    std::string low = names[i++ & 4095];
    cp932_lower(low);
    acc += hash64_string(low.c_str());
  }
  benchmark::DoNotOptimize(acc);
}

void BM_Ref_StatLooseFile(benchmark::State& st) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4096; i++) {
    int n = (i * 7919) % kEntries;
    paths.push_back(game().dir / ("folder/d" + std::to_string(n % kFolders) + "/" + entry_name(n)));
  }
  size_t i = 0;
  struct stat s;
  for (auto _ : st) benchmark::DoNotOptimize(stat(paths[i++ & 4095].c_str(), &s));
}

void BM_Ref_ReaddirTree(benchmark::State& st) {
  std::string root = game().dir / "folder";
  for (auto _ : st) {
    size_t files = 0;
    for (int f = 0; f < kFolders; f++) {
      DIR* d = opendir((root + "/d" + std::to_string(f)).c_str());
      if (!d) continue;
      while (dirent* e = readdir(d)) {
        struct stat s;
        if (fstatat(dirfd(d), e->d_name, &s, 0) == 0 && S_ISREG(s.st_mode)) files++;
      }
      closedir(d);
    }
    benchmark::DoNotOptimize(files);
  }
}

void BM_Ref_HostListTree(benchmark::State& st) {
  std::string root = game().dir.engine() + "/folder";
  std::vector<HostDirEntry> list;
  for (auto _ : st) {
    size_t files = 0;
    for (int f = 0; f < kFolders; f++) {
      hostfs_list((root + "/d" + std::to_string(f)).c_str(), list);
      files += list.size();
    }
    benchmark::DoNotOptimize(files);
  }
}

// Mounting a chain of st.range(0) nested folders with one file at the bottom: the time per
// folder should not grow with the depth (items per second stay level from 100 to 800).
void BM_DeepFolderMount(benchmark::State& st) {
  int depth = (int)st.range(0);
  TempDir deep{"bench-resfs-deep"};
  std::string rel = "deep";
  for (int d = 0; d < depth; d++) rel += "/d" + std::to_string(d);
  tree_write(deep.path(), rel + "/bottom.txt", "x");
  for (auto _ : st) {
    fs_clear_all();
    hostfs_invalidate();
    fs_set_base_folder(deep.engine().c_str());
    benchmark::DoNotOptimize(fs_mount("deep", 0));
  }
  fs_clear_all();
  st.SetItemsProcessed(st.iterations() * depth);
}

}  // namespace

BENCHMARK(BM_DeepFolderMount)->Arg(100)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArchiveHit);
BENCHMARK(BM_ArchiveMiss);
BENCHMARK(BM_ArchiveSize);
BENCHMARK(BM_Ref_HashName);
BENCHMARK(BM_FolderHit);
BENCHMARK(BM_FolderMiss);
BENCHMARK(BM_Ref_StatLooseFile);
BENCHMARK(BM_FolderMount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_ReaddirTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_HostListTree)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs_clear_all();
  delete the_game;  // the archive and the 100,000 files
  return 0;
}
