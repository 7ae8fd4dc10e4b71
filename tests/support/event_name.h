// Event names for tests: scripts name events by text and the engine raises some of its own by
// key, so a test needs a text whose CRC-32 is a given key. The name is a readable prefix and four
// bytes chosen so that the whole text has that CRC-32.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/hash.h"

// Text (no NUL inside) whose crc32_string is `key`, starting with `prefix`.
inline std::string event_name_for(uint32_t key, const std::string& prefix = "event") {
  for (std::string p = prefix;; p += '_') {
    // The register after the prefix, and the register that four zero bytes must lead to.
    uint32_t start = ~crc32_string(p.c_str());
    uint32_t reg = ~key;
    // Four zero bytes taken back: each step's table index is the one whose top byte matches.
    for (int k = 0; k < 4; k++) {
      uint32_t j = 0;
      while ((crc32_table[j] >> 24) != (reg >> 24)) j++;
      reg = ((reg ^ crc32_table[j]) << 8) | j;
    }
    // Four bytes fed from `start` act as zeros fed from `start` xor the bytes.
    uint32_t b = start ^ reg;
    std::string name = p;
    bool nul = false;
    for (int k = 0; k < 4; k++) {
      char c = char((b >> (8 * k)) & 0xFF);
      nul |= c == 0;
      name += c;
    }
    if (!nul) return name;
  }
}

// The text as a quoted string of object-assembler source, every byte escaped.
inline std::string asm_quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  }
  return out + "\"";
}
