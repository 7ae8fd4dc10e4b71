#include <gtest/gtest.h>

#include <string>

#include "host/cp932.h"

namespace {

// CP932 bytes of characters whose trail byte looks like ASCII.
const char kHyo[] = "\x95\x5c";   // 表, trail "\"
const char kSo[] = "\x83\x5c";    // ソ, trail "\"
const char kPo[] = "\x83\x7c";    // ポ, trail "|"
const char kBar[] = "\x81\x5b";   // ー, trail "["
const char kA[] = "\x83\x41";     // ア, trail "A"
const char kZ[] = "\x82\x5a";     // Ｙ (full-width), trail "Z"
const char kUnder[] = "\x83\x5f"; // ダ, trail "_"

TEST(Cp932, ConvertsBothWaysWithBackslashAndTilde) {
  struct { const char* cp; const char* utf8; } cases[] = {
      {"\\~abc", "\\~abc"},
      {kHyo, "表"}, {kSo, "ソ"}, {kPo, "ポ"}, {kBar, "ー"}, {kA, "ア"}, {kUnder, "ダ"},
      {"\x83\x81\x83\x82\x83\x8a", "メモリ"},
      {"\x87\x40", "①"},      // NEC special row, only in CP932
      {"\xb1", "ｱ"},          // half-width katakana
      {"", ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(cp932_to_utf8(c.cp), c.utf8) << c.utf8;
    EXPECT_EQ(utf8_to_cp932(c.utf8), c.cp) << c.utf8;
  }
  // NEC-selected IBM extensions read as their character and are written in the IBM row.
  EXPECT_EQ(cp932_to_utf8("\xed\x40"), "纊");
  EXPECT_EQ(utf8_to_cp932("纊"), "\xfa\x5c");
}

TEST(Cp932, InvalidInputBecomesQuestionMarks) {
  EXPECT_EQ(cp932_to_utf8("a\x81"), "a?");              // lead byte cut off at the end
  EXPECT_EQ(cp932_to_utf8("\x81 b"), "? b");            // broken pair keeps the blank
  EXPECT_EQ(cp932_to_utf8("\xa0x"), "?x");              // unassigned single byte
  EXPECT_EQ(utf8_to_cp932("x\xe3\x81"), "x?");          // truncated UTF-8
  EXPECT_EQ(utf8_to_cp932("\xe3" "A"), "?A");           // stray lead keeps the next letter
  EXPECT_EQ(utf8_to_cp932("\xf0\x9f\x98\x80!"), "?!");  // no CP932 form
  std::string big(100000, 'x');
  big += "表";
  EXPECT_EQ(utf8_to_cp932(big).size(), 100002u);
}

TEST(Cp932, CaseFoldingNeverTouchesTrailBytes) {
  std::string s = std::string("Ab") + kA + "Cd" + kZ + "Z\x81";  // lone lead byte at the end
  std::string lower = s;
  cp932_lower(lower);
  EXPECT_EQ(lower, std::string("ab") + kA + "cd" + kZ + "z\x81");
  std::string upper = lower;
  cp932_upper(upper);
  EXPECT_EQ(upper, std::string("AB") + kA + "CD" + kZ + "Z\x81");
  char buf[] = "x\x83\x41Y";
  cp932_lower(buf);
  EXPECT_STREQ(buf, "x\x83\x41y");
}

TEST(Cp932, SearchesSkipTrailBytes) {
  std::string path = std::string("dir\\") + kHyo + kSo + "\\" + kPo + "|" + kBar + "[x";
  const char* p = path.c_str();
  EXPECT_EQ(cp932_strchr(p, '\\'), p + 3);
  EXPECT_EQ(cp932_strrchr(p, '\\'), p + 8);      // not the trail of ソ at 7
  EXPECT_EQ(cp932_strchr(p, '|'), p + 11);       // not the trail of ポ at 10
  EXPECT_EQ(cp932_strchr(p, '['), p + 14);       // not the trail of ー at 13
  EXPECT_EQ(cp932_strchr(p, 0), p + path.size());
  EXPECT_EQ(cp932_strchr(kHyo, '\\'), nullptr);
  EXPECT_EQ(cp932_strrchr(kSo, '\\'), nullptr);
  EXPECT_EQ(cp932_strchr(kUnder, '_'), nullptr);
  EXPECT_EQ(cp932_strstr(p, "\\x"), nullptr);    // "\" of 表/ソ never starts a match...
  EXPECT_EQ(cp932_strstr(p, "\\\x83"), p + 8);   // ...only the real separator
  EXPECT_EQ(cp932_strstr(p, "\x5c\x83"), p + 8);
  EXPECT_EQ(cp932_strstr(p, ""), p);
  std::string a = std::string(kA) + "A";
  EXPECT_EQ(cp932_strstr(a.c_str(), "A"), a.c_str() + 2);
  EXPECT_EQ(cp932_strchr("ab\x81", 'x'), nullptr);  // lone lead byte: stops at the NUL
}

TEST(Cp932, CaseFreeCompare) {
  EXPECT_EQ(cp932_casecmp("Data\\File.PNG", "data\\file.png"), 0);
  EXPECT_LT(cp932_casecmp("abc", "abd"), 0);
  EXPECT_GT(cp932_casecmp("abc", "ab"), 0);
  EXPECT_LT(cp932_casecmp("", "a"), 0);
  // ア (83 41) and 83 61 differ only in a letter-like trail byte: they are different characters.
  EXPECT_NE(cp932_casecmp("\x83\x41", "\x83\x61"), 0);
  EXPECT_EQ(cp932_casecmp("x\x83\x41Y", "X\x83\x41y"), 0);
  // Ordering follows the lower-cased bytes, as the Windows runtime's case-free compare does.
  EXPECT_LT(cp932_casecmp("_", "A"), 0);  // "_" 0x5F sorts before "a" 0x61
}

TEST(Cp932, CutsAtCharacterBoundaries) {
  std::string s = std::string("ab") + kHyo + "c" + kPo;  // a b 表 c ポ: 7 bytes
  struct { size_t max; size_t want; } cases[] = {
      {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {6, 5}, {7, 7}, {100, 7}};
  for (auto& c : cases) EXPECT_EQ(cp932_cut(s.c_str(), s.size(), c.max), c.want) << c.max;
  EXPECT_EQ(cp932_cut("a\x81", 2, 1), 1u);
  EXPECT_EQ(cp932_cut("a\x81", 2, 2), 2u);  // lone lead byte at the end counts as one
}

}  // namespace
