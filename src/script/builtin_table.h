// The built-in function table: every built-in that compiled scripts can call, by its fixed key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// The source module that implements a built-in.
enum class BuiltinModule : uint8_t { script, graphics, text, sound, shell, mahjong };

// The concern within the module; later work finds its own entries by it.
enum class BuiltinArea : uint8_t {
  objects,              // cross-object calls and jumps
  events,               // script events
  errors,               // error reports and trace
  engine,               // threads, waits, skip modes, clock, input switches (the dispatcher's own)
  save_data,            // the save point
  system_file,          // persistent name flags
  requests,             // script menu sections
  save_dialog,          // named save/load and the slot dialog
  msgbox_number,        // message boxes, numbers, random numbers, time
  strings,              // strings and arrays
  vars_files_registry,  // variables by name, text files, registry
  system,               // other system built-ins
  save_slots,           // save slots and thumbnails
  pictures,             // picture front end
  picture_formats,      // the picture key of scrambled pictures
  pages,
  pixels,
  screen,
  sprites,
  frames,               // dirty cells and screen freeze
  display,              // window size
  sprite_animation,
  fonts,
  glyph_cache,
  messages,             // the message window and its control records
  backlog,
  sound,
  movies,
  input,
  click_areas,          // click areas and mouse events
  settings,             // user settings
  config_dialogs,
  mahjong_generator,    // target-hand generator
  mahjong,
  mahjong_players,      // computer players
  count_
};

// How the dispatcher treats a built-in.
enum class BuiltinKind : uint8_t {
  plain,  // pushes exactly one result
  wait,   // pushes one result, or pushes nothing and asks to be called again next pass
  stack,  // manages the stack itself (receives the keep/discard choice of the call)
};

struct BuiltinInfo {
  uint32_t key;
  const char* name;  // as written in scripts, e.g. "chr$", "cos%"
  BuiltinModule module;
  BuiltinArea area;
  BuiltinKind kind;
};

inline constexpr size_t kBuiltinCount = 512;

// The whole table, in the order of the key list (grouped by area); entry i has index i.
std::span<const BuiltinInfo> builtin_table();

// Index into builtin_table() of the key, or -1. This is the dispatcher's hot path.
int builtin_index(uint32_t key);

// The entry of a key or of a name (exact, case-sensitive), or nullptr.
const BuiltinInfo* builtin_by_key(uint32_t key);
const BuiltinInfo* builtin_by_name(const char* name);

const char* builtin_module_name(BuiltinModule m);
const char* builtin_area_name(BuiltinArea a);
