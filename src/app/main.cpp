// The velmar program: runs a game from its own data.
#include <cstdio>
#include <cstring>

#ifndef VELMAR_VERSION
#define VELMAR_VERSION "0.0.0"
#endif

static void print_help() {
  std::printf(
      "Usage: velmar [GAME_DIR]\n"
      "Runs the game in GAME_DIR (default: the current directory).\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n");
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_help();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velmar %s\n", VELMAR_VERSION);
      return 0;
    }
  }
  std::fprintf(stderr, "velmar: running games is not available yet\n");
  return 1;
}
