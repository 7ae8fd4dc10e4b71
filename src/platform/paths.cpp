// Paths under the game's root folder. Until start-up fixes a root folder, paths are relative
// to the current folder and stay as they are.
#include "platform/paths.h"

#include <cstring>
#include <string>

#include "host/cp932.h"

static char root[APP_ROOT_MAX + 1] = "";

void app_root_set(const char* folder) {
  if (!folder) folder = "";
  size_t n = cp932_cut(folder, std::strlen(folder), APP_ROOT_MAX);
  std::memcpy(root, folder, n);
  root[n] = 0;
}

const char* app_root_get() { return root; }

const char* app_root_path(const char* path) {
  if (!root[0]) return path;
  // One buffer per call site's lifetime rule: the next call overwrites it.
  static std::string buf;
  buf.assign(root);
  buf += '\\';
  buf += path ? path : "";
  return buf.c_str();
}
