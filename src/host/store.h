// The settings store that stands in for the system registry: keys with sub keys and named
// values, kept in files under $XDG_CONFIG_HOME/velmar/ (else ~/.config/velmar/; the environment
// variable VELMAR_STORE_DIR moves the whole store, for tests and portable installs).
//
// Each key is a folder (its name case-folded and escaped), each key's values one file ".values"
// in it. Every change is written through at once: the values file is replaced by a complete new
// file (temporary file and rename), so a killed process never leaves a half-written key; the
// flush forms also sync the file and its folder to disk. Changes take an exclusive lock on the
// store (flock), so two games that share a key don't lose each other's writes.
//
// Key paths are CP932 texts with "\" between the levels ("Software\VELMAR_SYSTEM\VELMAR_RUNTIME");
// key and value names compare without ASCII case, as the registry does. The machine root is a
// separate tree inside the same store: nothing outside the store is ever changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum StoreRoot : int { STORE_USER = 0, STORE_MACHINE = 1 };
enum StoreType : int { STORE_NONE = 0, STORE_TEXT = 1, STORE_NUMBER = 2 };

struct StoreValue {
  StoreType type = STORE_NONE;
  std::string text;      // STORE_TEXT
  uint32_t number = 0;   // STORE_NUMBER
};

// 1 when the key exists, else 0.
int store_key_exists(StoreRoot root, const char* path);

// Reads one value; 0 and the value, or -1 (missing key or value, or an unreadable key).
int store_get(StoreRoot root, const char* path, const char* name, StoreValue& out);

// Sets one value, creating the key and every missing key above it; 0 or -1 (nothing changed).
int store_set_text(StoreRoot root, const char* path, const char* name, const char* text, bool flush);
int store_set_number(StoreRoot root, const char* path, const char* name, uint32_t v, bool flush);

// Removes one value; 0 when it was removed, -1 when it was not there or could not be.
int store_delete_value(StoreRoot root, const char* path, const char* name);

// Sub keys and values of a key: 0 and the counts and names, or -1 when the key does not exist.
int store_key_info(StoreRoot root, const char* path, int* subkeys, int* values);
int store_subkey_names(StoreRoot root, const char* path, std::vector<std::string>& names);

// Deletes a key that has no sub keys (its values go with it); 0 or -1.
int store_delete_key(StoreRoot root, const char* path);

// The folder of the store (host path) and a way to move it (tests); an empty or null text
// returns to the environment's choice.
std::string store_dir();
void store_set_dir(const char* dir);

