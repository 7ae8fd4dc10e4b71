// Damaged code that takes more values than it pushed, or that leaves through a bad jump after it
// moved a value off the stack: every string is released exactly once and the caller goes on.
#include "harness.h"

namespace {

using StackBounds = InterpTest;

// A callee that pops its count and then a value of its caller: the caller no longer counts that
// value, and the call's result is an int 0 in its place.
TEST_F(StackBounds, CalleeThatEatsCallerValuesLeavesNoDanglingEntries) {
  start(R"(.entry
    push.s "below"
    push.s "eaten"
    call $eat@GLOBAL 0
    setd.i @r               ; the result: an int 0
    setd.s @s               ; the caller's value under the eaten one
    push.s "x"
    push.s "gone"
    calld $eat@GLOBAL 0     ; dropped: nothing left in place of the eaten value
    setd.s @d
    push.i 3
    call $eat2@GLOBAL 0     ; two values below its window
    setd.i @r2
    ret
    .func $eat@GLOBAL
    pop
    pop
    ret
    .func $eat2@GLOBAL
    pop
    pop
    pop
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 0);
  EXPECT_EQ(gets("@s"), "below");
  EXPECT_EQ(gets("@d"), "x");
  EXPECT_EQ(geti("@r2"), 0);
}

// A select or switch whose jump leaves the code has already moved or dropped its value: the
// frame's return must not release it a second time.
TEST_F(StackBounds, BadJumpAfterSelectOrSwitchReleasesTheValueOnce) {
  const char* cases[] = {
      "push.s \"sel\"\nselect 100000",
      "push.s \"sw\"\nswitch 5000",
      "push.s \"a\"\npush.s \"b\"\npush.i 0\nswitch -4000",
  };
  int n = 0;
  for (const char* body : cases) {
    expect_reports(1);
    start(std::string(".entry\npush.s \"under\"\n") + body + "\n", "b" + std::to_string(n++));
    EXPECT_EQ(run(), VM_RESTART) << body;
    EXPECT_TRUE(last_box_has("の引数が不正です")) << body;
    EXPECT_EQ(value_live_strings(), strings0) << body;
    host_message_box_clear_presets();
  }
}

}  // namespace
