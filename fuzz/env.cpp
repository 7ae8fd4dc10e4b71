// Configuration texts: any bytes, with chaining into a second text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"

// Splits the input at its first zero byte into two texts, which the reader serves while the first
// is loaded and queried.
static std::string main_text, other_text;

static bool reader(const char* name, std::string& out) {
  // Any name other than "main" gets the second text, so whatever file is chained to is found.
  out = std::string(name) == "main" ? main_text : other_text;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t cut = all.find('\0');
  main_text = all.substr(0, cut);
  other_text = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  env_set_reader(reader);
  env_free();
  env_load("main");
  char buf[64];
  env_get_string("A", buf, sizeof buf, "");
  env_get_int("A", 0);
  env_free();
  return 0;
}
