// The dispatcher's stack protocol: the keep and discard epilogues, waits that re-run the same
// call, unknown keys and built-ins whose module is not built.
#include "dispatch_fixture.h"

#include <string>

namespace {

int calls;
int wait_passes;
std::vector<int32_t> seen_args;

// Pushes a string that names its argument count, like a string built-in does.
int push_string_result(int argc) {
  calls++;
  stack_push_string(argc == 3 ? "three" : "other");
  return 0;
}

// Waits `wait_passes` times, then pushes the sum of its int arguments.
int wait_then_sum(int argc) {
  calls++;
  int32_t sum = 0;
  for (int k = 1; k <= argc; k++) sum += current_thread->stack[current_frame->top - k].v.i;
  seen_args.push_back(sum);
  if (calls <= wait_passes) return 1;
  stack_push_int(sum);
  return 0;
}

int pushes_nothing(int) { return 0; }

const char* name_of(uint32_t key) { return builtin_by_key(key)->name; }

struct Dispatch : DispatchTest {
  // Built-ins of a module this test program never builds stand in for real ones.
  uint32_t plain = key_of("mahjong_draw");
  uint32_t waiting = key_of("mahjong_take");
  uint32_t silent = key_of("mahjong_pon");
  void SetUp() override {
    DispatchTest::SetUp();
    calls = 0;
    wait_passes = 0;
    seen_args.clear();
    ASSERT_TRUE(builtin_bind(name_of(plain), push_string_result));
    ASSERT_TRUE(builtin_bind(name_of(waiting), wait_then_sum));
    ASSERT_TRUE(builtin_bind(name_of(silent), pushes_nothing));
  }
  void TearDown() override {
    builtin_bind(name_of(plain), nullptr);
    builtin_bind(name_of(waiting), nullptr);
    builtin_bind(name_of(silent), nullptr);
    DispatchTest::TearDown();
  }
  // Pushes a string, an int array and an int (first argument last).
  void push_three_args() {
    TValue arr{};
    arr.type = VT_INT_ARRAY;
    arr.scope = SCOPE_LOCAL;
    value_init(&arr);
    stack_push_string("arg3");
    stack_push_value(&arr);
    stack_push_int(1);
  }
};

TEST_F(Dispatch, KeepLeavesOneResultInPlaceOfTheArguments) {
  stack_push_string("below");
  TString* below = stack_top()->v.s;
  int32_t before = top();
  push_three_args();
  EXPECT_FALSE(call(plain, 3));
  EXPECT_EQ(top(), before + 1);
  ASSERT_EQ(stack_top()->type, VT_STRING);
  EXPECT_STREQ(stack_top()->v.s->text(), "three");
  EXPECT_EQ(stack_top()->v.s->refs, 1);
  EXPECT_EQ(below->refs, 1);
  // Only the result and the value below remain alive.
  EXPECT_EQ(value_live_strings(), strings0 + 2);
  EXPECT_EQ(value_live_arrays(), arrays0);
  stack_pop();
  stack_pop();
}

TEST_F(Dispatch, DiscardLeavesTheStackAsBefore) {
  stack_push_string("below");
  TString* below = stack_top()->v.s;
  int32_t before = top();
  push_three_args();
  EXPECT_FALSE(call(plain, 3, true));
  EXPECT_EQ(top(), before);
  EXPECT_EQ(stack_top()->v.s, below);
  EXPECT_EQ(below->refs, 1);
  EXPECT_EQ(value_live_strings(), strings0 + 1);
  EXPECT_EQ(value_live_arrays(), arrays0);
  stack_pop();
}

TEST_F(Dispatch, WaitRunsAgainWithTheSameArgumentsUntilItEnds) {
  wait_passes = 3;
  stack_push_int(30);
  stack_push_int(12);
  int32_t before = top();
  std::vector<TValue> snapshot(current_thread->stack, current_thread->stack + before);
  int attempts = 0;
  while (call(waiting, 2)) {
    attempts++;
    ASSERT_EQ(top(), before);
    EXPECT_EQ(std::memcmp(snapshot.data(), current_thread->stack, sizeof(TValue) * before), 0);
    next_pass();
  }
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(seen_args, (std::vector<int32_t>{42, 42, 42, 42}));
  EXPECT_EQ(top(), before - 1);
  EXPECT_EQ(pop_int(), 42);
}

TEST_F(Dispatch, UnknownKeys) {
  const uint32_t unknown = 0x12345678;
  ASSERT_EQ(builtin_by_key(unknown), nullptr);
  stack_push_string("below");
  TString* below = stack_top()->v.s;
  int32_t before = top();
  retry_next_errors(3);
  int boxes = host_message_box_count();

  // No arguments under keep: an int 0, and the value below the mark keeps its one reference.
  EXPECT_FALSE(call(unknown, 0));
  EXPECT_EQ(top(), before + 1);
  EXPECT_EQ(pop_int(), 0);
  EXPECT_EQ(below->refs, 1);

  // With arguments under keep the topmost argument stays as the result.
  stack_push_int(7);
  stack_push_string("first");
  EXPECT_FALSE(call(unknown, 2));
  EXPECT_EQ(top(), before + 1);
  EXPECT_STREQ(stack_top()->v.s->text(), "first");
  stack_pop();

  // Under discard all arguments go.
  stack_push_string("x");
  EXPECT_FALSE(call(unknown, 1, true));
  EXPECT_EQ(top(), before);
  EXPECT_EQ(stack_top()->v.s, below);
  stack_pop();
  EXPECT_EQ(host_message_box_count(), boxes + 3);  // every call is reported
  EXPECT_NE(std::string(host_message_box_last_text()).find("12345678"), std::string::npos);
}

TEST_F(Dispatch, BuiltinThatPushesNothingStillGivesOneResult) {
  stack_push_string("below");
  int32_t before = top();
  EXPECT_FALSE(call(silent, 0));
  EXPECT_EQ(top(), before + 1);
  EXPECT_EQ(pop_int(), 0);
  stack_pop();
}

TEST_F(Dispatch, NotYetAvailableBuiltinsGiveTheirDefaultResult) {
  struct { const char* name; uint16_t type; } const cases[] = {
      {"mahjong_hand_value", VT_INT}, {"sound2_get_fn$", VT_STRING}, {"sprite_xmodify_get%", VT_FLOAT},
  };
  retry_next_errors(3);
  for (const auto& c : cases) {
    if (builtin_is_bound(key_of(c.name))) continue;  // its module is built in this program
    int32_t before = top();
    stack_push_int(5);
    EXPECT_FALSE(call(c.name, 1)) << c.name;
    ASSERT_EQ(top(), before + 1) << c.name;
    EXPECT_EQ(stack_top()->type, c.type) << c.name;
    if (c.type == VT_STRING) EXPECT_STREQ(stack_top()->v.s->text(), "");
    else EXPECT_EQ(stack_top()->v.i, 0);
    stack_pop();
  }
  // Reported once per built-in, not at every call.
  int boxes = host_message_box_count();
  stack_push_int(5);
  EXPECT_FALSE(call("mahjong_hand_value", 1));
  stack_pop();
  EXPECT_EQ(host_message_box_count(), boxes);
}

TEST_F(Dispatch, BindingChecksTheKind) {
  EXPECT_FALSE(builtin_bind("no_such_builtin", push_string_result));
  EXPECT_FALSE(builtin_bind("call_object", push_string_result));
  EXPECT_FALSE(builtin_bind_stack("grp_copy", [](int, bool) { return 0; }));
  EXPECT_TRUE(builtin_is_bound(key_of("time_wait")));
}

TEST_F(Dispatch, BadArgumentCountsStayInsideTheFrame) {
  stack_push_int(1);
  EXPECT_FALSE(call(plain, 1000, true));  // more than the frame holds
  EXPECT_EQ(top(), current_frame->base);
  EXPECT_FALSE(call(plain, -3));
  EXPECT_EQ(top(), current_frame->base + 1);
  stack_pop();
}

}  // namespace
