// Paths under the game's root folder: the folder that holds the save data, the system and
// read-mark files, the glyph caches and the debug log. Start-up fixes it once; empty means the
// current directory.
#pragma once
#include <cstddef>

enum : size_t { APP_ROOT_MAX = 511 };

// A path relative to the root folder made absolute (root + "\" + path), in a buffer that the
// next call overwrites; the path itself while no root folder is set.
const char* app_root_path(const char* path);

// The root folder (CP932, at most APP_ROOT_MAX bytes; a longer text is cut on a character
// boundary); "" or null clears it.
void app_root_set(const char* folder);
const char* app_root_get();
