// The built-in table and its two lookups. The key index is an open-addressing hash table
// built at compile time; the keys are CRC values, so their low bits spread evenly already
// and a multiplicative mix only guards against clusters.
#include "script/builtin_table.h"

#include <array>
#include <cstring>

namespace {

// Expands the key list into a constant table and hashes its keys at compile time into a separate
// index of table positions. Lookups by key go through the index, while lookups by name walk the
// table. Nothing changes at run time, and the build stops when the count is off, a key repeats or
// the index clusters too much.
constexpr BuiltinInfo kTable[] = {
#define BUILTIN(key, name, mod, area, kind) \
  {key, name, BuiltinModule::mod, BuiltinArea::area, BuiltinKind::kind},
#include "script/builtin_keys.inc"
#undef BUILTIN
};
static_assert(sizeof kTable / sizeof kTable[0] == kBuiltinCount, "built-in count");

constexpr unsigned kSlotBits = 11;  // 2048 slots for 512 keys: load 1/4
constexpr uint32_t kSlots = 1u << kSlotBits;
constexpr uint32_t kMask = kSlots - 1;
// Marks a free slot in idx rather than in key, so a key of 0 remains usable; table positions end
// at 511 and cannot collide with it.
constexpr uint16_t kEmpty = 0xFFFF;

// The product wraps at 32 bits and its top 11 bits are the slot, 0 to 2047. Key 1 gives 0x9E3779B1
// >> 21, which is 1265.
constexpr uint32_t slot_of(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }

struct KeyIndex {
  std::array<uint32_t, kSlots> key{};
  std::array<uint16_t, kSlots> idx{};
  unsigned max_probe = 0;
  bool duplicate = false;
};

constexpr KeyIndex build_index() {
  KeyIndex t;
  for (auto& i : t.idx) i = kEmpty;
  for (uint32_t i = 0; i < kBuiltinCount; i++) {
    uint32_t k = kTable[i].key;
    uint32_t s = slot_of(k);
    unsigned probe = 1;
    // Entries are never removed, so an equal key placed earlier lies on this same run of filled
    // slots and is bound to be met. The mask wraps slot 2047 to 0.
    while (t.idx[s] != kEmpty) {
      if (t.key[s] == k) t.duplicate = true;
      s = (s + 1) & kMask;
      probe++;
    }
    t.key[s] = k;
    t.idx[s] = (uint16_t)i;
    if (probe > t.max_probe) t.max_probe = probe;
  }
  return t;
}

constexpr KeyIndex kIndex = build_index();
static_assert(!kIndex.duplicate, "a built-in key appears twice");
// Bounds a successful lookup to eight slots, counting the first one.
static_assert(kIndex.max_probe <= 8, "key index clusters; change the mix");

// Indexed by the enumerator's value, so the order must follow BuiltinModule.
const char* const kModuleNames[] = {"script", "graphics", "text", "sound", "shell", "mahjong"};
const char* const kAreaNames[] = {
    "objects",  "events",       "errors",       "engine",    "save_data",
    "system_file", "requests",  "save_dialog",  "msgbox_number", "strings",
    "vars_files_registry", "system", "save_slots", "pictures", "picture_formats",
    "pages",    "pixels",       "screen",       "sprites",   "frames",
    "display",  "sprite_animation", "fonts",    "glyph_cache", "messages",
    "backlog",  "sound",        "movies",       "input",     "click_areas",
    "settings", "config_dialogs", "mahjong_generator", "mahjong", "mahjong_players"};
// Compares the counts alone; the order of the names has to be kept in step with BuiltinArea by
// hand.
static_assert(sizeof kAreaNames / sizeof kAreaNames[0] == (size_t)BuiltinArea::count_);

}  // namespace

std::span<const BuiltinInfo> builtin_table() { return {kTable, kBuiltinCount}; }

int builtin_index(uint32_t key) {
  uint32_t s = slot_of(key);
  // Ends without a counter because three quarters of the slots are free, so an absent key reaches
  // an empty one.
  for (;;) {
    uint16_t i = kIndex.idx[s];
    if (i == kEmpty) return -1;
    if (kIndex.key[s] == key) return i;
    s = (s + 1) & kMask;
  }
}

const BuiltinInfo* builtin_by_key(uint32_t key) {
  int i = builtin_index(key);
  return i < 0 ? nullptr : &kTable[i];
}

const BuiltinInfo* builtin_by_name(const char* name) {
  if (!name) return nullptr;
  // Only the assembler and tools ask by name; a walk over 512 entries is plenty.
  for (const BuiltinInfo& b : kTable)
    if (std::strcmp(b.name, name) == 0) return &b;
  return nullptr;
}

const char* builtin_module_name(BuiltinModule m) {
  unsigned i = (unsigned)m;
  return i < sizeof kModuleNames / sizeof kModuleNames[0] ? kModuleNames[i] : "?";
}

const char* builtin_area_name(BuiltinArea a) {
  unsigned i = (unsigned)a;
  // count_ itself also falls outside the range and gives "?".
  return i < (unsigned)BuiltinArea::count_ ? kAreaNames[i] : "?";
}
