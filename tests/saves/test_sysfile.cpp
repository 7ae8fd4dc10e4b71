// The system file: "#" globals and name flags kept across runs, damaged files refused and set
// aside, failed writes that keep the old file, and no write before the first read.
#include "save_fixture.h"
#include "script/sysfile.h"

namespace {

struct SysFile : SaveTest {
  std::string file() const { return path("velmar_system.mss"); }
  // A run that read the (absent) file: "#" globals of three kinds and two name flags.
  void fill() {
    system_file_read();
    set_var("#runs", int_value(3));
    set_var("#s", string_value("persistent"));
    TValue a{};
    a.type = VT_INT_ARRAY;
    a.v.a = array_new(1, 1, 4);
    a.v.a->elems()[3].i = 99;
    set_var("#a", a);
    set_var("#a2", shared("#a"));
    ASSERT_EQ(name_flag_add("Pic01.bmp"), 0);
    ASSERT_EQ(name_flag_add("bgm02"), 0);
  }
  // The next run: the file read again.
  void next_run() {
    system_file_forget();
    system_file_read();
  }
};

TEST_F(SysFile, GlobalsAndNameFlagsSurviveARun) {
  fill();
  ASSERT_EQ(system_file_write(), 0);
  std::vector<uint8_t> f = bytes(file());
  ASSERT_GT(f.size(), size_t(SYSFILE_HEADER_SIZE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data())), "VelmarSysV1.100");
  next_run();
  EXPECT_EQ(geti("#runs"), 3);
  EXPECT_EQ(gets("#s"), "persistent");
  ASSERT_EQ(var("#a")->v.a, var("#a2")->v.a);
  EXPECT_EQ(var("#a")->v.a->elems()[3].i, 99);
  EXPECT_EQ(name_flag_has("PIC01"), 1);
  EXPECT_EQ(name_flag_has("bgm02.ogg"), 1);
  EXPECT_EQ(name_flag_has("bgm03"), 0);
  // Written again unchanged, the file is the same.
  ASSERT_EQ(system_file_write(), 0);
  EXPECT_EQ(bytes(file()), f);
}

TEST_F(SysFile, ASaveRewritesTheSystemFile) {
  begin(".entry\nbcalld save_point 0\nw: bcalld time_wait 0\njmp w\n");
  allow_saving();
  ASSERT_EQ(passes(1), 0);
  set_var("#runs", int_value(4));
  ASSERT_EQ(save_file_write(path("velmar_0001.sav").c_str()), 0);
  next_run();
  EXPECT_EQ(geti("#runs"), 4);
}

TEST_F(SysFile, NothingIsWrittenBeforeTheFirstRead) {
  fill();
  ASSERT_EQ(system_file_write(), 0);
  std::vector<uint8_t> f = bytes(file());
  system_file_forget();  // a run that ends before its first engine reset
  EXPECT_EQ(system_file_write(), 0);
  EXPECT_EQ(bytes(file()), f);
}

TEST_F(SysFile, AFailedWriteKeepsTheOldFile) {
  fill();
  ASSERT_EQ(system_file_write(), 0);
  std::vector<uint8_t> old = bytes(file());
  set_var("#runs", int_value(5));
  for (long cut : {0L, 20L, long(SYSFILE_HEADER_SIZE), long(old.size()) - 1}) {
    hostfs_fail_next_write_after(cut);
    EXPECT_EQ(system_file_write(), -1) << cut;
    EXPECT_EQ(bytes(file()), old) << cut;
  }
  next_run();
  EXPECT_EQ(geti("#runs"), 3);
}

TEST_F(SysFile, CutFilesLoseTheirGlobalsAndKeepFlagsOnlyWithAWholeHeader) {
  fill();
  ASSERT_EQ(system_file_write(), 0);
  const std::vector<uint8_t> good = bytes(file());
  std::vector<size_t> cuts = {0, 1, 16, 24, SYSFILE_HEADER_SIZE - 1};
  for (size_t n = SYSFILE_HEADER_SIZE; n < good.size(); n++) cuts.push_back(n);
  for (size_t n : cuts) {
    write_bytes(file(), std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
    next_run();
    EXPECT_EQ(var("#runs"), nullptr) << n;
    EXPECT_EQ(name_flag_has("pic01"), n >= size_t(SYSFILE_HEADER_SIZE) ? 1 : 0) << n;
  }
}

TEST_F(SysFile, ADamagedFileIsSetAsideBeforeTheNextWrite) {
  fill();
  ASSERT_EQ(system_file_write(), 0);
  std::vector<uint8_t> bad = bytes(file());
  bad[5] ^= 0x20;  // another magic; the header is whole
  write_bytes(file(), bad);
  next_run();
  EXPECT_EQ(var("#runs"), nullptr);
  EXPECT_EQ(name_flag_has("bgm02"), 1);
  // While it cannot be kept, it is not written over.
  hostfs_fail_next_write_after(0);
  EXPECT_EQ(system_file_write(), -1);
  EXPECT_EQ(bytes(file()), bad);
  ASSERT_EQ(system_file_write(), 0);
  EXPECT_EQ(bytes(file() + ".bad"), bad);
  next_run();
  EXPECT_EQ(name_flag_has("bgm02"), 1);
  EXPECT_EQ(bytes(file()).at(5), 'r');
  // A file that reads well is not set aside again.
  ASSERT_EQ(system_file_write(), 0);
  EXPECT_EQ(bytes(file() + ".bad"), bad);
}

TEST_F(SysFile, NameFlagKeysFoldCaseAndExtension) {
  const char* same[] = {"pic01", "PIC01", "Pic01.bmp", "pic01.png.old"};
  for (const char* n : same) EXPECT_EQ(name_flag_key(n), crc32_string("pic01")) << n;
  EXPECT_NE(name_flag_key("pic02"), name_flag_key("pic01"));
  // Only single-byte letters fold; the byte after a lead byte is part of its character.
  std::string wide = utf8_to_cp932("画") + "A";
  std::string lower = utf8_to_cp932("画") + "a";
  EXPECT_EQ(name_flag_key(wide.c_str()), name_flag_key(lower.c_str()));
  // Cut at 259 bytes: what follows does not count.
  std::string longer(259, 'x');
  EXPECT_EQ(name_flag_key((longer + "yz").c_str()), name_flag_key(longer.c_str()));
}

// A name whose key is 0: a prefix and four bytes solved for, since the CRC is affine in them.
std::string name_with_key_zero() {
  for (int p = 0; p < 26 * 26; p++) {
    std::string base = {char('a' + p / 26), char('a' + p % 26)};
    auto crc_of = [&](uint32_t x) {
      std::string s = base;
      for (int k = 0; k < 4; k++) s += char(x >> (8 * k));
      return crc32_bytes(s.data(), s.size());
    };
    uint32_t c0 = crc_of(0);
    uint32_t basis[32] = {}, tags[32] = {};
    for (int b = 0; b < 32; b++) {
      uint32_t v = crc_of(1u << b) ^ c0, t = 1u << b;
      for (int hi = 31; hi >= 0 && v; hi--) {
        if (!(v >> hi & 1)) continue;
        if (!basis[hi]) {
          basis[hi] = v;
          tags[hi] = t;
          v = 0;
        } else {
          v ^= basis[hi];
          t ^= tags[hi];
        }
      }
    }
    uint32_t v = c0, x = 0;
    for (int hi = 31; hi >= 0; hi--)
      if (v >> hi & 1 && basis[hi]) {
        v ^= basis[hi];
        x ^= tags[hi];
      }
    if (v) continue;
    bool plain = true;
    for (int k = 0; k < 4; k++) {
      unsigned char c = uint8_t(x >> (8 * k));
      plain = plain && c > 0 && c < 0x80 && c != '.' && !(c >= 'A' && c <= 'Z');
    }
    if (plain && crc_of(x) == 0) {
      std::string s = base;
      for (int k = 0; k < 4; k++) s += char(x >> (8 * k));
      return s;
    }
  }
  return "";
}

TEST_F(SysFile, NameFlagsFillTheTableAndRefuseTheKeyZero) {
  system_file_read();
  std::string zero = name_with_key_zero();
  ASSERT_FALSE(zero.empty());
  ASSERT_EQ(name_flag_key(zero.c_str()), 0u);
  EXPECT_EQ(name_flag_add(zero.c_str()), 0);
  EXPECT_EQ(name_flag_has(zero.c_str()), 0);
  for (int i = 0; i < NAME_FLAG_COUNT; i++)
    ASSERT_EQ(name_flag_add(("flag" + std::to_string(i)).c_str()), 0) << i;
  EXPECT_EQ(name_flag_add("one more"), -1);
  EXPECT_EQ(name_flag_has("one more"), 0);
  EXPECT_EQ(name_flag_add("FLAG9999.txt"), 0);  // present: still 0 when full
  EXPECT_EQ(name_flag_has("flag0"), 1);
  EXPECT_EQ(name_flag_has("flag9999"), 1);
}

TEST_F(SysFile, NameFlagBuiltinsPushTheirResults) {
  begin(R"(.entry
    push.s "Voice01.ogg"
    bcall name_flag_set 1
    setd.i @set
    push.s "VOICE01"
    bcall name_flag_test 1
    setd.i @hit
    push.s "voice02"
    bcall name_flag_test 1
    setd.i @miss
    w: bcalld time_wait 0
    jmp w
  )");
  ASSERT_EQ(passes(1), 0);
  EXPECT_EQ(geti("@set"), 0);
  EXPECT_EQ(geti("@hit"), 1);
  EXPECT_EQ(geti("@miss"), 0);
}

}  // namespace
