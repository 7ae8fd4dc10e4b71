// Registry access over the settings store.
#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/intmath.h"
#include "host/store.h"

namespace {

// A null name becomes an empty part and both separators stay, so "Game" and null give
// "Software\Game\".
std::string settings_path(const char* first, const char* second) {
  return std::string("Software\\") + (first ? first : "") + "\\" + (second ? second : "");
}

// Any value other than REG_ROOT_MACHINE selects the user root.
StoreRoot store_root(RegRoot r) { return r == REG_ROOT_MACHINE ? STORE_MACHINE : STORE_USER; }

// The limit counts bytes and includes the terminator: with n = 4, "abcdef" is stored as "abc". A
// null buffer or an n of 0 or less writes nothing; s must not be null.
void copy_cut(char* buf, int n, const char* s) {
  if (!buf || n <= 0) return;
  size_t len = std::strlen(s);
  if (len > (size_t)(n - 1)) len = (size_t)(n - 1);
  std::memcpy(buf, s, len);
  buf[len] = '\0';
}

int read_text(StoreRoot root, const std::string& path, const char* name, const char* def, char* buf, int n) {
  // The default goes in first, so the -1 return below leaves the buffer already filled; a text
  // value then overwrites it.
  copy_cut(buf, n, def ? def : "");
  StoreValue v;
  if (store_get(root, path.c_str(), name, v) != 0 || v.type != STORE_TEXT) return -1;
  copy_cut(buf, n, v.text.c_str());
  return 0;
}

// The result is settled by the first name's key existing beforehand; whether the tree below it
// could be deleted does not change it. A null or empty second name deletes no tree, and only the
// check for an empty parent key remains.
int delete_keys(StoreRoot root, const char* first, const char* second) {
  std::string top = std::string("Software\\") + (first ? first : "");
  int result = -1;
  if (store_key_exists(root, top.c_str())) {
    reg_delete_tree(root == STORE_MACHINE ? REG_ROOT_MACHINE : REG_ROOT_USER, top.c_str(), second);
    result = 0;
  }
  int subkeys = 0, values = 0;
  // Counted after the tree is gone, so the deleted key no longer counts, while a sibling key or a
  // value left under the first name keeps it alive.
  if (store_key_info(root, top.c_str(), &subkeys, &values) == 0 && subkeys == 0 && values == 0) {
    store_delete_key(root, top.c_str());
  }
  return result;
}

}  // namespace

int reg_read_string(const char* first, const char* second, const char* name, const char* def,
                    char* buf, int n) {
  return read_text(STORE_USER, settings_path(first, second), name, def, buf, n);
}

int reg_write_string(const char* first, const char* second, const char* name, const char* text) {
  return store_set_text(STORE_USER, settings_path(first, second).c_str(), name, text, false);
}

int reg_write_string_flush(const char* first, const char* second, const char* name, const char* text) {
  return store_set_text(STORE_USER, settings_path(first, second).c_str(), name, text, true);
}

int reg_read_int(const char* first, const char* second, const char* name, int def) {
  StoreValue v;
  if (store_get(STORE_USER, settings_path(first, second).c_str(), name, v) != 0 || v.type != STORE_TEXT) {
    return def;
  }
  return text_to_int(v.text.c_str());
}

int reg_write_int(const char* first, const char* second, const char* name, int v) {
  // The longest result, "-2147483648", takes 11 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return reg_write_string(first, second, name, text);
}

// The path is used as given, without "Software\" put in front.
int reg_read_key_string(RegRoot root, const char* path, const char* name, const char* def, char* buf, int n) {
  return read_text(store_root(root), path ? path : "", name, def, buf, n);
}

int reg_write_key_string(RegRoot root, const char* path, const char* name, const char* text, int flush) {
  return store_set_text(store_root(root), path ? path : "", name, text, flush != 0);
}

int reg_delete_keys(const char* first, const char* second) { return delete_keys(STORE_USER, first, second); }

int reg_delete_keys_machine(const char* first, const char* second) {
  return delete_keys(STORE_MACHINE, first, second);
}

// Works depth first: each sub key goes through this same function before the key itself is
// deleted.
int reg_delete_tree(RegRoot root, const char* parent, const char* name) {
  if (!name || !*name) return 0;
  StoreRoot r = store_root(root);
  std::string path = std::string(parent ? parent : "") + "\\" + name;
  // The names are gathered in full before anything is deleted, so the loop does not depend on a
  // listing that changes under it.
  std::vector<std::string> names;
  if (store_subkey_names(r, path.c_str(), names) != 0) return 0;
  for (const std::string& sub : names) {
    // The first failure stops the work: sub keys already deleted stay deleted, and this key and
    // its parents remain.
    if (!reg_delete_tree(root, path.c_str(), sub.c_str())) return 0;
  }
  return store_delete_key(r, path.c_str()) == 0 ? 1 : 0;
}
