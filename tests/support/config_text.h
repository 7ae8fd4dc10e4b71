// A configuration file given as text, loaded with fresh caches as in a new process.
#pragma once
#include <string>

#include "platform/config.h"
#include "platform/env.h"

inline std::string& config_text_held() {
  static std::string text;
  return text;
}

// Loads text as "velmar.env"; "" gives every key its default.
inline void config_load_text(const std::string& text) {
  config_text_held() = text;
  env_set_reader([](const char*, std::string& out) {
    out = config_text_held();
    return true;
  });
  env_free();
  env_load("velmar.env");
  cfg_reset_caches();
}

// Back to the defaults and to the real file reader.
inline void config_text_done() {
  config_load_text("");
  env_set_reader(nullptr);
}
