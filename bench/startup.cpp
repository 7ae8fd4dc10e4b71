// Start-up: the program run on a tiny game whose start object waits for its first composed frame
// and ends, timed from exec to the end of the process, beside the exec of `velmar --version` in
// the same run. Headless, with a settings store and runtime folder of its own that stay from one
// run to the next (as a player's do); all of it is removed at exit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/object_asm.h"

extern char** environ;

namespace {

namespace sfs = std::filesystem;

struct Game {
  sfs::path dir;
  std::vector<std::string> env;

  Game() {
    std::string t = (sfs::temp_directory_path() / "bench-startup-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    dir = t;
    sfs::create_directories(dir / "game" / "update");
    sfs::create_directories(dir / "store");
    sfs::create_directories(dir / "run");
    sfs::permissions(dir / "run", sfs::perms::owner_all);
    put(dir / "game" / "velmar.env", "TITLEBAR Bench\n");
    put(dir / "game" / "update" / "note.txt", "x");  // a development game: loose objects, a log
    const std::vector<uint8_t> o = vlasm_or_die(
        ".entry\n line 1\n push.i 0\n bcalld frame_wait 1\n line 2\n bcalld system_end 0\n ret\n");
    put(dir / "game" / "start.vlo", std::string(o.begin(), o.end()));
    for (char** e = environ; *e; e++) {
      const std::string s = *e;
      bool ours = false;
      for (const char* k : {"VELMAR_STORE_DIR=", "XDG_RUNTIME_DIR=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=",
                            "VELMAR_HEADLESS="})
        ours |= s.rfind(k, 0) == 0;
      if (!ours) env.push_back(s);
    }
    env.push_back("VELMAR_STORE_DIR=" + (dir / "store").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("VELMAR_HEADLESS=1");
  }
  ~Game() {
    std::error_code ec;
    sfs::remove_all(dir, ec);
  }
  static void put(const sfs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
  }

  // Runs the program with the argument to its end; its exit status, or -1.
  int run(const std::string& arg) const {
    std::string exe = VELMAR_EXE;
    std::string a = arg;
    std::vector<char*> argv{exe.data(), a.data(), nullptr};
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

Game* the_game = nullptr;
Game& game() {
  if (!the_game) {
    the_game = new Game;
    the_game->run((the_game->dir / "game").string());  // the first start makes the store's keys
  }
  return *the_game;
}

void BM_StartToFirstFrameAndEnd(benchmark::State& st) {
  const Game& g = game();
  const std::string arg = (g.dir / "game").string();
  for (auto _ : st)
    if (g.run(arg) != 0) st.SkipWithError("the game did not end with status 0");
}
BENCHMARK(BM_StartToFirstFrameAndEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ref_Version(benchmark::State& st) {
  const Game& g = game();
  for (auto _ : st)
    if (g.run("--version") != 0) st.SkipWithError("--version failed");
}
BENCHMARK(BM_Ref_Version)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete the_game;
  return 0;
}
