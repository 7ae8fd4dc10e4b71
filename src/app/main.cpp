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
// Sorts the command line into at most one game folder and the /DEBUG: arguments, enters the folder
// if one was given, and hands over to app_main. Arguments are taken strictly from left to right,
// so whichever of --help, --version or a wrong argument comes first decides the outcome. The
// folder is entered only after the whole line has been accepted and a relative store path has been
// made absolute.
#define VELMAR_VERSION "0.0.0"
#endif

static void print_help() {
  std::printf(
      "Usage: velmar [OPTION] [--] [GAME_DIR] [/DEBUG:NAME]\n"
      "Runs the game in GAME_DIR (default: the current directory), which becomes the working\n"
      "directory of the game. A folder whose name starts with \"-\" is given after \"--\".\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "  --version      show the version and exit\n"
      "  /DEBUG:NAME    (development) connect to the script debugger window NAME; the debugger\n"
      "                 link is not built yet, so the option is accepted and does nothing\n"
      "\n"
      "Environment:\n"
      "  VELMAR_HEADLESS=1       nobody watches: boxes print to stderr and take their default\n"
      "                          answer (also without a display or with a window nobody sees)\n"
      "  VELMAR_BOX_ANSWERS=...  answers for the first boxes, in order: ok, cancel, yes, no,\n"
      "                          retry, abort, ignore or their numbers, separated by commas\n"
      "  VELMAR_SLOT_ANSWERS=... answers for the first slot dialogs, in order: slot numbers or\n"
      "                          cancel, separated by commas (headless, a dialog without one\n"
      "                          is cancelled)\n"
      "  VELMAR_STORE_DIR=DIR    keep the settings store in DIR instead of\n"
      "                          $XDG_CONFIG_HOME/velmar (~/.config/velmar)\n"
      "  XDG_RUNTIME_DIR         where the single-instance lock is made (else /tmp)\n"
      "  SDL_VIDEODRIVER=...     the window system (x11, wayland; offscreen or dummy: no window)\n"
      "  SDL_AUDIODRIVER=...     the sound output (pulseaudio, alsa, pipewire; dummy: silence)\n"
      "See docs/running.md.\n"
      "\n"
      "Exit status: 0 after an orderly end (the game's own end, closing the window, Ctrl+C or a\n"
      "terminate signal), and also when the game is already running, when its single-instance\n"
      "lock cannot be made and when its start object has no $init@GLOBAL function; 255 when\n"
      "the game stopped with an error (its box says which); 2 for a wrong command line or a\n"
      "folder that cannot be entered.\n");
}

int main(int argc, char** argv) {
  const char* game_dir = nullptr;
  // Holds pointers into argv, without the program name; app_main gets only the /DEBUG: arguments
  // and a count that may be 0.
  std::vector<char*> rest;
  bool options = true;   // until "--"
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // Only the first "--" is swallowed: in "velmar -- --" the second one names the folder.
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
      continue;
    }
    if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
      print_help();
      return 0;
    }
    if (options && std::strcmp(a, "--version") == 0) {
      std::printf("velmar %s\n", VELMAR_VERSION);
      return 0;
    }
    // A lone "-" has its terminator at a[1], so it passes this test and is taken as a folder name.
    if (options && a[0] == '-' && a[1]) {
      std::fprintf(stderr, "velmar: unknown option %s (see velmar --help)\n", a);
      return 2;
    }
    // Tested whatever options says, so such an argument is no folder name even after "--". The
    // case and the colon count: "/debug:x" or "/DEBUG" would be taken as the folder.
    if (std::strncmp(a, "/DEBUG:", 7) == 0) {
      rest.push_back(argv[i]);
      continue;
    }
    if (game_dir) {
      std::fprintf(stderr, "velmar: one game folder only: %s, then %s (see velmar --help)\n",
                   game_dir, a);
      return 2;
    }
    game_dir = a;
  }
  if (game_dir) {
    // A settings store named relative to where the program was started stays where it was.
    const char* store = std::getenv("VELMAR_STORE_DIR");
    if (store && store[0] && store[0] != '/') {
      // Must run before hostfs_chdir, while the working directory is still the starting one: from
      // /home/u, the value "cfg" becomes /home/u/cfg. If the directory cannot be told, the store
      // setting is left alone.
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
