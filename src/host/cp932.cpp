// Code page 932 text: conversion to and from UTF-8 at the host boundary, and the multibyte-aware
// helpers. "CP932" is asked of iconv by that name: the plain Shift-JIS table turns 0x5C into the
// yen sign and 0x7E into an overline, which would break every path and script text.
#include "host/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <unordered_map>

namespace {

// One converter per thread and direction: an iconv descriptor holds shift state and may not be
// shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with c (1 for a stray byte).
size_t utf8_len(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

// Converts s; an invalid or unmappable character becomes '?' and is skipped as one character
// of the source (skip() gives its length at the failing position).
template <typename Skip>
std::string convert(Converter& cv, std::string_view s, Skip skip) {
  std::string out;
  if (s.empty()) return out;
  if (!cv.ok()) {  // no converter: keep ASCII, mark the rest
    for (unsigned char c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
  out.resize(s.size() * 2 + 16);
  char* in = const_cast<char*>(s.data());
  size_t in_left = s.size();
  size_t used = 0;
  while (in_left > 0) {
    if (out.size() - used < 16) out.resize(out.size() * 2);
    char* o = out.data() + used;
    size_t o_left = out.size() - used;
    size_t r = iconv(cv.get(), &in, &in_left, &o, &o_left);
    used = static_cast<size_t>(o - out.data());
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or a truncated sequence at the end (EINVAL): one '?' for one source character.
    size_t n = skip(in, in_left);
    in += n;
    in_left -= n;
    out.resize(std::max(out.size(), used + 1));
    out[used++] = '?';
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

inline unsigned char lower_ascii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned char upper_ascii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Length of the character at p: 2 for a lead byte followed by a trail byte, else 1. A lead byte
// right before the terminator stands alone, so no walk ever passes the NUL.
inline size_t char_len(const char* p) {
  return (cp932_is_lead(static_cast<unsigned char>(p[0])) && p[1] != '\0') ? 2 : 1;
}

template <typename F>
void fold(char* s, F f) {
  if (!s) return;
  while (*s) {
    size_t n = char_len(s);
    if (n == 1) *s = static_cast<char>(f(static_cast<unsigned char>(*s)));
    s += n;
  }
}

}  // namespace

std::string cp932_to_utf8(std::string_view s) {
  thread_local Converter cv("UTF-8", "CP932");
  // A lead byte swallows the next byte only when that byte can be a trail byte, so a broken
  // pair never hides the character after it.
  return convert(cv, s, [](const char* p, size_t left) -> size_t {
    unsigned char c = static_cast<unsigned char>(p[0]);
    if (!cp932_is_lead(c) || left < 2) return 1;
    unsigned char t = static_cast<unsigned char>(p[1]);
    return ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 2 : 1;
  });
}

const char* cp932_text(const char* utf8) {
  // Keyed by the text, not its address: a text built at run time is converted once too. The
  // program's texts are few, so the table stays small. It is never destroyed, so reports made
  // while the process ends still find it.
  static std::mutex* m = new std::mutex;
  static auto* table = new std::unordered_map<std::string, std::string>;  // nodes never move
  std::string key = utf8 ? utf8 : "";
  std::lock_guard<std::mutex> lock(*m);
  auto it = table->find(key);
  if (it == table->end()) it = table->emplace(key, utf8_to_cp932(key)).first;
  return it->second.c_str();
}

std::string utf8_to_cp932(std::string_view s) {
  thread_local Converter cv("CP932", "UTF-8");
  return convert(cv, s, [](const char* p, size_t left) -> size_t {
    // The lead byte and the continuation bytes that really follow it.
    size_t want = std::min(utf8_len(static_cast<unsigned char>(p[0])), left);
    size_t n = 1;
    while (n < want && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) n++;
    return n;
  });
}

void cp932_lower(char* s) { fold(s, lower_ascii); }
void cp932_upper(char* s) { fold(s, upper_ascii); }
void cp932_lower(std::string& s) { fold(s.data(), lower_ascii); }
void cp932_upper(std::string& s) { fold(s.data(), upper_ascii); }

const char* cp932_strchr(const char* s, int c) {
  if (!s) return nullptr;
  const char ch = static_cast<char>(c);
  for (;; s += char_len(s)) {
    if (*s == ch) return s;
    if (*s == '\0') return nullptr;
  }
}

const char* cp932_strrchr(const char* s, int c) {
  if (!s) return nullptr;
  const char ch = static_cast<char>(c);
  const char* found = nullptr;
  for (;; s += char_len(s)) {
    if (*s == ch) found = s;
    if (*s == '\0') return found;
  }
}

const char* cp932_strstr(const char* s, const char* needle) {
  if (!s || !needle) return nullptr;
  size_t n = std::strlen(needle);
  if (n == 0) return s;
  for (;; s += char_len(s)) {
    if (*s == needle[0] && std::strncmp(s, needle, n) == 0) return s;
    if (*s == '\0') return nullptr;
  }
}

int cp932_casecmp(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  // Up to the first difference both strings have the same bytes, so they share the position of
  // every character boundary; a trail byte compares as it is.
  bool trail = false;
  for (;; p++, q++) {
    unsigned char x = trail ? *p : lower_ascii(*p);
    unsigned char y = trail ? *q : lower_ascii(*q);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
    trail = !trail && cp932_is_lead(*p) && p[1] != 0 && q[1] != 0;
  }
}

std::vector<std::string> cp932_split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size();) {
    const size_t n = cp932_is_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(path, i, n);
    }
    i += n;
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

size_t cp932_cut(const char* s, size_t len, size_t max_bytes) {
  if (len <= max_bytes) return len;
  size_t pos = 0;
  while (pos < len) {
    size_t n = (cp932_is_lead(static_cast<unsigned char>(s[pos])) && pos + 1 < len) ? 2 : 1;
    if (pos + n > max_bytes) break;
    pos += n;
  }
  return pos;
}
