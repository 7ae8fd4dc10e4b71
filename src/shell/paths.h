// Paths under the game's root folder.
#pragma once

// A path relative to the root folder made absolute (root + "\" + path), in a buffer that the
// next call overwrites; the path itself while no root folder is set.
const char* app_root_path(const char* path);
