// Configuration file: every rule of the text, through a table of small files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/resfs.h"
#include "support/archive_writer.h"
#include "support/tree_builder.h"

namespace {

std::map<std::string, std::string> files;
std::vector<std::string> opened;

bool fake_reader(const char* name, std::string& out) {
  opened.push_back(name);
  auto it = files.find(name);
  if (it == files.end()) return false;
  out = it->second;
  return true;
}

struct Want {
  const char* key;
  const char* value;   // null: the key must be absent
};

struct Case {
  const char* what;
  std::map<std::string, std::string> files;   // "main" is loaded
  std::vector<Want> want;
  int count = -1;                             // entries expected, -1: not checked
};

std::string lines(int n, const char* fmt) {
  std::string s;
  char buf[64];
  for (int i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, fmt, i);
    s += buf;
  }
  return s;
}

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_set_reader(fake_reader);
    env_free();
    opened.clear();
  }
  void TearDown() override {
    env_free();
    env_set_reader(nullptr);
  }
  void load(const std::map<std::string, std::string>& f) {
    files = f;
    opened.clear();
    env_free();
    ASSERT_EQ(env_load("main"), 0);
  }
};

TEST_F(EnvTest, TextRules) {
  const std::string k510(510, 'v');
  const std::string v508 = k510.substr(2), x509(509, 'x');
  const std::string long_key_line = "K " + std::string(520, 'x') + "\nAFTER tail\n";
  std::vector<Case> cases = {
      {"inner blank kept, bar becomes a trailing blank",
       {{"main", "TITLEBAR  Some Title |\n"}}, {{"TITLEBAR", "Some Title  "}}, 1},
      {"CRLF lines of 510 characters are whole lines",
       {{"main", "A " + k510.substr(2) + "\r\nB two\r\n"}}, {{"A", v508.c_str()}, {"B", "two"}}, 2},
      {"a lone CR ends the line but is no line break",
       {{"main", "A one\rB two\nC three\n"}}, {{"A", "one"}, {"B", nullptr}, {"C", "three"}}, 2},
      {"comments: leading blank, tab, slash, empty line",
       {{"main", " A 1\n\tB 2\n/C 3\n\n//D 4\nE 5\n"}},
       {{"A", nullptr}, {"B", nullptr}, {"C", nullptr}, {"/C", nullptr}, {"E", "5"}}, 1},
      {"a key without a value is ignored; tabs separate",
       {{"main", "LONE\nLONE2   \nT\tv a l\n"}}, {{"LONE", nullptr}, {"LONE2", nullptr}, {"T", "v a l"}}, 1},
      {"the value must start within 100 bytes of the key",
       {{"main", "NEAR" + std::string(100, ' ') + "x\nFAR" + std::string(101, ' ') + "y\n"}},
       {{"NEAR", "x"}, {"FAR", nullptr}}, 1},
      {"[EOF] ends the load; [EOF] after text is ordinary",
       {{"main", "A x[EOF]\n[EOF]B y\n[EOF]\nC z\n"}}, {{"A", "x[EOF]"}, {"[EOF]B", nullptr}, {"C", nullptr}}, 1},
      {"a # key that is no directive is an ordinary key",
       {{"main", "#other v\n#define%x w\n"}}, {{"#other", "v"}, {"#define%x", "w"}}, 2},
      {"first entry of a key wins",
       {{"main", "K first\nK second\n"}}, {{"K", "first"}}, 2},
      {"macros: defined, undefined, empty, not expanded in their definition",
       {{"main", "#define%1 abc\n#define%3\n#define%4 [%1]\nV x%1y%2\nE <%3>\nN %4\n"}},
       {{"V", "xabcy%2"}, {"E", "<>"}, {"N", "[%1]"}, {"#define%1", nullptr}}, 3},
      {"a macro's text is searched for higher numbers only",
       {{"main", "#define%1 %2x\n#define%2 B\n#define%3 %1\nV %1\nW %3\n"}},
       {{"V", "Bx"}, {"W", "%1"}}, 2},
      {"a macro inserted for N is not searched for N again",
       {{"main", "#define%1 %1%1\nV %1\n"}}, {{"V", "%1%1"}}, 1},
      {"a macro stays defined only for its load's later lines",
       {{"main", "V %5\n#define%5 five\nW %5\n"}}, {{"V", "%5"}, {"W", "five"}}, 2},
      {"a bar as trail byte stays; a bar after a double-byte character goes",
       {{"main", "P \x83\x7c|\x83\x7c\n"}}, {{"P", "\x83\x7c \x83\x7c"}}, 1},
      {"a % as second byte of a double-byte character starts no macro",
       {{"main", "#define%1 M\nV \x81%1%1\n"}}, {{"V", "\x81%1M"}}, 1},
      {"a leading bar makes a leading blank",
       {{"main", "V |12\n"}}, {{"V", " 12"}}, 1},
      {"Ctrl-Z ends the text",
       {{"main", "A 1\n\x1a" "B 2\n"}}, {{"A", "1"}, {"B", nullptr}}, 1},
      {"a line longer than 511 bytes is read in pieces",
       {{"main", long_key_line}}, {{"K", x509.c_str()}, {"AFTER", "tail"}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.files);
    for (const Want& w : c.want) {
      const char* v = env_find(w.key);
      if (!w.value) {
        EXPECT_EQ(v, nullptr) << w.key;
      } else {
        ASSERT_NE(v, nullptr) << w.key;
        EXPECT_EQ(std::string(v), w.value) << w.key;
      }
    }
    if (c.count >= 0) {
      EXPECT_EQ(env_count(), c.count);
    }
  }
}

TEST_F(EnvTest, ChainingAndTheLineLimit) {
  // The main file's key wins over the chained file's; [EOF] in a chained file ends everything.
  load({{"main", "A main\n#chain sub.env\nNEVER x\n"},
        {"sub.env", "A sub\nB sub\n[EOF]\nC sub\n"}});
  EXPECT_STREQ(env_find("A"), "main");
  EXPECT_STREQ(env_find("B"), "sub");
  EXPECT_EQ(env_find("C"), nullptr);
  EXPECT_EQ(env_find("NEVER"), nullptr);

  // The name is taken as it stands: a trailing blank belongs to it, no macro, no bar.
  load({{"main", "#define%1 X\n#chain sub%1|.env \n"}, {"sub%1|.env ", "OK 1\n"}});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], "sub%1|.env ");
  EXPECT_STREQ(env_find("OK"), "1");

  // "#chain" without a name ends reading; what was read stays.
  load({{"main", "A 1\n#chain\nB 2\n"}});
  EXPECT_STREQ(env_find("A"), "1");
  EXPECT_EQ(env_find("B"), nullptr);
  EXPECT_EQ(opened.size(), 1u);

  // 400 lines across the chain: line 400 is read, line 401 is not. The main file has 10 lines
  // (9 keys and the chain line); the chained file's 390th line is line 400 of the load.
  load({{"main", lines(9, "M%d v\n") + "#chain c\n"}, {"c", lines(392, "C%d v\n")}});
  EXPECT_STREQ(env_find("C389"), "v");
  EXPECT_EQ(env_find("C390"), nullptr);
  EXPECT_EQ(env_count(), 9 + 390);

  // Comments and directives count towards the limit too.
  load({{"main", lines(399, "// comment %d\n") + "LAST x\nOVER y\n"}});
  EXPECT_STREQ(env_find("LAST"), "x");
  EXPECT_EQ(env_find("OVER"), nullptr);

  // A file that chains to itself stops at the line limit.
  load({{"main", "A 1\n#chain main\n"}});
  EXPECT_EQ(env_count(), 200);
}

TEST_F(EnvTest, Lookups) {
  load({{"main", "N 42abc\nL abc\nS -17\nBIG 99999999999\nT a long value\n"}});
  struct { const char* key; int want; } ints[] = {
      {"N", 42}, {"L", 0}, {"S", -17}, {"BIG", 2147483647}, {"MISSING", -5},
  };
  for (auto& c : ints) EXPECT_EQ(env_get_int(c.key, -5), c.want) << c.key;

  char buf[8];
  memset(buf, 'z', sizeof buf);
  EXPECT_EQ(env_get_string("T", buf, 5, "d"), buf);
  EXPECT_STREQ(buf, "a lo");
  EXPECT_STREQ(env_get_string("MISSING", buf, sizeof buf, "default!"), "default");
  EXPECT_STREQ(env_get_string("T", buf, 1, "d"), "");
  buf[0] = 'q';
  env_get_string("T", buf, 0, "d");   // no room: nothing written
  EXPECT_EQ(buf[0], 'q');

  // Before any load, or after the list is freed, every lookup gives the default.
  env_free();
  EXPECT_EQ(env_get_int("N", 7), 7);
}

TEST_F(EnvTest, MacroGrowthIsBounded) {
  // Ten levels of doubling would make megabytes; the stored value stays within 511 bytes.
  std::string text;
  std::string big(250, 'm');
  text += "#define%9 " + big + "\n";
  for (int n = 8; n >= 0; n--) {
    text += "#define%" + std::to_string(n) + " %" + std::to_string(n + 1) + "%" + std::to_string(n + 1) + "\n";
  }
  text += "V %0%0%0%0\n";
  load({{"main", text}});
  ASSERT_NE(env_find("V"), nullptr);
  EXPECT_EQ(std::string(env_find("V")), std::string(511, 'm'));
}

}  // namespace

// Through the resource file system: loose files in the base folder and entries of an archive.
namespace {

class EnvFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_clear_all();
    fs_set_base_folder(dir_.c_str());
    env_set_reader(nullptr);
    env_free();
  }
  void TearDown() override {
    env_free();
    fs_clear_all();
  }
  void put(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  TempDir tmp_{"velmar-env"};
  const std::string& dir_ = tmp_.path();
};

TEST_F(EnvFilesTest, ChainedLooseFileWithTrailingBlank) {
  put("velmar.env", "A 1\r\n#chain sub.env \r\n");
  put("sub.env", "B 2\r\n");
  ASSERT_EQ(env_load("velmar.env"), 0);
  EXPECT_STREQ(env_find("A"), "1");
  EXPECT_STREQ(env_find("B"), "2");
}

TEST_F(EnvFilesTest, ArchiveEntryIsReadNoFurtherThanItsEnd) {
  std::vector<ArcFile> files = {
      {"velmar.env", "A 1\nB 2"}, {"x1.txt", "C 3\n"}, {"x2.txt", "D 4\n"}, {"x3.txt", "E 5\n"},
  };
  ASSERT_TRUE(arc_write(dir_ + "/data.arc", 2, files));
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_ARC);
  ASSERT_EQ(env_load("velmar.env"), 0);
  EXPECT_STREQ(env_find("A"), "1");
  EXPECT_STREQ(env_find("B"), "2");
  EXPECT_EQ(env_count(), 2);
}

}  // namespace
