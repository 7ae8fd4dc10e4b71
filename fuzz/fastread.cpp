// Fast-read folder files: any bytes. Every significant line is non-empty, at most 511 bytes,
// free of comments and of blanks at its ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : fastread_parse(text)) {
    if (line.empty() || line.size() > 511) std::abort();
    if ((unsigned char)line.front() <= 0x20 || (unsigned char)line.back() <= 0x20) std::abort();
    if (line.find(';') != std::string::npos || line.find("//") != std::string::npos) std::abort();
  }
  return 0;
}
