// Paths under the game's root folder. Until start-up fixes a root folder, paths are relative
// to the current folder and stay as they are.
#include "shell/paths.h"

const char* app_root_path(const char* path) { return path; }
