// The main window's menus as the executable carries them: seven trees by resource name.
#pragma once
#include <cstdint>
#include <span>

// One entry: a command (label and id), a separator (no label) or a submenu (label and items).
// Labels are UTF-8 as stored: "&" marks the access key, the text after a tab is the accelerator
// shown.
struct MenuRes {
  const char* label = nullptr;      // null: separator
  int id = 0;                        // command id (0 for a submenu or separator)
  const MenuRes* items = nullptr;    // the submenu's entries
  int count = 0;
  bool right = false;                // a top-level submenu drawn at the right end of the bar
  bool splice = false;               // not an entry: its items stand in its place
};

// The top level of the menu of that resource name (ASCII, case as stored); empty when unknown.
std::span<const MenuRes> menu_resource(const char* name);
