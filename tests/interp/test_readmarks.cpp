// Read marks: the line marker on the main thread and on others, the always-read list, and the
// read-mark file across runs (order, changed objects, damage, "LOADSAVEDISABLE", failed writes).
#include <fstream>
#include <functional>
#include <sstream>

#include "harness.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "support/config_text.h"

namespace {

// One record of the read-mark file.
std::string record(const std::string& name, uint32_t bitmap_bytes, uint32_t lines, const std::string& bitmap,
                   const std::string& reserved = std::string(12, '\0')) {
  // The name field takes 128 bytes, filled up with zeros. A name of exactly 128 characters leaves
  // no terminating zero, which the loader test uses on purpose.
  std::string r = name;
  r.resize(128, '\0');
  // Both numbers go in with the low byte first: 30 lines become 1E 00 00 00. With the 12 reserved
  // bytes the head is 128 + 4 + 4 + 12 = 148 bytes long, and the bitmap starts right after it.
  for (uint32_t v : {bitmap_bytes, lines})
    for (int i = 0; i < 4; i++) r += char((v >> (8 * i)) & 0xFF);
  return r + reserved + bitmap;
}

// Keeps the read-mark file under the test's own root. The marks, the always-read list, the read
// flag and the configuration are global state, so they are reset after each test.
struct ReadMarks : InterpTest {
  std::filesystem::path file;

  void SetUp() override {
    InterpTest::SetUp();
    app_root_set(root.c_str());
    file = root / "savedata" / "velmar_readmark.mss";
  }
  void TearDown() override {
    readmark_always_clear();
    readmark_line_read_set(false);
    config_text_done();
    app_root_set(nullptr);
    InterpTest::TearDown();
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string slurp(const std::filesystem::path& p) const {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void write(const std::filesystem::path& p, const std::string& data) const {
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the data is written out before
    // hostfs_invalidate runs.
    std::ofstream(p, std::ios::binary) << data;
    hostfs_invalidate();
  }
  // A fresh run: the marks in memory are gone and the next reset reads the file again.
  static void new_run() { readmark_clear(); }
  // Lists from the head on. Loading puts each record in front, so the result is the reverse of the
  // file's order.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (TReadMark* r = readmark_head(); r; r = r->next) out.push_back(r->name);
    return out;
  }
  // The main thread in object `name` at depth `depth`, and the line marker of `line` there.
  static bool line_on(TScriptThread* t, const char* object, int depth, int line) {
    thread_switch(t);
    t->depth = depth;
    TCallFrame* f = &t->frames[depth];
    f->ip = object_read(object)->code;
    // Steps put different objects into the same frame, so the record left by an earlier step must
    // not be used for this one.
    f->readmark = nullptr;
    current_frame = f;
    f->line = line;
    readmark_line(line);
    return readmark_is_read();
  }
};

// $show returns what is_line_read answers right after its line marker. The idle loop keeps the
// main thread alive, so the pass ends with 0 and not VM_RESTART.
TEST_F(ReadMarks, SameLineTwiceThroughTheLineMarker) {
  start(R"(.lines 10
    .entry
    call $show@GLOBAL 0
    setd.i @first
    call $show@GLOBAL 0
    setd.i @second
    idle: bcalld time_wait 0
    jmp idle
    .func $show@GLOBAL
    line 3
    bcall is_line_read 0
    ret
  )");
  ASSERT_EQ(passes(1), 0);
  EXPECT_EQ(geti("@first"), 0);
  EXPECT_EQ(geti("@second"), 1);
}

TEST_F(ReadMarks, LineMarkerByThreadObjectAndLine) {
  put("a", ".lines 10\n.entry\nret\n");
  put("start", ".lines 10\n.entry\nret\n");
  put("n", ".lines 0\n.entry\nret\n");  // no lines: no record
  TScriptThread* main = thread_create(0);
  TScriptThread* bg = thread_create(5);
  ASSERT_EQ(object_read("n")->readmark, nullptr);
  const uint32_t beyond = object_read("a")->readmark->bitmap_bytes * 8;
  struct Step {
    const char* what;
    bool on_main;
    const char* object;
    int depth;
    int line;
    bool read;
  };
  const Step steps[] = {
      {"first sight", true, "a", 0, 3, false},
      {"second sight", true, "a", 0, 3, true},
      {"a background thread leaves flag and bit", false, "a", 0, 4, true},
      {"so the line is new to the main thread", true, "a", 0, 4, false},
      {"an object without lines keeps the flag inside a call", true, "n", 1, 1, false},
      {"", true, "a", 0, 4, true},
      {"", true, "n", 1, 1, true},
      {"and clears it at depth 0", true, "n", 0, 1, false},
      {"line -1 is never read", true, "a", 0, -1, false},
      {"", true, "a", 0, 3, true},
      {"", true, "a", 0, -1, false},
      {"a line past the bitmap is never read", true, "a", 0, int(beyond), false},
      {"", true, "a", 0, int(beyond), false},
      {"the last line of the spare bytes has a bit", true, "a", 0, int(beyond) - 1, false},
      {"", true, "a", 0, int(beyond) - 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(line_on(s.on_main ? main : bg, s.object, s.depth, s.line), s.read) << s.line;
  }

  // The always-read list: lines of START.VLO count as read on first sight, on any thread, and
  // the main thread still sets their bits.
  readmark_always_set("start.vlo");
  EXPECT_TRUE(line_on(main, "start", 0, 5));
  // Clears the flag left by the line above, so the next true can only come from the always-read
  // list.
  readmark_line_read_set(false);
  EXPECT_TRUE(line_on(bg, "start", 0, 6));
  EXPECT_FALSE(line_on(main, "a", 0, 7));
  readmark_always_clear();
  EXPECT_TRUE(line_on(main, "start", 0, 5));
  EXPECT_FALSE(line_on(main, "start", 0, 6));
}

TEST_F(ReadMarks, SaveLoadSaveGivesTheSameRecordsInAlternatingOrder) {
  // Needed even without a file, since a save before the first load writes nothing.
  readmark_load();  // no file yet
  put("a", ".lines 10\n.entry\nret\n");
  put("b", ".lines 300\n.entry\nret\n");
  TScriptThread* main = thread_create(0);
  line_on(main, "a", 0, 9);
  line_on(main, "b", 0, 299);
  readmark_create("GONE.VLO", 20)->bitmap[2] = 0x81;  // an object not loaded in this run
  readmark_save();
  EXPECT_EQ(readmark_head(), nullptr);
  std::string first = slurp(file);
  // Three heads of 148 bytes plus bitmaps of 19, 18 and 54 bytes: 535 in all.
  ASSERT_EQ(first.size(), 3 * 148 + (20 + 7) / 8 + 16 + (10 + 7) / 8 + 16 + (300 + 7) / 8 + 16);
  EXPECT_EQ(first.substr(136, 12), std::string(12, '\0'));  // no addresses in the file

  new_run();
  readmark_load();
  // The save wrote GONE, B, A from the head on, and loading turned that round. A second save and
  // load turns it back, so the third file equals the first.
  EXPECT_EQ(names(), (std::vector<std::string>{"A.VLO", "B.VLO", "GONE.VLO"}));
  readmark_save();
  std::string second = slurp(file);
  new_run();
  readmark_load();
  EXPECT_EQ(names(), (std::vector<std::string>{"GONE.VLO", "B.VLO", "A.VLO"}));
  readmark_save();
  EXPECT_EQ(slurp(file), first);
  EXPECT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);

  // The marks are there for the objects of the next run.
  new_run();
  readmark_load();
  // Makes object_read load the objects again and pick up the records just read from the file.
  object_list_clear();
  EXPECT_TRUE(line_on(main, "a", 0, 9));
  EXPECT_FALSE(line_on(main, "a", 0, 8));
  EXPECT_TRUE(line_on(main, "b", 0, 299));
}

TEST_F(ReadMarks, ObjectWithAnotherLineCountLosesItsMarks) {
  // 10 and 12 lines both need 18 bitmap bytes, so only the stored line count can tell the two
  // objects apart.
  for (int lines : {10, 12}) {
    SCOPED_TRACE(lines);
    new_run();
    write(file, record("A.VLO", (10 + 7) / 8 + 16, 10, std::string(18, '\xFF')));
    readmark_load();
    object_list_clear();
    put("a", ".lines " + std::to_string(lines) + "\n.entry\nret\n");
    TScriptThread* main = thread_create(0);
    EXPECT_EQ(line_on(main, "a", 0, 3), lines == 10);
    // The next round creates thread 0 again.
    threads_free_all();
  }
}

TEST_F(ReadMarks, NothingIsWrittenWhenThereIsNothingToWriteOrWritingIsOff) {
  const std::string old = record("OLD.VLO", 17, 1, std::string(17, '\x01'));
  struct Case {
    const char* what;
    const char* config;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"before the first reset read the file", "", [] { readmark_create("NEW.VLO", 5); }},
      {"an empty list", "",
       [] {
         readmark_load();
         while (TReadMark* r = readmark_head()) readmark_unlink(r);
       }},
      {"LOADSAVEDISABLE", "LOADSAVEDISABLE 1\n",
       [] {
         readmark_load();
         readmark_create("NEW.VLO", 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also puts back the state before the first load, which the first case depends on.
    new_run();
    write(file, old);
    config_load_text(c.config);
    c.prepare();
    readmark_save();
    EXPECT_EQ(slurp(file), old);
  }
}

TEST_F(ReadMarks, FailedWriteLeavesTheOldFile) {
  const std::string old = record("OLD.VLO", 17, 1, std::string(17, '\x01'));
  write(file, old);
  readmark_load();
  readmark_create("NEW.VLO", 5);
  // The two records take 165 bytes each, so the write breaks off inside the first head.
  hostfs_fail_next_write_after(100);
  readmark_save();
  hostfs_fail_next_write_after(-1);
  EXPECT_EQ(slurp(file), old);
}

TEST_F(ReadMarks, LoaderTakesTheSoundRecordsBeforeTheFirstDamagedOne) {
  const std::string a = record("A.VLO", 17, 3, std::string(17, '\x05'));
  // 30 lines need 4 bytes plus 16 spare ones, hence 20.
  const std::string b = record("B.VLO", 20, 30, std::string(20, '\x07'), std::string(12, '\x55'));
  struct Case {
    const char* what;
    std::string second;
    size_t records;
  };
  const std::string long_name(128, 'N');
  // 3 bytes hold 24 bits, too few for 30 lines, yet 8192 bytes (65536 bits) are accepted for
  // 100000 lines. The 4 GB size would wrap a 32-bit sum: 148 + 0xFFFFFFFF gives 147.
  const Case cases[] = {
      {"sound, reserved words ignored", b, 2},
      {"a bitmap too small for the lines", record("B.VLO", 3, 30, std::string(3, '\0')), 1},
      {"lines past the marker range need only their bitmap", record("B.VLO", 8192, 100000, std::string(8192, '\0')),
       2},
      {"a bitmap past the end", record("B.VLO", 21, 30, std::string(20, '\0')), 1},
      {"a bitmap of 4 GB", record("B.VLO", 0xFFFFFFFF, 30, std::string(20, '\0')), 1},
      {"a name without its end", record(long_name, 17, 1, std::string(17, '\0')), 1},
      {"a short head", std::string(100, 'x'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_run();
    write(file, a + c.second);
    readmark_load();
    ASSERT_EQ(names().size(), c.records);
    // The record loaded last is at the head, so B.VLO is there only if it was accepted.
    EXPECT_EQ(std::string(readmark_head()->name), c.records == 2 ? "B.VLO" : "A.VLO");
    EXPECT_EQ(readmark_head()->bitmap[0], c.records == 2 ? c.second[148] : '\x05');
  }

  // Every truncation of a sound file loads the whole records before the cut.
  const std::string data = a + b;
  for (size_t cut = 0; cut <= data.size(); cut++) {
    new_run();
    write(file, data.substr(0, cut));
    readmark_load();
    // The first record ends at byte 165 and the second at 333: cuts from 165 to 332 load one
    // record, shorter ones none.
    size_t whole = cut == data.size() ? 2 : cut >= a.size() ? 1 : 0;
    ASSERT_EQ(names().size(), whole) << cut;
  }
}

TEST_F(ReadMarks, DamagedFileIsKeptBesideBeforeItIsWrittenOver) {
  const std::string a = record("A.VLO", 17, 3, std::string(17, '\x05'));
  // B.VLO has 2 bitmap bytes for 30 lines, so the damage starts where its head does, at 148 + 17 =
  // 165. Loading stops there, and C.VLO is not reached.
  const std::string damaged = a + record("B.VLO", 2, 30, std::string(2, '\0')) + record("C.VLO", 17, 3, "");
  write(file, damaged);
  run_mode_set(0);
  readmark_load();
  EXPECT_EQ(names(), std::vector<std::string>{"A.VLO"});
  readmark_save();
  // The new file holds only what was loaded; the rest survives in the .bad copy.
  EXPECT_EQ(slurp(file), a);
  EXPECT_EQ(slurp(root / "savedata" / "velmar_readmark.mss.bad"), damaged);
  std::string log = slurp(root / "debugout.log");
  EXPECT_NE(log.find("damaged at byte 165"), std::string::npos) << log;
  EXPECT_NE(log.find("velmar_readmark.mss.bad"), std::string::npos) << log;
}

}  // namespace
