// Threads: ids, list order, reset and free, parents, sleep time, frame nesting.
#include <gtest/gtest.h>

#include <cstring>

#include "host/clock.h"
#include "host/msgbox.h"
#include "host/rng.h"
#include "script/thread.h"
#include "script/var.h"

namespace {

// Every test begins with id drawing restarted and ends by freeing all threads. The tear-down then
// compares the live string count with the one taken at the start, so a string leaked or released
// twice through a stack or a variable fails the test that did it.
struct ThreadsTest : ::testing::Test {
  int64_t strings0 = 0;
  void SetUp() override {
    strings0 = value_live_strings();
    thread_ids_reset();
  }
  void TearDown() override {
    // Has to run before the checks below: the threads still hold strings in their variables, such
    // as "kept" in the reset test, and these only leave the count when their thread is freed.
    threads_free_all();
    host_clock_use_test(false);
    EXPECT_EQ(current_thread, nullptr);
    EXPECT_EQ(value_live_strings(), strings0);
  }
};

TEST_F(ThreadsTest, DrawnIdsStartFromTheGeneratorAndCount) {
  rng_seed(1);
  // The first draw of seed 1 is 41: the counter starts at 41 << 16.
  TScriptThread* a = thread_create(-1);
  // Only the first draw takes a number from the generator. The second id is the counter plus one,
  // 2686977 after 2686976.
  TScriptThread* b = thread_create(-1);
  EXPECT_EQ(a->id, 41 << 16);
  EXPECT_EQ(b->id, (41 << 16) + 1);
  TScriptThread* main = thread_create(0);  // explicit ids are taken as given
  EXPECT_EQ(main->id, 0);
  EXPECT_EQ(thread_find(41 << 16), a);
  EXPECT_EQ(thread_find(12345), nullptr);
}

TEST_F(ThreadsTest, CounterWrapsPastMinusThreeAndSkipsLiveIds) {
  // Occupies id 2. The draws below then run -3, 1, 3: the counter passes over -2, -1 and 0, and 2
  // is taken.
  thread_create(2);
  thread_ids_set(-3, false);
  EXPECT_EQ(thread_create(-1)->id, -3);
  EXPECT_EQ(thread_create(-1)->id, 1);  // -2 and -1 are never drawn
  // After the wrap, ids held by live threads are skipped.
  EXPECT_EQ(thread_create(-1)->id, 3);
  thread_ids_set(INT32_MAX, false);
  EXPECT_EQ(thread_create(-1)->id, INT32_MAX);
  EXPECT_EQ(thread_create(-1)->id, INT32_MIN);
}

TEST_F(ThreadsTest, ListRunsNewestFirstAndSnapshotIsStable) {
  TScriptThread* t0 = thread_create(0);
  TScriptThread* t1 = thread_create(1);
  TScriptThread* t2 = thread_create(2);
  EXPECT_EQ(thread_first(), t2);
  EXPECT_EQ(thread_count(), 3);
  const ThreadRef* snap = thread_array();
  EXPECT_EQ(snap[0].ptr, t2);
  EXPECT_EQ(snap[1].ptr, t1);
  EXPECT_EQ(snap[2].ptr, t0);
  EXPECT_EQ(snap[3].ptr, nullptr);
  thread_free(t1);
  // The snapshot is not rewritten by the free. Had it been, snap[1] would name t0 and be valid.
  // Its pointer now dangles, so an entry must pass thread_valid before it is followed.
  EXPECT_FALSE(thread_valid(snap[1]));
  EXPECT_TRUE(thread_valid(snap[0]));
  EXPECT_EQ(thread_count(), 2);
}

TEST_F(ThreadsTest, NewThreadAtFreedAddressIsNotTheOldOne) {
  TScriptThread* a = thread_create(7);
  ThreadRef ref = thread_ref(a);
  thread_free(a);
  // Allocate until a record lands at the old address (usual with the heap's reuse), or give up.
  TScriptThread* b = nullptr;
  for (int i = 0; i < 8 && !b; i++) {
    // The id is 7 again and the records stay allocated, so each round tries another address. A
    // match has both the address and the id of the freed thread, and the old reference must still
    // be refused.
    TScriptThread* t = thread_create(7);
    if (t == ref.ptr) b = t;
  }
  EXPECT_FALSE(thread_valid(ref));
  EXPECT_EQ(thread_get(ref), nullptr);
  if (b) {
    EXPECT_TRUE(thread_valid(thread_ref(b)));
  }
}

TEST_F(ThreadsTest, FreeingTheCurrentThreadClearsCurrent) {
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  EXPECT_EQ(current_frame, &t->frames[0]);
  thread_free(t);
  EXPECT_EQ(current_thread, nullptr);
  // current_frame points into the thread's own record, so it has to be cleared together with
  // current_thread or it would point into freed memory.
  EXPECT_EQ(current_frame, nullptr);
}

TEST_F(ThreadsTest, ResetKeepsVariablesAndRestartPoint) {
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  TValue v{};
  v.key = 42;
  v.type = VT_STRING;
  v.scope = SCOPE_THREAD;
  v.v.s = string_new("kept");
  var_assign(&v, nullptr);
  static uint8_t code[4];
  t->restart_func = code;
  t->pending_decide = 5;
  stack_push_string("dropped");
  // A nested frame with a value on it gives the reset something to unwind. Afterwards depth is 0
  // and the top of frame 1 is 0.
  frame_push(t);
  stack_push_int(3);
  t->state = THREAD_END_REQUESTED;
  thread_reset(t);
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(t->state, THREAD_RUNNING);
  EXPECT_EQ(current_frame, &t->frames[0]);
  // An empty outermost frame has base and top 1, not 0, because slot 0 of the stack lies below it.
  EXPECT_EQ(t->frames[0].base, 1);
  EXPECT_EQ(t->frames[0].top, 1);
  EXPECT_EQ(t->frames[1].top, 0);
  EXPECT_EQ(t->restart_func, code);
  EXPECT_EQ(t->pending_decide, 5);
  EXPECT_EQ(value_live_strings(), strings0 + 1);  // "dropped" released
  EXPECT_STREQ(var_find_any(42)->v.s->text(), "kept");
}

TEST_F(ThreadsTest, FramePushCopiesPositionAndWindow) {
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  static uint8_t code[8];
  current_frame->ip = code + 2;
  current_frame->line = 17;
  current_frame->wake_time = 5;
  stack_push_int(1);
  frame_push(t);
  EXPECT_EQ(t->depth, 1);
  EXPECT_EQ(current_frame, &t->frames[1]);
  EXPECT_EQ(current_frame->ip, code + 2);
  EXPECT_EQ(current_frame->line, 17);
  // The push moved top from 1 to 2, and the new frame's window opens there. The wake time of 5 is
  // not inherited, so the nested call starts out runnable.
  EXPECT_EQ(current_frame->base, 2);
  EXPECT_EQ(current_frame->top, 2);
  EXPECT_EQ(current_frame->wake_time, 0);
  // Not the current thread: current_frame stays.
  TScriptThread* other = thread_create(1);
  frame_push(other);
  EXPECT_EQ(current_frame, &t->frames[1]);
  EXPECT_EQ(other->depth, 1);
}

TEST_F(ThreadsTest, FrameIndex255IsTheDeepest) {
  TScriptThread* t = thread_create(0);
  // Frame 0 exists from creation, so 255 pushes use up indexes 1 to 255.
  for (int i = 0; i < 255; i++) frame_push(t);
  EXPECT_EQ(t->depth, 255);
}

TEST(ThreadsDeathTest, The256thNestedCallEndsTheProgram) {
  EXPECT_EXIT(
      {
        TScriptThread* t = thread_create(0);
        for (int i = 0; i < 256; i++) frame_push(t);
      },
      ::testing::ExitedWithCode(255), "ネストが深すぎます");  // the box text, shown on stderr
}

TEST_F(ThreadsTest, OrphansEndWithTheirParent) {
  TScriptThread* parent = thread_create(1);
  TScriptThread* child = thread_create(2);
  TScriptThread* other = thread_create(3);
  TScriptThread* other_child = thread_create(4);
  thread_set_parent(child, parent);
  thread_set_parent(other_child, other);
  // Threads without a parent are no orphans: `parent` and `other` have none and are left running.
  EXPECT_FALSE(threads_end_orphans());
  EXPECT_EQ(child->state, THREAD_RUNNING);
  // A parent's end request is enough, it need not be freed first. The child's link is then
  // cleared, while the pair under `other` stays as it was.
  parent->state = THREAD_END_REQUESTED;
  EXPECT_TRUE(threads_end_orphans());
  EXPECT_EQ(child->state, THREAD_END_REQUESTED);
  EXPECT_EQ(thread_parent(child), nullptr);
  EXPECT_EQ(other_child->state, THREAD_RUNNING);
  EXPECT_EQ(thread_parent(other_child), other);
  // A parent that is gone ends its child too.
  thread_free(other);
  EXPECT_TRUE(threads_end_orphans());
  EXPECT_EQ(other_child->state, THREAD_END_REQUESTED);
}

TEST_F(ThreadsTest, SleepTimeFromInnermostWakeTimes) {
  host_clock_use_test(true);
  host_clock_set(1000);
  TScriptThread* a = thread_create(1);
  TScriptThread* b = thread_create(2);
  // A wake time of 0 means runnable, a negative one waits without a deadline, and a positive one
  // is a time on the clock. The result is only 0 or 1: a deadline 5 ms ahead gives 1, not 5.
  struct Case { int32_t wa, wb, sleep; } cases[] = {
      {0, -1, 0},        // a runnable thread: no sleep
      {-1, -1, 1},       // all waiting without deadline
      {1005, -1, 1},     // deadline ahead
      {1000, -1, 0},     // due now
      {990, 2000, 0},    // overdue
  };
  for (const Case& c : cases) {
    a->frames[0].wake_time = c.wa;
    b->frames[0].wake_time = c.wb;
    EXPECT_EQ(threads_sleep_time(), c.sleep) << c.wa << " " << c.wb;
  }
  // Only the innermost frame counts.
  a->frames[0].wake_time = 0;
  b->frames[0].wake_time = -1;
  frame_push(a);
  // Without this the new frame would keep the wake time 0 it starts with, and `a` would count as
  // runnable. The outer frame's 0 must not be looked at.
  a->frames[1].wake_time = -1;
  EXPECT_EQ(threads_sleep_time(), 1);
}

}  // namespace
