// The nameless value of a key and empty texts: every combination written reads back as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/store.h"
#include "platform/registry.h"

namespace {

TEST(RegistryEmptyNames, EmptyNamesAndEmptyTextsRoundTrip) {
  char tmpl[] = "/tmp/velmar-store-empty-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  store_set_dir(tmpl);

  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"", ""}, {"", "x"}, {"n", ""}, {"n2", "y"}};
  for (const Case& c : cases) ASSERT_EQ(reg_write_string("A", "B", c.name, c.text), 0) << c.name;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\" text \"" + c.text + "\"");
    char buf[16];
    // Written in one key one after another: the nameless value holds the last text given.
    const char* want = (*c.name == '\0') ? "x" : c.text;
    EXPECT_EQ(reg_read_string("A", "B", c.name, "dflt", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, want);
  }
  // A nameless empty text alone in its key.
  ASSERT_EQ(reg_write_string("A", "C", "", ""), 0);
  char buf[16];
  EXPECT_EQ(reg_read_string("A", "C", "", "dflt", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  int subkeys = -1, values = -1;
  ASSERT_EQ(store_key_info(STORE_USER, "Software\\A\\C", &subkeys, &values), 0);
  EXPECT_EQ(values, 1);

  store_set_dir(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
}

}  // namespace
