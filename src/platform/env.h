// The game's configuration file ("velmar.env" and the files it chains to): read once at start
// into an ordered list of key and value texts (CP932), then looked up by key.
//
// Rules of the text: lines of up to 511 bytes (longer lines are read in pieces), at most 400
// lines in all (chained files included), "[EOF]" at the start of a line ends the whole load, a
// line starting with a byte at or below 0x20 or with "/" is a comment, "#chain NAME" goes on in
// another file, "#define%0" .. "#define%9" set the ten macros that values refer to as "%0" ..
// "%9", and "|" in a value stands for a blank. The first entry of a key wins.
#pragma once
#include <string>

// Reads a file's whole text; the stream is read no further than the resource's own size, so a
// file inside an archive ends where its entry ends. 0 on success.
int env_load(const char* name);

// The decimal value of the first entry of `key` (leading blanks, sign, digits; saturating; no
// digits gives 0), or `def` when there is no such entry.
int env_get_int(const char* key, int def);

// Copies the value of the first entry of `key`, or `def`, into buf: at most n - 1 bytes, always
// terminated (nothing is written when n <= 0). Returns buf.
char* env_get_string(const char* key, char* buf, int n, const char* def);

// The stored value of `key`, or null: for callers that must tell an absent key from a value.
const char* env_find(const char* key);

// Empties the list (run at process exit; tests use it between loads).
void env_free();

// Number of entries (tests, diagnostics).
int env_count();

// How the text of a file is fetched. The default goes through the resource file system (mounts,
// archives, base folder); tests put their own texts in place. The reader fills `out` with the
// file's bytes as stored and returns false when the file cannot be read.
using EnvReadFn = bool (*)(const char* name, std::string& out);
void env_set_reader(EnvReadFn fn);   // null: the default reader
