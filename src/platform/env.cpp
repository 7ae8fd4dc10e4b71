// Configuration file reader. The file is read whole (bounded to the resource) and then split into
// lines exactly as a 512-byte line reader over a text-mode stream would: CR LF becomes LF, a
// Ctrl-Z ends the text, and a line is at most 511 bytes including its LF.
#include "platform/env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/cp932.h"
#include "host/intmath.h"
#include "platform/resfs.h"

namespace {

struct TEnvEntry {
  std::string key;
  std::string value;
};

constexpr size_t kLineBytes = 511;     // bytes of one line (the reader's 512-byte buffer)
constexpr int kMaxLines = 400;         // lines of one load, chained files included
constexpr size_t kValueReach = 100;    // the value must begin within this many bytes of the key
constexpr size_t kValueBytes = 511;    // largest stored value
constexpr size_t kExpandCap = 16384;   // bound on a value while macros are being expanded

std::vector<TEnvEntry> env_list;
std::string env_macro[10];
bool env_exit_registered = false;

// Through the resource file system, so the file may lie in an archive or a mounted folder.
// Only the first 400 lines of 511 bytes can matter, so no more than that is read.
bool default_reader(const char* name, std::string& out) {
  constexpr size_t kMaxRead = (size_t)kMaxLines * (kLineBytes + 1) + 1;
  // Trailing blanks and dots of a file name are not part of it on the system the games were
  // written for ("#chain sub.env " opens sub.env); the name as written is tried first.
  std::string n = name;
  if (!fs_exists(name)) {
    std::string t = n;
    while (!t.empty() && (t.back() == ' ' || t.back() == '.')) t.pop_back();
    if (!t.empty() && fs_exists(t.c_str())) n = t;
  }
  name = n.c_str();
  FILE* f = Ffopen(name, "rt");
  if (!f) return false;   // only when the player cancelled and the program goes on ending
  int64_t size = fs_file_size(name);
  size_t limit = (size > 0 && (uint64_t)size < kMaxRead) ? (size_t)size : kMaxRead;
  out.clear();
  char buf[4096];
  while (out.size() < limit) {
    size_t want = limit - out.size() < sizeof buf ? limit - out.size() : sizeof buf;
    size_t got = std::fread(buf, 1, want, f);
    if (got == 0) break;
    out.append(buf, got);
  }
  std::fclose(f);
  return true;
}

EnvReadFn env_reader = default_reader;

// The text as a text-mode stream delivers it.
std::string text_mode(const std::string& raw) {
  std::string t;
  t.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (c == 0x1A) break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    t.push_back(c);
  }
  return t;
}

// Longest prefix of s of at most max bytes that does not split a double-byte character.
size_t mb_cut(const std::string& s, size_t max) {
  if (s.size() <= max) return s.size();
  size_t i = 0;
  while (i < max) {
    size_t step = (cp932_is_lead((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1;
    if (i + step > max) break;
    i += step;
  }
  return i;
}

// Replaces every "%N" by macro N, left to right, without searching the inserted text again.
std::string expand_macro(const std::string& v, int n) {
  const char digit = (char)('0' + n);
  std::string out;
  out.reserve(v.size());
  size_t i = 0;
  while (i < v.size()) {
    unsigned char c = (unsigned char)v[i];
    if (cp932_is_lead(c) && i + 1 < v.size()) {
      out.append(v, i, 2);
      i += 2;
    } else if (c == '%' && i + 1 < v.size() && v[i + 1] == digit) {
      out += env_macro[n];
      i += 2;
    } else {
      out.push_back((char)c);
      i++;
    }
    if (out.size() > kExpandCap) break;
  }
  if (out.size() > kExpandCap) out.resize(mb_cut(out, kExpandCap));
  return out;
}

void bars_to_blanks(std::string& v) {
  for (size_t i = 0; i < v.size(); i++) {
    if (cp932_is_lead((unsigned char)v[i]) && i + 1 < v.size()) {
      i++;  // the trail byte stays, even when it is "|"
    } else if (v[i] == '|') {
      v[i] = ' ';
    }
  }
}

// One line: the bytes up to the first NUL, CR or LF.
std::string_view line_body(std::string_view piece) {
  size_t e = 0;
  while (e < piece.size() && piece[e] != '\0' && piece[e] != '\r' && piece[e] != '\n') e++;
  return piece.substr(0, e);
}

}  // namespace

void env_set_reader(EnvReadFn fn) { env_reader = fn ? fn : default_reader; }

void env_free() {
  env_list.clear();
  env_list.shrink_to_fit();
}

int env_count() { return (int)env_list.size(); }

int env_load(const char* name) {
  if (!env_exit_registered) {
    env_exit_registered = true;
    std::atexit(env_free);
  }
  for (int n = 0; n < 10; n++) env_macro[n] = std::string("%") + (char)('0' + n);
  if (!name) return -1;

  std::string raw;
  if (!env_reader(name, raw)) return -1;
  std::string text = text_mode(raw);
  size_t pos = 0;
  int lines = 0;

  while (lines < kMaxLines && pos < text.size()) {
    // The next piece: up to 511 bytes, ending after a LF.
    size_t end = pos;
    while (end < text.size() && end - pos < kLineBytes) {
      if (text[end++] == '\n') break;
    }
    std::string_view piece(text.data() + pos, end - pos);
    pos = end;
    lines++;

    if (piece.substr(0, 5) == "[EOF]") break;
    std::string_view line = line_body(piece);
    if (line.empty() || (unsigned char)line[0] <= 0x20 || line[0] == '/') continue;

    size_t k = 0;
    while (k < line.size() && (unsigned char)line[k] > 0x20) k++;
    std::string_view key = line.substr(0, k);
    std::string_view value;
    bool has_value = false;
    for (size_t i = k + 1; i < line.size() && i <= k + kValueReach; i++) {
      if ((unsigned char)line[i] > 0x20) {
        value = line.substr(i);
        has_value = true;
        break;
      }
    }

    if (key == "#chain") {
      if (!has_value) break;
      std::string chained(value);
      if (!env_reader(chained.c_str(), raw)) break;
      text = text_mode(raw);
      pos = 0;
      continue;
    }
    if (key.size() == 9 && key.substr(0, 8) == "#define%" && key[8] >= '0' && key[8] <= '9') {
      env_macro[key[8] - '0'] = has_value ? std::string(value) : std::string();
      continue;
    }
    if (!has_value) continue;

    std::string v(value);
    for (int n = 0; n < 10; n++) v = expand_macro(v, n);
    v.resize(mb_cut(v, kValueBytes));
    bars_to_blanks(v);
    env_list.push_back(TEnvEntry{std::string(key), std::move(v)});
  }
  return 0;
}

const char* env_find(const char* key) {
  if (!key) return nullptr;
  for (const TEnvEntry& e : env_list) {
    if (e.key == key) return e.value.c_str();
  }
  return nullptr;
}

int env_get_int(const char* key, int def) {
  const char* v = env_find(key);
  return v ? text_to_int(v) : def;
}

char* env_get_string(const char* key, char* buf, int n, const char* def) {
  if (!buf || n <= 0) return buf;
  const char* v = env_find(key);
  if (!v) v = def ? def : "";
  size_t len = std::strlen(v);
  if (len > (size_t)(n - 1)) len = (size_t)(n - 1);
  std::memcpy(buf, v, len);
  buf[len] = '\0';
  return buf;
}
