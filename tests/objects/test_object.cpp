/*
 * Builds script objects byte by byte, writes them to a temporary folder or archive and follows
 * them through the loader: a script name becomes a .VLO name, the file is checked, and a record
 * with code, function table and read marks joins a list. Function lookup and thread entry then
 * work on that list. The file's time stamp decides whether a later load reads again. The list,
 * read marks, threads, mounts and message-box answers are global, so tests have to clear them, and
 * a box's answer must be preset before the call that shows it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "host/msgbox.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "support/archive_writer.h"
#include "support/object_writer.h"
#include "support/tree_builder.h"

namespace {

namespace stdfs = std::filesystem;

// A small object: two functions, an entry, a few lines.
std::vector<uint8_t> small_object(bool scrambled = false, uint32_t lines = 3, int32_t value = 7) {
  // The line instruction takes 4 bytes and the push 2 more before its operand, so `value` lies at
  // code byte 6. Tests read it there to tell which version of an object is loaded. The line count
  // is set apart from the code and may be any number.
  ObjectWriter w;
  w.func("$init@GLOBAL");
  w.entry_here();
  w.line(1);
  w.push_int(value);
  w.ret();
  w.func("$main@GLOBAL");
  w.push_string("abc");
  w.ret();
  w.set_lines(lines);
  return w.build(scrambled);
}

// Each test runs in a fresh folder that holds its objects.
class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd = stdfs::current_path();
    // Must come after old_cwd is saved, or TearDown couldn't return.
    stdfs::current_path(root);   // the debug log of reports goes here
    fs_clear_all();
    fs_set_base_folder(root.c_str());
    hostfs_invalidate();
    host_message_box_clear_presets();
  }
  void TearDown() override {
    object_list_clear();
    readmark_clear();
    threads_free_all();
    host_message_box_clear_presets();
    fs_clear_all();
    // Leaves the temporary folder while it still exists; tmp is destroyed only after TearDown.
    stdfs::current_path(old_cwd);
    hostfs_invalidate();
  }
  // Writes an object file (name in CP932) with a given last-write time (seconds).
  void put(const std::string& name, const std::vector<uint8_t>& bytes, time_t mtime = 1000000) {
    // Engine paths use backslashes; hostfs_path turns the same path into the one that utimensat
    // needs.
    std::string path = root + "\\" + name;
    ASSERT_EQ(hostfs_write_atomic(path.c_str(), bytes.data(), bytes.size()), 0);
    // The stamp is fixed, not the time of writing, so two puts under one name look unchanged to
    // the loader unless the caller passes another time.
    struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hostfs_path(path.c_str()).c_str(), ts, 0), 0);
  }
  // Gives null after a failure, which is recorded without stopping the test.
  TScriptObject* load(const std::string& text) {
    TScriptObject* o = nullptr;
    EXPECT_EQ(object_read_once(text.c_str(), &o), 0) << text;
    return o;
  }
  // Declared before root, which is initialised from it.
  TempDir tmp{"velmar-obj"};
  std::string root = tmp.path();
  stdfs::path old_cwd;
};

// Points into the vector's own bytes, so it is valid only while that vector lives and keeps its
// size. For a scrambled object these are the scrambled bytes.
uint8_t* code_of(const std::vector<uint8_t>& obj) {
  ObjectLayout l;
  EXPECT_EQ(object_check(obj.data(), obj.size(), &l), nullptr);
  return const_cast<uint8_t*>(obj.data()) + l.code_offset;
}

}  // namespace

// The folder is cut at either separator, only the last extension is replaced, and single-byte
// letters are raised. The scan has to go by character, since a trail byte can equal a backslash or
// a lower-case letter.
TEST(ObjectName, BaseNameUpperCasedWithVloAndTrailBytesKept) {
  struct Case { std::string text, name; };
  const Case cases[] = {
      {"scene\\a01.txt", "A01.VLO"},
      {"scene/sub\\a01", "A01.VLO"},
      {"start", "START.VLO"},
      {"Start.VLO", "START.VLO"},
      {"dir.x\\name", "NAME.VLO"},
      // 0x95 0x5C is one character: its trail byte is not a folder separator.
      {"\x95\x5C" "abc.txt", "\x95\x5C" "ABC.VLO"},
      {"dir\\\x83\x5C" "b", "\x83\x5C" "B.VLO"},
      // Trail bytes in a-z stay as they are.
      {"\x82\x61\x82\x7A" "z", "\x82\x61\x82\x7A" "Z.VLO"},
      {"a.b.c", "A.B.VLO"},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_TRUE(object_name_for(c.text.c_str(), name));
    EXPECT_EQ(name, c.name) << c.text;
  }
  std::string name;
  EXPECT_TRUE(object_name_for(std::string(123, 'a').c_str(), name));    // 127 with ".VLO"
  // 124 + 4 makes 128, one more than a name may have.
  EXPECT_FALSE(object_name_for(std::string(124, 'a').c_str(), name));
}

TEST(ObjectCheck, EveryTruncationOfASmallObjectIsRefused) {
  for (bool scrambled : {false, true}) {
    std::vector<uint8_t> obj = small_object(scrambled);
    // object_check answers null for a good object and a reason otherwise. The full length is tried
    // first, so that the refusals below are due to the missing bytes alone.
    ASSERT_EQ(object_check(obj.data(), obj.size(), nullptr), nullptr);
    for (size_t n = 0; n < obj.size(); n++)
      EXPECT_NE(object_check(obj.data(), n, nullptr), nullptr) << n;
  }
}

TEST(ObjectCheck, DamagedFieldsAreRefused) {
  const std::vector<uint8_t> good = small_object();
  // `at` is a byte offset: entry at 16, function count at 24, then 8 bytes per function from 28,
  // the key first and the offset behind it. With two functions the code size follows at 28 + 2 x 8
  // = 44. The count 0x20000000 times 8 is 2 to the 32nd, which would wrap to 0 in 32 bits, and an
  // entry of -2 shows that only -1 stands for no entry.
  struct Case { const char* what; size_t at; uint32_t value; };
  const Case cases[] = {
      {"signature", 0, 0x6C6C6548},
      {"signature NUL", 12, 0x41303030},
      {"entry past the code", 16, 1000},
      {"entry negative", 16, uint32_t(-2)},
      {"function count huge", 24, 0x20000000},
      {"function count one too many", 24, 3},
      {"function offset past the code", 32, 1000},
      {"code size past the end", 44, 1000},
      {"code size huge", 44, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // A fresh copy, so each case has just one damaged field.
    std::vector<uint8_t> bad = good;
    bytes_wr32(&bad[c.at], c.value);
    EXPECT_NE(object_check(bad.data(), bad.size(), nullptr), nullptr) << c.what;
  }
  // An entry of -1 and trailing bytes are fine.
  std::vector<uint8_t> ok = good;
  bytes_wr32(&ok[16], uint32_t(-1));
  ok.push_back(0);
  ObjectLayout l;
  ASSERT_EQ(object_check(ok.data(), ok.size(), &l), nullptr);
  EXPECT_EQ(l.entry, -1);
  EXPECT_EQ(l.func_count, 2u);
  EXPECT_EQ(l.lines, 3u);
}

TEST_F(Objects, LoadsPlainAndScrambledObjects) {
  // Scrambled objects of 1024 and 1025 code bytes: the last byte of the second is XORed
  // with the first byte of the key stream.
  for (uint32_t size : {1024u, 1025u}) {
    ObjectWriter w;
    w.func("$f@GLOBAL");
    // Not real instructions: loading copies the code without interpreting it. The pattern runs
    // through all 256 byte values before it repeats, so a shifted or wrongly keyed byte is
    // noticed.
    for (uint32_t i = 0; i < size; i++) w.u8(uint8_t(i * 7 + 1));
    std::vector<uint8_t> plain = w.build(false), x = w.build(true);
    std::string name = "x" + std::to_string(size);
    put(name + ".vlo", x);
    put("p" + std::to_string(size) + ".vlo", plain);
    TScriptObject* ox = load(name);
    TScriptObject* op = load("p" + std::to_string(size));
    ASSERT_TRUE(ox && op);
    ASSERT_EQ(ox->code_size, size);
    EXPECT_EQ(std::memcmp(ox->code, code_of(plain), size), 0);
    EXPECT_EQ(std::memcmp(op->code, code_of(plain), size), 0);
    // Makes sure the writer really scrambled the code; otherwise the comparisons above would prove
    // nothing.
    EXPECT_NE(std::memcmp(code_of(x), code_of(plain), size), 0);
    EXPECT_EQ(ox->code[size], 0);   // zero slack behind the code
  }
}

TEST_F(Objects, RecordFields) {
  put("\x95\x5C" "a.vlo", small_object());
  TScriptObject* o = load("folder\\\x95\x5C" "a.txt");
  ASSERT_TRUE(o);
  EXPECT_STREQ(o->name, "\x95\x5C" "A.VLO");
  EXPECT_EQ(o->name_crc, crc32_string("\x95\x5C" "A.VLO"));
  EXPECT_EQ(o->func_count, 2u);
  EXPECT_EQ(o->entry, 0);
  EXPECT_EQ(o->lines, 3u);
  EXPECT_EQ(o->funcs[0].key, crc32_string("$init@GLOBAL"));
  // The stamp counts 100-nanosecond steps from 1601: the Unix seconds plus the 11644473600 seconds
  // between 1601 and 1970, times ten million.
  EXPECT_EQ(o->stamp, (uint64_t(1000000) + 11644473600u) * 10000000u);
  EXPECT_EQ(object_list_head(), o);
  // An address inside the code leads back to its object, which is how the running object is found
  // from an instruction pointer.
  EXPECT_EQ(object_by_address(o->code + 3), o);
  EXPECT_EQ(object_by_address(o->code + o->code_size + 1), nullptr);
  ASSERT_TRUE(o->readmark);
  EXPECT_STREQ(o->readmark->name, "\x95\x5C" "A.VLO");
  // One bit per line, rounded up to bytes, plus 16: three lines give 1 + 16 = 17.
  EXPECT_EQ(o->readmark->bitmap_bytes, (3u + 7) / 8 + 16);
}

TEST_F(Objects, SameStampReturnsTheSameRecordWithoutReading) {
  put("a.vlo", small_object(false, 3, 1));
  TScriptObject* o = load("a");
  // A different object under the same stamp is not read again.
  put("a.vlo", small_object(false, 3, 2));
  // Another spelling and extension, but the same object name, so the list is searched by A.VLO.
  EXPECT_EQ(load("A.TXT"), o);
  // The file now holds 2; the 1 shows that the code in memory is from the first read.
  EXPECT_EQ(int32_t(bytes_rd32(o->code + 6)), 1);
}

TEST_F(Objects, ChangedStampReloadsInPlaceAndKeepsTheOldCodeAlive) {
  put("b.vlo", small_object());
  put("a.vlo", small_object(false, 3, 1));
  TScriptObject* a = load("a");
  TScriptObject* b = load("b");
  TReadMark* marks = a->readmark;
  // A mark to recognise the bitmap by after the reloads.
  marks->bitmap[0] = 0x02;
  uint8_t* old_code = a->code;

  put("a.vlo", small_object(false, 3, 2), 2000000);
  EXPECT_EQ(load("a"), a);
  // Newer objects go to the front, so b heads the list. Had the reload taken a out and put it in
  // again, a would be first.
  EXPECT_EQ(object_list_head(), b);          // kept its place
  EXPECT_EQ(b->next, a);
  // The record is the same but its code is in a new buffer, so pointers kept from before the
  // reload still lead to the old bytes.
  EXPECT_EQ(int32_t(bytes_rd32(a->code + 6)), 2);
  EXPECT_EQ(int32_t(bytes_rd32(old_code + 6)), 1);   // a frame inside the old code still reads it
  EXPECT_EQ(object_by_address(old_code + 4), a);
  EXPECT_EQ(a->readmark, marks);              // same line count: the marks stay
  EXPECT_EQ(marks->bitmap[0], 0x02);

  // A different line count replaces the marks by an empty record; the old one stays valid
  // for frames that cached it, but leaves the list.
  put("a.vlo", small_object(false, 40, 3), 3000000);
  // 40 lines no longer fit marks made for 3, whose bits would stand for other lines.
  EXPECT_EQ(load("a"), a);
  ASSERT_TRUE(a->readmark);
  EXPECT_NE(a->readmark, marks);
  EXPECT_EQ(a->readmark->lines, 40u);
  EXPECT_EQ(a->readmark->bitmap[0], 0);
  EXPECT_EQ(readmark_find("A.VLO"), a->readmark);
  EXPECT_EQ(marks->bitmap[0], 0x02);

  // No lines: no record at all.
  put("a.vlo", small_object(false, 0, 4), 4000000);
  EXPECT_EQ(load("a"), a);
  EXPECT_EQ(a->readmark, nullptr);
  EXPECT_EQ(readmark_find("A.VLO"), nullptr);
}

TEST_F(Objects, ReadMarksFromBeforeAreAttached) {
  // Made before any object is loaded, as with marks restored from an earlier session. Name and
  // line count match, so the load adopts this record and doesn't create one.
  TReadMark* r = readmark_create("C.VLO", 3);
  put("c.vlo", small_object(false, 3));
  EXPECT_EQ(load("c")->readmark, r);
}

TEST_F(Objects, EveryTruncatedFileIsRefusedAndAFailedReloadDropsTheRecord) {
  std::vector<uint8_t> obj = small_object(true);
  for (size_t n = 0; n < obj.size(); n++) {
    // Every length gets its own stamp, so no attempt can be taken for an unchanged file.
    put("t.vlo", std::vector<uint8_t>(obj.begin(), obj.begin() + long(n)), time_t(1000 + n));
    // A non-null value, to see that a failed read sets the result to null and doesn't merely leave
    // it alone.
    TScriptObject* o = reinterpret_cast<TScriptObject*>(1);
    EXPECT_EQ(object_read_once("t", &o), -1) << n;
    EXPECT_EQ(o, nullptr);
  }
  EXPECT_EQ(object_list_head(), nullptr);
  TScriptObject* o;
  EXPECT_EQ(object_read_once("missing", &o), -1);

  put("t.vlo", obj, 5000);
  TScriptObject* t = load("t");
  uint8_t* old_code = t->code;
  // One byte short and with a new stamp, so the loader has to read it and the check fails. The old
  // version isn't kept as a fallback: its record leaves the list.
  put("t.vlo", std::vector<uint8_t>(obj.begin(), obj.end() - 1), 6000);
  EXPECT_EQ(object_read_once("t", &o), -1);
  EXPECT_EQ(object_list_head(), nullptr);
  EXPECT_EQ(object_by_address(old_code), t);   // the parked code is still known
}

TEST_F(Objects, AFailedLoadShowsTheRetryBoxUntilCancel) {
  put("bad.vlo", {1, 2, 3});
  // One retry means two boxes, and the second has no preset answer, so the program ends there. The
  // pattern therefore asks for the title twice; the dots in the file name stand for the backslash
  // as well.
  host_message_box_preset(IDRETRY);
  EXPECT_EXIT(object_read("scene\\bad.txt"), ::testing::ExitedWithCode(255),
              "VelmarObj : ファイル \\[scene.bad.txt\\] の読み込みで失敗しました(.|\n)*VelmarObj");
}

TEST_F(Objects, FunctionsAreFoundInTheCurrentObjectFirstThenNewestFirst) {
  // The push before the function moves its start to byte 6, so a lookup that returned the start of
  // the code would be caught.
  auto with_func = [](const char* fname, int32_t marker) {
    ObjectWriter w;
    w.push_int(marker);
    w.func(fname);
    w.push_int(marker);
    w.ret();
    return w.build();
  };
  put("old.vlo", with_func("$f@GLOBAL", 1));
  put("mid.vlo", with_func("$g@GLOBAL", 2));
  put("new.vlo", with_func("$f@GLOBAL", 3));
  TScriptObject* old_obj = load("old");
  load("mid");
  TScriptObject* new_obj = load("new");
  const uint32_t f = crc32_string("$f@GLOBAL");

  thread_switch(thread_create(0));
  // Without an instruction pointer there is no current object, so the search begins at the newest,
  // and new.vlo hides the same function in old.vlo.
  current_frame->ip = nullptr;
  EXPECT_EQ(func_find(f), new_obj->code + 6);
  // Now the frame is inside old.vlo, whose own function wins over the newer one. $g isn't in it,
  // so that search goes on through the list to mid.vlo.
  current_frame->ip = old_obj->code;
  EXPECT_EQ(func_find(f), old_obj->code + 6);
  EXPECT_EQ(object_current(), old_obj);
  EXPECT_EQ(func_find(crc32_string("$g@GLOBAL")), object_find_loaded("MID.VLO")->code + 6);
}

TEST_F(Objects, AMissingFunctionIsReportedUntilCancel) {
  put("a.vlo", small_object());
  load("a");
  thread_switch(thread_create(0));
  // Two retries lead to three searches and three reports, hence the key three times in the
  // pattern.
  host_message_box_preset(IDRETRY);
  host_message_box_preset(IDRETRY);
  EXPECT_EXIT(func_find(0xDEADBEEF), ::testing::ExitedWithCode(255),
              "DEADBEEF(.|\n)*DEADBEEF(.|\n)*DEADBEEF");
}

TEST_F(Objects, EnterRestartsTheThreadAtTheEntry) {
  ObjectWriter w;
  w.push_int(1);
  w.entry_here();
  w.ret();
  put("e.vlo", w.build());
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  // A second frame with a value on its stack, so there is something for the restart to throw away.
  frame_push(t);
  stack_push_int(5);
  TScriptObject* o = object_enter("e");
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(current_frame, &t->frames[0]);
  // The entry lies behind the 6-byte push, not at the start of the code.
  EXPECT_EQ(current_frame->ip, o->code + 6);
  EXPECT_EQ(current_frame->top, 1);

  // No entry point: reported, and the thread is left without code (it ends when resumed).
  put("n.vlo", small_object());
  std::vector<uint8_t> none = small_object();
  bytes_wr32(&none[16], uint32_t(-1));
  put("n.vlo", none);
  // One answer is enough: the missing entry is reported once, and the call returns without trying
  // again.
  host_message_box_preset(IDRETRY);
  int boxes = host_message_box_count();
  object_enter("n");
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_EQ(current_frame->ip, nullptr);
}

TEST_F(Objects, AnObjectOnlyInScenario3IsFoundAfterTheMountsAndReadOnce) {
  std::vector<uint8_t> obj = small_object(false, 3, 1);
  // Objects that differ only in the value have the same size, so a rewritten archive keeps its
  // offsets.
  auto archive = [&](int32_t value) {
    std::vector<uint8_t> o = small_object(false, 3, value);
    ASSERT_TRUE(arc_write(root + "/scenario3.arc", 2,
                          {{"s3.vlo", std::string(o.begin(), o.end())}}));
  };
  archive(1);
  TScriptObject* o = load("scene\\s3.txt");
  ASSERT_TRUE(o);
  // A file inside an archive gets no time of its own here. With 0 on both sides the stamps compare
  // equal, so the record counts as unchanged on the next load.
  EXPECT_EQ(o->stamp, 0u);
  EXPECT_EQ(int32_t(bytes_rd32(o->code + 6)), 1);
  // The archive was mounted by the load itself; the test only wrote the file.
  EXPECT_EQ(fs_mount_kind("scenario3"), FS_KIND_ARC);
  // The archive changes under the same offsets: the loaded record is not read again.
  archive(2);
  EXPECT_EQ(load("s3"), o);
  EXPECT_EQ(int32_t(bytes_rd32(o->code + 6)), 1);
}

TEST_F(Objects, AHugeLineCountDoesNotSizeAHugeBitmap) {
  put("l.vlo", small_object(false, 0xFFFFFFFF));
  TScriptObject* o = load("l");
  ASSERT_TRUE(o && o->readmark);
  EXPECT_EQ(o->lines, 0xFFFFFFFFu);
  EXPECT_EQ(o->readmark->lines, 0xFFFFFFFFu);
  // The record keeps the full line count, but the bitmap stops at 65536 lines: 8192 + 16 = 8208
  // bytes, not the half gigabyte that the count would ask for.
  EXPECT_EQ(o->readmark->bitmap_bytes, 65536u / 8 + 16);
  EXPECT_EQ(load("l")->readmark, o->readmark);
}

// An object that only a loose "scenario" folder holds, mounted on demand by the first load: the
// stamp stored with it is the file's own, so the next load does not read it again.
namespace {

std::vector<uint8_t> tiny_object() {
  ObjectWriter w;
  w.func("$init@GLOBAL");
  w.entry_here();
  w.line(1);
  w.push_int(5);
  w.ret();
  w.set_lines(2);
  return w.build(false);
}

// Sets up and clears the globals by itself, since it doesn't use the Objects fixture. The stamp
// has to be taken after the mount: before it the file can't be found, and a stamp stored from then
// would differ at the next load and cause a needless second read.
TEST(ObjectScenarioFolder, FirstLoadStoresTheStampOfTheFileItFound) {
  TempDir dir("objscen");
  std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  fs_clear_all();
  fs_set_base_folder(dir.engine().c_str());
  host_message_box_clear_presets();

  std::vector<uint8_t> obj = tiny_object();
  tree_write(dir.path(), "scenario/s.vlo", std::string(obj.begin(), obj.end()));
  struct timespec ts[2] = {{1500000, 0}, {1500000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "scenario/s.vlo").c_str(), ts, 0), 0);
  // Confirms the starting point: the folder exists on disk but isn't mounted yet.
  ASSERT_EQ(fs_mount_kind("scenario"), FS_KIND_NONE);

  TScriptObject* o = nullptr;
  ASSERT_EQ(object_read_once("s", &o), 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(fs_mount_kind("scenario"), FS_KIND_FOLDER);
  EXPECT_NE(o->stamp, 0u);
  EXPECT_EQ(o->stamp, fs_file_time("S.VLO"));

  // Unchanged file: the same record with the same code, not a second read.
  const uint8_t* code = o->code;
  TScriptObject* again = nullptr;
  ASSERT_EQ(object_read_once("s", &again), 0);
  EXPECT_EQ(again, o);
  EXPECT_EQ(o->code, code);

  object_list_clear();
  readmark_clear();
  threads_free_all();
  fs_clear_all();
  // Has to come before the end of the test, where dir is destroyed.
  std::filesystem::current_path(old_cwd);
}

}  // namespace
