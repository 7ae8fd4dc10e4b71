// Waits whose deadline crosses the wrap of the 32-bit script clock, or lands on the two values a
// frame's wake time reserves (0 = not waiting, -1 = no deadline), and the 12-hour escape of the
// chained wait.
#include "dispatch_fixture.h"

namespace {

struct WaitWrap : DispatchTest {
  // The script clock of this pass at t.
  void clock_at(uint32_t t) {
    host_clock_set(t);
    vm_clock_reset();
    vm_clock_pass_start();
    ASSERT_EQ(vm_time, t);
  }
};

TEST_F(WaitWrap, TimedWaitsEndOnTimeAcrossTheWrap) {
  struct { uint32_t start; int32_t ms; int attempts; } const cases[] = {
      {0xFFFFFFF0u, 100, 101},  // an ordinary deadline behind the wrap
      {0u, 0, 2},               // the deadline would be 0, "not waiting": moved to 1
      {0xFFFFFFFFu, 0, 3},      // the deadline would be -1, "no deadline": moved to 1
      {0xFFFFFFFBu, 5, 7},      // 0 again, reached by adding
      {0xFFFFFFFEu, 1, 4},      // -1 again
  };
  for (const auto& c : cases) {
    clock_at(c.start);
    stack_push_int(c.ms);
    EXPECT_EQ(run_to_end("time_wait", 1), c.attempts) << std::hex << c.start << " + " << std::dec << c.ms;
    EXPECT_EQ(pop_int(), 0);
    EXPECT_EQ(current_frame->wake_time, 0);
  }
}

TEST_F(WaitWrap, InputWaitDoesNotStallAtTheWrap) {
  // Its "one more millisecond" lands on 0 or -1 at these clock values.
  for (uint32_t start : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
    clock_at(start);
    EXPECT_TRUE(call("input_wait", 0));
    next_pass();
    EXPECT_TRUE(call("input_wait", 0));
    next_pass();
    main_thread->pending_decide = 1;  // a press time (0 would be none)
    next_pass();
    EXPECT_FALSE(call("input_wait", 0)) << std::hex << start;
    EXPECT_EQ(pop_int(), 1);
  }
}

TEST_F(WaitWrap, ChainedWaitAcrossTheWrapAndItsTwelveHourEscape) {
  clock_at(0xFFFFFFC0u);
  stack_push_int(100);
  stack_push_int((int32_t)0xFFFFFFC0u);
  EXPECT_EQ(run_to_end("time_wait_until", 2), 101);
  EXPECT_EQ((uint32_t)pop_int(), 0x24u);

  // A deadline more than 12 hours ahead (the clock went back) ends the wait at once.
  stack_push_int(100);
  stack_push_int((int32_t)vm_time);
  EXPECT_TRUE(call("time_wait_until", 2));
  current_frame->wake_time = (int32_t)(vm_time + 43200001u);
  EXPECT_FALSE(call("time_wait_until", 2));
  EXPECT_EQ((uint32_t)pop_int(), vm_time + 43200001u);
  EXPECT_EQ(current_frame->wake_time, 0);
}

}  // namespace
