// The velmar program: runs a game from its own data.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/fs.h"
#include "host/store.h"
#include "shell/startup.h"

#ifndef VELMAR_VERSION
#define VELMAR_VERSION "0.0.0"
#endif

static void print_help() {
  std::printf(
      "Usage: velmar [GAME_DIR] [/DEBUG:...]\n"
      "Runs the game in GAME_DIR (default: the current directory), which becomes the working\n"
      "directory of the game.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "Exit status: 0 after an orderly end, 255 when the game stopped with an error, 2 for a\n"
      "wrong command line or a folder that cannot be entered.\n");
}

int main(int argc, char** argv) {
  const char* game_dir = nullptr;
  std::vector<char*> rest;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_help();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velmar %s\n", VELMAR_VERSION);
      return 0;
    }
    if (argv[i][0] == '-' && argv[i][1]) {
      std::fprintf(stderr, "velmar: unknown option %s (see velmar --help)\n", argv[i]);
      return 2;
    }
    if (!game_dir && argv[i][0] != '/') game_dir = argv[i];
    else if (!game_dir && std::strncmp(argv[i], "/DEBUG:", 7) != 0) game_dir = argv[i];
    else rest.push_back(argv[i]);
  }
  if (game_dir) {
    // A settings store named relative to where the program was started stays where it was.
    const char* store = std::getenv("VELMAR_STORE_DIR");
    if (store && store[0] && store[0] != '/') {
      std::string cwd = hostfs_cwd();
      if (!cwd.empty()) store_set_dir((cwd + "/" + store).c_str());
    }
    if (hostfs_chdir(game_dir) != 0) {
      std::fprintf(stderr, "velmar: cannot enter the game folder %s: %s\n", game_dir,
                   std::strerror(errno));
      return 2;
    }
  }
  app_main((int)rest.size(), rest.data());
}
