// The built-in key table: its invariants (one entry per built-in, unique keys and names, lookups
// both ways, the kinds) and unknown lookups.
#include "script/builtin_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every built-in is in the table once; every area has built-ins, all of one module.
TEST(BuiltinTable, EveryAreaBelongsToOneModule) {
  EXPECT_EQ(builtin_table().size(), 512u);
  for (int a = 0; a < (int)BuiltinArea::count_; a++) {
    int n = 0;
    const BuiltinInfo* first = nullptr;
    for (const BuiltinInfo& b : builtin_table()) {
      if (b.area != (BuiltinArea)a) continue;
      n++;
      if (!first) first = &b;
      EXPECT_EQ(b.module, first->module) << b.name << " in " << builtin_area_name(b.area);
    }
    EXPECT_GT(n, 0) << builtin_area_name((BuiltinArea)a);
  }
}

TEST(BuiltinTable, KeysAndNamesUniqueAndFindable) {
  std::set<uint32_t> keys;
  std::set<std::string> names;
  int stack = 0, wait = 0;
  for (size_t i = 0; i < builtin_table().size(); i++) {
    const BuiltinInfo& b = builtin_table()[i];
    EXPECT_TRUE(keys.insert(b.key).second) << b.name;
    EXPECT_TRUE(names.insert(b.name).second) << b.name;
    EXPECT_EQ(builtin_index(b.key), (int)i) << b.name;
    EXPECT_EQ(builtin_by_name(b.name), &b);
    EXPECT_EQ(builtin_by_key(b.key), &b);
    stack += b.kind == BuiltinKind::stack;
    wait += b.kind == BuiltinKind::wait;
  }
  EXPECT_EQ(stack, 16);
  EXPECT_EQ(wait, 18);
}

TEST(BuiltinTable, UnknownLookups) {
  EXPECT_EQ(builtin_index(0), -1);
  EXPECT_EQ(builtin_by_key(0xFFFFFFFF), nullptr);
  EXPECT_EQ(builtin_by_key(0x11F91FD3), nullptr);  // a variable key, not a built-in
  EXPECT_EQ(builtin_by_name(nullptr), nullptr);
  EXPECT_EQ(builtin_by_name(""), nullptr);
  EXPECT_EQ(builtin_by_name("GRP_COPY"), nullptr);
  EXPECT_EQ(builtin_by_name("sound_"), nullptr);
}

}  // namespace
