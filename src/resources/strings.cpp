// The string table.
#include "resources/strings.h"

namespace {
// Finds a string by walking a constant table; an unlisted number gives null.
struct Entry {
  int id;
  const char* text;
};
constexpr Entry table[] = {
    {IDS_ENV_FILE, "velmar.env"},
};
}  // namespace

const char* resource_string(int id) {
  for (const Entry& e : table)
    if (e.id == id) return e.text;
  return nullptr;
}
