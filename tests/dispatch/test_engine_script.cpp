// Scripts that use the engine-control built-ins through the interpreter's passes: threads
// started, waiting and ended; restart, jump and exit of the program; frame waits.
#include "interp/harness.h"
#include "platform/config.h"
#include "script/dispatch.h"

#include <cstdio>

namespace {

using EngineScript = InterpTest;

std::string int_text(uint32_t key) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", (int32_t)key);
  return buf;
}

TEST_F(EngineScript, ThreadsStartWaitAndEndThenTheScriptRestarts) {
  start(R"(.entry
    push.i 5
    push.i )" + int_text(crc32_string("$worker@GLOBAL")) + R"(
    bcall thread_start 2
    setd.i @id
    lw: push.i 10
    bcalld time_wait 1
    load.i @count
    push.i 3
    ge.i
    jf lw
    load.i @id
    bcalld thread_end 1
    push.i 10
    bcalld time_wait 1
    load.i @id
    bcall thread_exists 1
    setd.i @exists
    push.i 0
    bcalld script_restart 1
    lz: push.i -1
    bcalld time_wait 1
    jmp lz
    .func $worker@GLOBAL
    load.i local -2
    setd.i @arg
    lk: push.i 1
    addsetd.i @count
    push.i 10
    bcalld time_wait 1
    jmp lk
  )");
  EXPECT_EQ(run(2000), 5);
  EXPECT_EQ(geti("@arg"), 5);
  EXPECT_GE(geti("@count"), 3);
  EXPECT_NE(geti("@id"), 0);
  EXPECT_EQ(geti("@exists"), 0);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(EngineScript, EndingTheMainThreadIsRefused) {
  start(R"(.entry
    bcalld thread_end 0
    push.i 1
    setd.i @after
    lz: push.i -1
    bcalld time_wait 1
    jmp lz
  )");
  expect_reports(1);
  EXPECT_EQ(passes(3), 0);
  EXPECT_EQ(boxes(), 1);
  EXPECT_TRUE(last_box_has("thread(0)の終了には$system_end()を使用してください"));
  EXPECT_EQ(geti("@after"), 1);
}

TEST_F(EngineScript, RestartWithNegativeArgumentRestartsNothing) {
  start(R"(.entry
    push.i -1
    bcall script_restart 1
    setd.i @r
    lz: push.i -1
    bcalld time_wait 1
    jmp lz
  )");
  EXPECT_EQ(passes(10), 0);
  EXPECT_EQ(geti("@r"), 0);
}

TEST_F(EngineScript, JumpNamesTheNextObject) {
  vm_restart_target_clear();
  start(R"(.entry
    push.s "chapter2"
    bcalld script_jump 1
    lz: push.i -1
    bcalld time_wait 1
    jmp lz
  )");
  EXPECT_EQ(run(100), 5);
  EXPECT_STREQ(vm_restart_target_get(), "chapter2");
  vm_restart_target_clear();
}

TEST_F(EngineScript, SkippingEndsTheMainThreadsWait) {
  start(R"(.entry
    push.i 100000
    bcalld time_wait 1
    push.i 1
    setd.i @done
    lz: push.i -1
    bcalld time_wait 1
    jmp lz
  )");
  EXPECT_EQ(passes(5), 0);
  EXPECT_EQ(var("@done"), nullptr);
  skip_set_mode(4);
  EXPECT_EQ(passes(2), 0);
  EXPECT_EQ(geti("@done"), 1);
  skip_set_mode(0);
}

TEST_F(EngineScript, FrameWaitEndsAfterTheNextDueFrame) {
  start(R"(.entry
    bcalld frame_wait 0
    push.i 1
    setd.i @forced
    push.i 1
    bcalld frame_wait 1
    push.i 1
    setd.i @unforced
    lz: push.i -1
    bcalld time_wait 1
    jmp lz
  )");
  uint32_t frames = vm_frame_counter();
  EXPECT_EQ(passes(2), 0);  // the forced frame is composed in the first pass
  EXPECT_EQ(geti("@forced"), 1);
  EXPECT_EQ(vm_frame_counter(), frames + 1);
  for (int i = 0; i < 100 && !var("@unforced"); i++) passes(1);
  EXPECT_EQ(geti("@unforced"), 1);
  EXPECT_EQ(vm_frame_counter(), frames + 2);
}

TEST_F(EngineScript, SystemEndExitsWithCodeZero) {
  start(R"(.entry
    bcalld system_end 0
    push.i 1
    setd.i @after
    ret
  )");
  EXPECT_EXIT(run(10), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

using AlwaysRead = InterpTest;

// An object named in the always-read list counts as read at its first line marker, on any
// thread; one not named does not, and an engine reset empties the list.
TEST_F(AlwaysRead, NamedObjectsCountAsReadAtTheirLines) {
  const char* script = R"(.lines 4
    .entry
    push.s "xx;start.vlo;yy"
    bcalld always_read_set 1
    line 1
    bcall is_line_read 0
    setd.i @named
    push.s "other.vlo"
    bcalld always_read_set 1
    line 2
    bcall is_line_read 0
    setd.i @still
    ret
  )";
  start(script, "start");
  readmark_line_read_set(false);
  run(10);
  EXPECT_EQ(geti("@named"), 1);
  EXPECT_EQ(geti("@still"), 0);  // not named any more, and the line was never read
  EXPECT_STREQ(readmark_always_text(), "OTHER.VLO");
  vm_clock_reset();
  EXPECT_STREQ(readmark_always_text(), "");
}

TEST_F(AlwaysRead, ListIsCutAt2047BytesOnACharacterBoundary) {
  std::string text(2046, 'a');
  text += "\x95\x5c";  // a double-byte character across the limit
  readmark_always_set(text.c_str());
  EXPECT_EQ(std::strlen(readmark_always_text()), 2046u);
  EXPECT_EQ(readmark_always_text()[0], 'A');
}

}  // namespace
