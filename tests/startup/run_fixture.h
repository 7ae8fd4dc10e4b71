// The fixture that runs the velmar program on small game folders made by a test: a private
// settings store and runtime folder for each run, a kill (and a failure) when a run does not
// end in time, and small start objects that trace where they are.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/msgbox.h"
#include "host/store.h"
#include "platform/registry.h"
#include "shell/hddcache.h"
#include "shell/instance.h"
#include "shell/startup.h"
#include "support/archive_writer.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

extern char** environ;

namespace startup_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

struct Child {
  pid_t pid = -1;
  fs::path err_file;
};

struct StartupRun : ::testing::Test {
  TempDir tmp{"velmar-startup"};
  fs::path dir = tmp.path();    // the test's folder: game/, store/, run/
  fs::path game;

  void SetUp() override {
    game = dir / "game";
    fs::create_directories(game);
    fs::create_directories(dir / "store");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    store_set_dir(nullptr);
  }

  void put(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << data;
  }
  void env(const std::string& text) { put(game / "velmar.env", text); }
  std::string object(const std::string& source) {
    std::vector<uint8_t> o = vlasm_or_die(source);
    return std::string(o.begin(), o.end());
  }
  void obj(const std::string& name, const std::string& source) { put(game / (name + ".vlo"), object(source)); }
  // A loose "update" folder: development.
  void development() { put(game / "update" / "note.txt", "x"); }
  std::string log() { return slurp(game / "debugout.log"); }

  // Starts build/velmar on the game folder.
  Child start(const std::vector<std::string>& extra_env = {}) {
    Child r;
    r.err_file = dir / ("stderr-" + std::to_string(runs++) + ".txt");
    std::vector<std::string> envs;
    for (char** e = environ; *e; e++) {
      std::string s = *e;
      bool replaced = s.rfind("VELMAR_STORE_DIR=", 0) == 0 || s.rfind("XDG_RUNTIME_DIR=", 0) == 0;
      for (const auto& e : extra_env)
        if (s.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) replaced = true;
      if (!replaced) envs.push_back(s);
    }
    // The run's own settings, each unless the test gives its own value.
    for (const std::string& d : {"VELMAR_STORE_DIR=" + (dir / "store").string(),
                                 "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                 std::string("SDL_VIDEODRIVER=offscreen"), std::string("SDL_AUDIODRIVER=dummy"),
                                 std::string("VELMAR_HEADLESS=1")}) {
      bool given = false;
      for (const auto& e : extra_env) given = given || e.compare(0, e.find('=') + 1, d, 0, d.find('=') + 1) == 0;
      if (!given) envs.push_back(d);
    }
    for (const auto& e : extra_env) envs.push_back(e);
    std::string exe = std::string(VELMAR_BUILD_DIR) + "/velmar";
    std::string arg = game.string();
    r.pid = fork();
    if (r.pid == 0) {
      int fd = open(r.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 2);
        dup2(fd, 1);
      }
      std::vector<char*> argv{exe.data(), arg.data(), nullptr};
      std::vector<char*> envp;
      for (auto& e : envs) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return r;
  }
  // The exit status, or -1 (and a failure) when the run had to be killed after the limit.
  int wait_for(Child& r, int limit_ms = 20000) {
    for (int waited = 0;; waited += 10) {
      int st = 0;
      pid_t w = waitpid(r.pid, &st, WNOHANG);
      if (w == r.pid) {
        r.pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (waited >= limit_ms) {
        kill_run(r);
        ADD_FAILURE() << "velmar did not end within " << limit_ms << " ms";
        return -1;
      }
      usleep(10000);
    }
  }
  void kill_run(Child& r) {
    if (r.pid <= 0) return;
    kill(r.pid, SIGKILL);
    waitpid(r.pid, nullptr, 0);
    r.pid = -1;
  }
  // Runs to the end: the status, and the program's output in `out`.
  int run(std::string* out = nullptr, const std::vector<std::string>& extra_env = {}) {
    Child r = start(extra_env);
    int st = wait_for(r);
    if (out) *out = slurp(r.err_file);
    return st;
  }
  // Waits until the debug log holds `what` (the run is alive past its start-up).
  bool wait_log(const std::string& what, int limit_ms = 20000) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (log().find(what) != std::string::npos) return true;
      usleep(20000);
    }
    return false;
  }
  int reg_int(const char* name, int def) {
    store_set_dir((dir / "store").c_str());
    int v = reg_read_int("VELMAR_SYSTEM", "VELMAR_RUNTIME", name, def);
    store_set_dir(nullptr);
    return v;
  }
  void reg_set(const char* name, const char* value) {
    store_set_dir((dir / "store").c_str());
    reg_write_string("VELMAR_SYSTEM", "VELMAR_RUNTIME", name, value);
    store_set_dir(nullptr);
  }
  int runs = 0;
};

// A start object: $init@GLOBAL traces "init", the entry traces "entry" and then does `tail`.
inline std::string traced(const std::string& tail, const char* tag = "") {
  return std::string(".func $init@GLOBAL\n line 1\n push.s \"init") + tag +
         "\"\n bcalld debug_trace 1\n ret\n.entry\n line 4\n push.s \"entry" + tag +
         "\"\n bcalld debug_trace 1\n" + tail;
}
inline const char* const kEnd = " line 6\n bcalld system_end 0\n ret\n";
inline const char* const kForever = "loop: push.i 50\n bcalld time_wait 1\n jmp loop\n";
// A script error at line 7: an array that was never made.
inline const char* const kError = " line 7\n push.i 0\n eload.i @nothing@GLOBAL\n pop\n ret\n";

}  // namespace startup_test
