// The built-ins that call or jump into other objects, run by the interpreter.
#include "interp/harness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// The CRC is printed as a signed 32-bit decimal because the result is pasted behind push.i. A key
// with its top bit set therefore becomes a negative operand, for example 0xFFFFFFFE turns into -2,
// which has the same bits.
std::string key_of(const char* name) { return std::to_string(int32_t(crc32_string(name))); }

// Reports write the debug log into the current folder: keep it in the test's folder.
struct ObjectBuiltins : InterpTest {
  // The current folder belongs to the whole process, so it is saved here and put back for tests
  // that run later.
  std::filesystem::path old_cwd;
  void SetUp() override {
    InterpTest::SetUp();
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
  }
  void TearDown() override {
    // Leave root before the base class tears down, so that whatever it does there does not happen
    // under the current folder.
    std::filesystem::current_path(old_cwd);
    InterpTest::TearDown();
  }
};

}  // namespace

// The name is pushed last and counted in the 3, so the callee sees two arguments: local -1 holds
// their count, local -2 the one pushed last (10) and local -3 the one before it (3). That gives 10
// - 3 = 7. The object was stored as "b" but is called as scene\b.txt, so neither folder nor
// extension may stop the look-up. The discarding form must leave no result behind for the code
// that follows.
TEST_F(ObjectBuiltins, CallObjectPassesTheFurtherArgumentsAndReturnsTheResult) {
  put("b",
      ".entry\n"
      "  load.i local -1\n"
      "  setd.i @n@GLOBAL\n"
      "  load.i local -2\n"
      "  load.i local -3\n"
      "  sub.i\n"
      "  ret\n");
  start(
      ".entry\n"
      "  push.i 3\n"
      "  push.i 10\n"
      "  push.s \"scene\\\\b.txt\"\n"
      "  bcall call_object 3\n"
      "  setd.i @r@GLOBAL\n"
      "  push.i 1\n"
      "  push.i 5\n"
      "  push.s \"b\"\n"
      "  bcalld load_library 3\n"
      "  push.i 42\n"
      "  setd.i @after@GLOBAL\n"
      "  ret\n");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r@GLOBAL"), 7);
  EXPECT_EQ(geti("@n@GLOBAL"), 2);
  EXPECT_EQ(geti("@after@GLOBAL"), 42);
  EXPECT_EQ(boxes(), 0);
}

// Both objects define $f@GLOBAL with different results, so the number returned shows whose
// function ran: 1 for old, 2 for lib. The last call adds 77 below the two fixed arguments, and
// $g@GLOBAL reads it back as local -2.
TEST_F(ObjectBuiltins, FunctionFormsSearchTheLoadedObjectFirst) {
  put("old", ".func $f@GLOBAL\n  push.i 1\n  ret\n");
  put("lib", ".func $f@GLOBAL\n  push.i 2\n  ret\n.func $g@GLOBAL\n  load.i local -2\n  ret\n");
  start(".entry\n"
        "  push.i " + key_of("$f@GLOBAL") + "\n"
        "  push.s \"old\"\n"
        "  bcall call_object_func 2\n"
        "  setd.i @a@GLOBAL\n"
        "  push.s \"$f@GLOBAL\"\n"
        "  push.s \"lib\"\n"
        "  bcall call_object_func_by_name 2\n"
        "  setd.i @b@GLOBAL\n"
        // lib is newer and has the same key, but the loaded object's table comes first.
        "  push.i " + key_of("$f@GLOBAL") + "\n"
        "  push.s \"old\"\n"
        "  bcall call_object_func 2\n"
        "  setd.i @c@GLOBAL\n"
        "  push.i 77\n"
        "  push.s \"$g@GLOBAL\"\n"
        "  push.s \"lib\"\n"
        "  bcall call_object_func_by_name 3\n"
        "  setd.i @d@GLOBAL\n"
        "  ret\n");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@a@GLOBAL"), 1);
  EXPECT_EQ(geti("@b@GLOBAL"), 2);
  EXPECT_EQ(geti("@c@GLOBAL"), 1);
  EXPECT_EQ(geti("@d@GLOBAL"), 77);
}

// The jump is made one call deep, inside $deep@GLOBAL, so that it has a caller's frame to drop. Of
// its three arguments the name "j" is used up, which leaves a count of 2, then 10 and "two" at
// local -2 and -3.
TEST_F(ObjectBuiltins, JumpObjectRestartsTheThreadWithTheFurtherArguments) {
  put("j",
      ".entry\n"
      "  load.i local -1\n  setd.i @argc@GLOBAL\n"
      "  load.i local -2\n  setd.i @first@GLOBAL\n"
      "  load.s local -3\n  setd.s @second@GLOBAL\n"
      "  ret\n");
  TScriptThread* m = start(
      ".entry\n"
      "  call $deep@GLOBAL 0\n"
      "  push.i 1\n  setd.i @back@GLOBAL\n"
      "  ret\n"
      ".func $deep@GLOBAL\n"
      "  push.s \"two\"\n"
      "  push.i 10\n"
      "  push.s \"j\"\n"
      "  bcall jump_object 3\n"
      "  push.i 99\n  setd.i @bad@GLOBAL\n"
      "  ret\n");
  EXPECT_EQ(passes(1), 0);   // the jump yields; the thread goes on in the next pass
  EXPECT_EQ(m->depth, 0);
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@argc@GLOBAL"), 2);
  EXPECT_EQ(geti("@first@GLOBAL"), 10);
  EXPECT_EQ(gets("@second@GLOBAL"), "two");
  EXPECT_EQ(var("@bad@GLOBAL"), nullptr);
  EXPECT_EQ(var("@back@GLOBAL"), nullptr);   // the caller's frames are gone
}

// The key counts as one of the two arguments, so $g@GLOBAL starts with a count of 1 and 5 as its
// first argument. @bad@GLOBAL must not even exist, since the code behind the jump is left for
// good.
TEST_F(ObjectBuiltins, GotoFuncRestartsAtAFunctionByKey) {
  start(".entry\n"
        "  push.i 5\n"
        "  push.i " + key_of("$g@GLOBAL") + "\n"
        "  bcall goto_func 2\n"
        "  push.i 99\n  setd.i @bad@GLOBAL\n"
        "  ret\n"
        ".func $g@GLOBAL\n"
        "  load.i local -1\n  setd.i @argc@GLOBAL\n"
        "  load.i local -2\n  setd.i @x@GLOBAL\n"
        "  ret\n");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@argc@GLOBAL"), 1);
  EXPECT_EQ(geti("@x@GLOBAL"), 5);
  EXPECT_EQ(var("@bad@GLOBAL"), nullptr);
}

// Three failures in a row: no object name, an object name without a function key, and an object
// without an entry. Each puts up one box and the script goes on. The two bcall forms still have to
// deliver 0, because the setd.i behind them takes a value; the bcalld form leaves none.
TEST_F(ObjectBuiltins, MissingArgumentsAndEntryAreReported) {
  put("noentry", ".func $f@GLOBAL\n  ret\n");
  start(".entry\n"
        "  bcall call_object 0\n"
        "  setd.i @r@GLOBAL\n"
        "  push.s \"noentry\"\n"
        "  bcall call_object_func 1\n"
        "  setd.i @q@GLOBAL\n"
        "  push.s \"noentry\"\n"
        "  bcalld call_object 1\n"
        "  push.i 1\n  setd.i @done@GLOBAL\n"
        "  ret\n");
  expect_reports(3);
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 3);
  EXPECT_EQ(geti("@r@GLOBAL"), 0);
  EXPECT_EQ(geti("@q@GLOBAL"), 0);
  EXPECT_EQ(geti("@done@GLOBAL"), 1);
  EXPECT_TRUE(last_box_has("[NOENTRY.VLO]実行関数が設定されていません。"));
}

// The thread stops at offset 36 of the old code (12 + 10 + 6 + 8 bytes), while the new code is 18
// bytes long. Its saved position makes sense in the old buffer alone, so that buffer has to
// outlive the reload.
TEST_F(ObjectBuiltins, AThreadInsideAReloadedObjectRunsOnInItsOldCode) {
  const char* v1 =
      ".entry\n"
      "  call $f@GLOBAL 0\n  setd.i @a@GLOBAL\n"
      "  push.i 50\n  bcalld time_wait 1\n"
      "  call $f@GLOBAL 0\n  setd.i @b@GLOBAL\n"
      "  ret\n"
      ".func $f@GLOBAL\n  push.i 1\n  ret\n";
  TScriptThread* m = start(v1, "r");
  uint8_t* old_code = object_find_loaded("R.VLO")->code;
  EXPECT_EQ(passes(3), 0);   // waiting
  EXPECT_EQ(geti("@a@GLOBAL"), 1);
  EXPECT_GE(m->frames[0].ip, old_code);

  // Recompiled: more code in front, another result; the file gets a new stamp.
  std::vector<uint8_t> v2 = vlasm_or_die(
      ".entry\n  push.i 0\n  pop\n  ret\n.func $f@GLOBAL\n  push.i 2\n  ret\n");
  std::string file = root.string() + "\\r.vlo";
  ASSERT_EQ(hostfs_write_atomic(file.c_str(), v2.data(), v2.size()), 0);
  // The modification time is set by hand, so the new stamp does not depend on how quickly the file
  // was rewritten.
  struct timespec ts[2] = {{2000000, 0}, {2000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, hostfs_path(file.c_str()).c_str(), ts, 0), 0);
  TScriptObject* o = object_read("r");
  ASSERT_NE(o->code, old_code);

  // Moves the test clock on, so that the time_wait of 50 can end.
  host_clock_set(1000000 + 200);
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@b@GLOBAL"), 2);   // the old code ran on and found the new function
}
