// The engine-control built-ins: waits with their clock rules, the skip flags, input switches.

#include "dispatch_fixture.h"
#include "host/fs.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/cursor.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/vm.h"
#include "support/object_writer.h"
#include "support/tree_builder.h"

namespace {

using Engine = DispatchTest;

TEST_F(Engine, TimeWaitZeroYieldsExactlyOnePass) {
  stack_push_int(0);
  EXPECT_TRUE(call("time_wait", 1));
  EXPECT_FALSE(call("time_wait", 1));  // the same pass would end it too: the clock has reached it
  EXPECT_EQ(pop_int(), 0);
  EXPECT_EQ(current_frame->wake_time, 0);
  EXPECT_FALSE(vm_catchup);

  stack_push_int(0);
  EXPECT_EQ(run_to_end("time_wait", 1), 2);
  EXPECT_EQ(pop_int(), 0);
}

TEST_F(Engine, TimeWaitRunsOnTheScriptClock) {
  stack_push_int(100);
  EXPECT_EQ(run_to_end("time_wait", 1, 10), 11);  // 0, 10, ..., 100 ms
  EXPECT_EQ(pop_int(), 0);
}

TEST_F(Engine, TimeWaitMinusTwoCatchesUp) {
  stack_push_int(-2);
  EXPECT_TRUE(call("time_wait", 1));
  EXPECT_TRUE(vm_catchup);
  EXPECT_EQ(current_frame->wake_time, (int32_t)(vm_time - 10));
  next_pass(0);  // the clock stands still and the wait is over
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_FALSE(vm_catchup);
  EXPECT_EQ(pop_int(), 0);
}

TEST_F(Engine, TimeWaitWithoutDeadlineEndsBySkippingOnTheMainThreadOnly) {
  stack_push_int(-1);
  EXPECT_TRUE(call("time_wait", 1));
  EXPECT_EQ(current_frame->wake_time, -1);
  next_pass(100000);
  EXPECT_TRUE(call("time_wait", 1));

  // A background thread with a 1000 ms wait is not shortened by skipping.
  TScriptThread* bg = thread_create(7);
  thread_switch(bg);
  stack_push_int(1000);
  EXPECT_TRUE(call("time_wait", 1));
  skip_set_mode(4);
  next_pass(500);
  EXPECT_TRUE(call("time_wait", 1));
  thread_switch(main_thread);
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_EQ(pop_int(), 0);

  thread_switch(bg);
  next_pass(500);
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_EQ(pop_int(), 0);
  thread_switch(main_thread);
}

TEST_F(Engine, TimeWaitEndsWhenTheThreadIsEnding) {
  stack_push_int(-1);
  EXPECT_TRUE(call("time_wait", 1));
  current_thread->state = THREAD_END_REQUESTED;
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_EQ(pop_int(), 0);
}

TEST_F(Engine, WaitsEscapeDeadlinesMoreThanTwelveHoursAhead) {
  stack_push_int(1000);
  EXPECT_TRUE(call("time_wait", 1));
  // The script clock jumps back a day (a clock reset, a speed change): the wait does not hang.
  current_frame->wake_time = (int32_t)(vm_time + 43200001u);
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_EQ(pop_int(), 0);

  stack_push_int(1000);
  EXPECT_TRUE(call("time_wait", 1));
  current_frame->wake_time = (int32_t)(vm_time + 43200000u);  // exactly 12 hours: keeps waiting
  EXPECT_TRUE(call("time_wait", 1));
  current_frame->wake_time = 0;
  stack_pop();  // the waiting call's argument
}

TEST_F(Engine, TimeWaitUntilKeepsItsRhythm) {
  uint32_t base = vm_time;
  for (int step = 1; step <= 5; step++) {
    stack_push_int(100);
    stack_push_int((int32_t)base);
    while (call("time_wait_until", 2)) next_pass(7);  // passes do not line up with the deadline
    uint32_t reached = (uint32_t)pop_int();
    EXPECT_EQ(reached, base + 100) << "step " << step;
    EXPECT_GE(vm_time_diff(vm_time, reached), 0);
    EXPECT_LT(vm_time_diff(vm_time, reached), 7);
    base = reached;
  }
}

TEST_F(Engine, TimeWaitUntilWithAStaleBaseRestartsFromNow) {
  uint32_t start = vm_time;
  stack_push_int(100);
  stack_push_int((int32_t)(vm_time - 10000));  // 10 s in the past, ms 100
  EXPECT_TRUE(call("time_wait_until", 2));
  EXPECT_EQ(current_frame->wake_time, (int32_t)(start + 100));
  next_pass(100);
  EXPECT_FALSE(call("time_wait_until", 2));
  EXPECT_EQ((uint32_t)pop_int(), start + 100);

  // A result never lags the clock by more than 10 ms.
  stack_push_int(5);
  stack_push_int((int32_t)vm_time);
  EXPECT_TRUE(call("time_wait_until", 2));
  next_pass(500);
  EXPECT_FALSE(call("time_wait_until", 2));
  EXPECT_EQ((uint32_t)pop_int(), vm_time - 10);
}

TEST_F(Engine, InputWaitBits) {
  // Old wheel presses are thrown away when the wait begins.
  input_button_event(KEY_WHEEL_UP, true);
  input_button_event(KEY_WHEEL_UP, false);
  input_snapshot();
  EXPECT_TRUE(call("input_wait", 0));
  next_pass();
  EXPECT_TRUE(call("input_wait", 0));

  // A decide press and a wheel-up in the same pass give 9.
  main_thread->pending_decide = (int32_t)vm_time;
  input_button_event(KEY_WHEEL_UP, true);
  input_button_event(KEY_WHEEL_UP, false);
  next_pass();
  EXPECT_FALSE(call("input_wait", 0));
  EXPECT_EQ(pop_int(), 9);
  EXPECT_EQ(main_thread->pending_decide, 0);
  EXPECT_EQ(current_frame->wake_time, 0);

  // A cancel press that reached the thread before the wait ends it at once.
  main_thread->pending_cancel = 1;
  main_thread->pending_middle = 1;
  EXPECT_FALSE(call("input_wait", 0));
  EXPECT_EQ(pop_int(), 6);

  // input_poll reports without clearing the pending words.
  next_pass();
  main_thread->pending_middle = 1;
  EXPECT_FALSE(call("input_poll", 0));
  EXPECT_EQ(pop_int(), 4);
  EXPECT_EQ(main_thread->pending_middle, 1);
}

TEST_F(Engine, InputReleaseWait) {
  input_button_event(KEY_DECIDE, true);
  input_snapshot();
  main_thread->pending_decide = 5;
  EXPECT_TRUE(call("input_release_wait", 0));
  next_pass();
  EXPECT_TRUE(call("input_release_wait", 0));
  input_button_event(KEY_DECIDE, false);
  next_pass(20);  // past the 15 ms in which a press still counts as down
  EXPECT_FALSE(call("input_release_wait", 0));
  EXPECT_EQ(pop_int(), 0);
  EXPECT_EQ(main_thread->pending_decide, 0);
}

// Calls a built-in with int arguments (first argument first) and returns its int result.
struct EngineFlags : DispatchTest {
  int32_t run(const char* name, std::initializer_list<int32_t> args = {}) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) stack_push_int(*it);
    EXPECT_FALSE(call(name, (int)args.size())) << name;
    return pop_int();
  }
};

TEST_F(EngineFlags, SkipBuiltins) {
  EXPECT_EQ(run("skip_all_on"), 0);
  EXPECT_EQ(run("is_skipping"), 1);
  EXPECT_EQ(run("skip_flags_get"), 1);
  EXPECT_EQ(run("skip_read_on"), 0);
  EXPECT_EQ(run("skip_flags_get"), 2);
  EXPECT_EQ(run("auto_on"), 0);
  EXPECT_EQ(run("is_auto_mode"), 1);
  EXPECT_EQ(run("is_skipping"), 0);  // no permission
  EXPECT_EQ(run("skip_permit_set", {1}), 0);
  EXPECT_EQ(run("is_skipping"), 1);
  EXPECT_EQ(run("skip_flags_set", {3}), 0);
  EXPECT_EQ(run("skip_flags_get"), 3);
  EXPECT_EQ(run("skip_off"), 0);
  EXPECT_EQ(run("skip_flags_get"), 0);

  EXPECT_EQ(run("skip_suppress_inc"), 1);
  EXPECT_EQ(run("skip_suppress_inc"), 0);
  EXPECT_EQ(run("skip_all_on"), 0);
  EXPECT_EQ(run("is_skipping"), 0);
  EXPECT_EQ(run("skip_suppress_reset"), 0);
  EXPECT_EQ(run("is_skipping"), 1);

  EXPECT_EQ(run("fast_mode_store", {1}), 0);
  EXPECT_EQ(run("skip_on"), 0);
  EXPECT_EQ(run("skip_flags_get"), 2);
  EXPECT_EQ(run("fast_mode_store", {0}), 0);
  EXPECT_EQ(run("skip_on"), 0);
  EXPECT_EQ(run("skip_flags_get"), 1);
}

TEST_F(EngineFlags, ChoiceFlags) {
  EXPECT_EQ(run("skip_to_next_choice"), 0);  // no next choice: nothing happens
  EXPECT_EQ(run("is_skip_to_choice"), 0);
  EXPECT_EQ(run("next_choice_enable"), 0);
  int events = input_event_count();
  EXPECT_EQ(run("skip_to_next_choice"), 0);
  EXPECT_EQ(input_event_count(), events + 1);  // a middle press
  EXPECT_EQ(run("is_skip_to_choice"), 1);
  EXPECT_EQ(run("is_skipping"), 1);
  EXPECT_EQ(run("skip_to_choice_cancel"), 1);
  EXPECT_EQ(run("is_skipping"), 0);
  EXPECT_EQ(run("skip_to_choice_cancel"), 0);

  EXPECT_EQ(run("next_choice_disable"), 1);
  EXPECT_EQ(run("next_choice_disable"), 0);
  EXPECT_EQ(run("prev_choice_enable"), 0);
  EXPECT_EQ(run("prev_choice_disable"), 1);
  EXPECT_EQ(run("prev_choice_disable"), 0);
}

TEST_F(EngineFlags, InputSwitchesAndThreads) {
  EXPECT_EQ(run("input_deny"), -1);
  EXPECT_EQ(run("input_deny"), 0);
  EXPECT_EQ(run("input_allow"), 0);
  EXPECT_EQ(run("input_deny"), -1);
  EXPECT_EQ(run("input_allow"), 0);

  EXPECT_EQ(run("mouse_pos_set", {12, 34}), 0);
  EXPECT_EQ(input_mouse_x(), 12);
  EXPECT_EQ(input_mouse_y(), 34);

  EXPECT_EQ(run("thread_exists", {0}), 1);
  EXPECT_EQ(run("thread_exists", {99}), 0);

  readmark_line_read_set(true);
  EXPECT_EQ(run("is_line_read"), 1);

  // Without a window under the pointer hiding has no cursor to replace: it still reads as
  // visible (the replacing itself is tested with the window in tests/input).
  EXPECT_EQ(run("cursor_set_visible", {0}), 1);
  EXPECT_EQ(run("cursor_set_visible", {0}), 1);
  EXPECT_EQ(run("cursor_set_visible", {1}), 1);
  EXPECT_EQ(run("cursor_set_visible", {0}), 1);
  vm_clock_reset();  // the engine reset shows the cursor again
  EXPECT_EQ(cursor_visible(), 1);

  EXPECT_EQ(run("fullscreen"), 0);
}

TEST_F(EngineFlags, ClockBuiltins) {
  uint32_t t0 = vm_time;
  stack_push_float(2.0f);
  EXPECT_FALSE(call("clock_speed_set", 1));
  EXPECT_EQ(pop_int(), 0);
  next_pass(100);
  EXPECT_EQ(vm_time, t0 + 200);
  EXPECT_EQ(run("clock_speed_set", {1}), 0);  // an int argument is taken as 1.0
  next_pass(100);
  EXPECT_EQ(vm_time, t0 + 300);

  host_clock_advance(2500);  // the pass blocked for 2.5 s
  EXPECT_EQ(run("clock_discount_frame"), 0);
  EXPECT_EQ(vm_time_now(), t0 + 300 + 1500);
}

}  // namespace

namespace {

// Threads started by scripts, with a loaded object holding the thread function.
struct EngineThreads : EngineFlags {
  TempDir tmp{"velmar-threads"};
  std::string root = tmp.path();
  TScriptObject* obj = nullptr;
  uint32_t worker = crc32_string("$worker@GLOBAL");
  void SetUp() override {
    EngineFlags::SetUp();
    fs_clear_all();
    fs_set_base_folder(root.c_str());
    hostfs_invalidate();
    ObjectWriter w;
    w.func("$main@GLOBAL");
    w.entry_here();
    w.ret();
    w.func("$worker@GLOBAL");
    w.push_int(1);
    w.ret();
    std::vector<uint8_t> bytes = w.build();
    std::string path = root + "/t.vlo";
    ASSERT_EQ(hostfs_write_atomic(path.c_str(), bytes.data(), bytes.size()), 0);
    ASSERT_EQ(object_read_once("t", &obj), 0);
  }
  void TearDown() override {
    threads_free_all();
    object_list_clear();
    fs_clear_all();
    hostfs_invalidate();
    EngineFlags::TearDown();
  }
  uint8_t* worker_code() { return obj->code + 2; }  // behind $main's return
};

TEST_F(EngineThreads, StartCopiesTheArgumentsOntoTheNewStack) {
  stack_push_string("last");
  stack_push_int(22);
  stack_push_int((int32_t)worker);
  TString* last = current_thread->stack[current_frame->top - 3].v.s;
  int32_t before = top();
  EXPECT_FALSE(call("thread_start_child", 3));
  EXPECT_EQ(top(), before - 2);
  int32_t id = pop_int();
  EXPECT_NE(id, 0);
  EXPECT_EQ(last->refs, 1);  // the caller's copy was released, the new thread holds one

  TScriptThread* t = thread_find(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(thread_parent(t), main_thread);
  EXPECT_EQ(t->frames[0].ip, worker_code());
  // int 0, the deepest argument first, then the first argument after the key, then the count.
  ASSERT_EQ(t->frames[0].top, 4);
  EXPECT_EQ(t->frames[0].base, 4);
  EXPECT_EQ(t->stack[1].v.s, last);
  EXPECT_EQ(t->stack[2].v.i, 22);
  EXPECT_EQ(t->stack[3].v.i, 2);

  EXPECT_EQ(run("thread_exists", {id}), 1);
  EXPECT_EQ(run("thread_start", {(int32_t)worker}), id + 1);  // drawn ids count up
  EXPECT_EQ(thread_parent(thread_find(id + 1)), nullptr);
}

TEST_F(EngineThreads, ReadMarkExistsByObjectName) {
  readmark_create("T.VLO", 10);
  for (const char* text : {"t", "T.VLO", "scene\\t.vls"}) {
    stack_push_string(text);
    EXPECT_FALSE(call("readmark_exists", 1));
    EXPECT_EQ(pop_int(), 1) << text;
  }
  stack_push_string("other");
  EXPECT_FALSE(call("readmark_exists", 1));
  EXPECT_EQ(pop_int(), 0);
  readmark_clear();
}

TEST_F(EngineThreads, RestartFunction) {
  EXPECT_EQ(run("thread_restart_func_set", {(int32_t)worker}), 0);
  EXPECT_EQ(main_thread->restart_func, worker_code());
}

}  // namespace

// thread_end by the state of the thread it ends and of the thread that calls it.
namespace {

using ThreadEnd = DispatchTest;

TEST_F(ThreadEnd, ByStateAndCaller) {
  struct {
    const char* what;
    bool self;         // the thread ends itself (else the main thread ends it)
    bool by_id;        // the id is given (else no argument)
    int32_t state;     // its state before
    int32_t after;     // its state after
    int vm_state;      // the caller's turn: ended (4) or going on (0)
  } const cases[] = {
      {"itself, no id", true, false, THREAD_RUNNING, THREAD_END_REQUESTED, VM_THREAD_ENDED},
      {"itself by id", true, true, THREAD_RUNNING, THREAD_END_REQUESTED, VM_THREAD_ENDED},
      {"itself while ending", true, false, THREAD_END_REQUESTED, THREAD_DEAD, VM_THREAD_ENDED},
      {"itself in its exit handlers", true, false, THREAD_EXIT_HANDLERS, THREAD_DEAD, VM_THREAD_ENDED},
      {"another", false, true, THREAD_RUNNING, THREAD_END_REQUESTED, VM_CONTINUE},
      {"another while ending", false, true, THREAD_EXIT_HANDLERS, THREAD_EXIT_HANDLERS, VM_CONTINUE},
  };
  for (const auto& c : cases) {
    TScriptThread* t = thread_create(-1);
    t->state = c.state;
    thread_switch(c.self ? t : main_thread);
    if (c.by_id) stack_push_int(t->id);
    vm_state = VM_CONTINUE;
    EXPECT_FALSE(call("thread_end", c.by_id ? 1 : 0)) << c.what;
    EXPECT_EQ(pop_int(), 0) << c.what;
    EXPECT_EQ(t->state, c.after) << c.what;
    EXPECT_EQ(vm_state, c.vm_state) << c.what;
    thread_switch(main_thread);
    thread_free(t);
  }
  vm_state = VM_CONTINUE;
}

TEST_F(ThreadEnd, UnknownIdsAndTheMainThread) {
  TScriptThread* t = thread_create(-1);
  thread_switch(t);
  stack_push_int(t->id + 1000);
  EXPECT_FALSE(call("thread_end", 1));
  EXPECT_EQ(pop_int(), 0);
  EXPECT_EQ(t->state, THREAD_RUNNING);
  EXPECT_EQ(vm_state, VM_CONTINUE);

  // The main thread cannot be ended this way, by itself or by another thread.
  retry_next_errors(2);
  int boxes = host_message_box_count();
  stack_push_int(0);
  EXPECT_FALSE(call("thread_end", 1));
  EXPECT_EQ(pop_int(), 0);
  thread_switch(main_thread);
  EXPECT_FALSE(call("thread_end", 0));
  EXPECT_EQ(pop_int(), 0);
  EXPECT_EQ(main_thread->state, THREAD_RUNNING);
  EXPECT_EQ(vm_state, VM_CONTINUE);
  EXPECT_EQ(host_message_box_count(), boxes + 2);
}

}  // namespace

// Waits whose deadline crosses the wrap of the 32-bit script clock, or lands on the two values a
// frame's wake time reserves (0 = not waiting, -1 = no deadline), and the 12-hour escape of the
// chained wait.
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
