// The pass: thread order, end handling with exit handlers, restart points and orphans, the main
// thread's death, inputs handed to click-jump targets, and the calls from native code.
#include "harness.h"
#include "script/dispatch.h"
#include "host/signal.h"

namespace {

using Sched = InterpTest;

// Each function appends its letter to @log once per pass, forever.
const char* kLoggers = R"(
  .func $A@GLOBAL
  la: load.s @log
  push.s "A"
  add.s
  setd.s @log
  bcalld time_wait 0
  jmp la
  .func $B@GLOBAL
  lb: load.s @log
  push.s "B"
  add.s
  setd.s @log
  bcalld time_wait 0
  jmp lb
  .func $once@GLOBAL
  load.s @log
  push.s "o"
  add.s
  setd.s @log
  ret
)";

std::string with_loggers(const std::string& entry) { return entry + kLoggers; }

const char* kMainLogsM = R"(.entry
  lm: load.s @log
  push.s "M"
  add.s
  setd.s @log
  bcalld time_wait 0
  jmp lm
)";

TEST_F(Sched, NewestThreadRunsFirstAndMainLast) {
  start(with_loggers(kMainLogsM));
  spawn(5, "$A@GLOBAL");
  spawn(6, "$B@GLOBAL");
  EXPECT_EQ(passes(3), 0);
  EXPECT_EQ(gets("@log"), "BAMBAMBAM");
}

// A built-in that starts a thread at $once during the pass.
int start_once(int) {
  TScriptThread* t = thread_create(5);
  t->frames[0].ip = func_find(crc32_string("$once@GLOBAL"));
  stack_push_int(0);
  return 0;
}

TEST_F(Sched, ThreadMadeDuringAPassRunsInTheNext) {
  ASSERT_TRUE(builtin_bind("noop_1", start_once));
  start(with_loggers(std::string(".entry\nbcalld noop_1 0\n") + (kMainLogsM + 7)));
  EXPECT_EQ(passes(1), 0);
  EXPECT_EQ(gets("@log"), "M");
  EXPECT_NE(thread_find(5), nullptr);
  EXPECT_EQ(passes(1), 0);
  EXPECT_EQ(gets("@log"), "MoM");
  EXPECT_EQ(thread_find(5), nullptr);  // returned from its outermost frame, then freed
  EXPECT_EQ(thread_count(), 1);
}

TEST_F(Sched, ExitHandlersRunInnermostFirstWhenEnded) {
  start(with_loggers(kMainLogsM + std::string(R"(
    .func $outer@GLOBAL
    onexit h0
    call $inner@GLOBAL 0
    ret
    h0: load.s @log
    push.s "0"
    add.s
    setd.s @log
    ret
    .func $inner@GLOBAL
    onexit h1
    li: bcalld time_wait 0
    jmp li
    h1: load.s @log
    push.s "1"
    add.s
    setd.s @log
    ret
  )")));
  TScriptThread* t = spawn(7, "$outer@GLOBAL");
  ThreadRef ref = thread_ref(t);
  EXPECT_EQ(passes(2), 0);
  t->state = THREAD_END_REQUESTED;
  EXPECT_EQ(passes(1), 0);  // handlers found: state 2
  EXPECT_EQ(t->state, THREAD_EXIT_HANDLERS);
  EXPECT_EQ(passes(1), 0);  // both handlers, then the outermost return; then freed
  EXPECT_FALSE(thread_valid(ref));
  EXPECT_EQ(gets("@log"), "MMM10M");  // thread 7 is newer than the main thread
}

TEST_F(Sched, RestartFunctionRunsOnceThenTheThreadDies) {
  start(with_loggers(kMainLogsM));
  TScriptThread* t = spawn(8, "$once@GLOBAL");
  ThreadRef ref = thread_ref(t);
  t->restart_func = func_find(crc32_string("$once@GLOBAL"));
  EXPECT_EQ(passes(1), 0);  // runs, returns: ended, restarted
  ASSERT_TRUE(thread_valid(ref));
  EXPECT_EQ(t->state, THREAD_RESTARTED);
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(t->stack[t->frames[0].base - 1].v.i, 0);  // an int 0 below the restart frame
  threads_end_all();  // does not touch a restarted thread
  EXPECT_EQ(t->state, THREAD_RESTARTED);
  EXPECT_EQ(passes(1), 0);  // returns again: dead, freed
  EXPECT_FALSE(thread_valid(ref));
  EXPECT_EQ(gets("@log"), "oMoM");
}

TEST_F(Sched, OrphansEndInTheSamePassAsTheirParent) {
  start(with_loggers(kMainLogsM));
  TScriptThread* parent = spawn(9, "$A@GLOBAL");
  TScriptThread* child = spawn(10, "$B@GLOBAL");
  TScriptThread* other = spawn(11, "$B@GLOBAL");
  thread_set_parent(child, parent);
  ThreadRef pref = thread_ref(parent), cref = thread_ref(child);
  EXPECT_EQ(passes(1), 0);
  parent->state = THREAD_END_REQUESTED;
  EXPECT_EQ(passes(1), 0);
  EXPECT_FALSE(thread_valid(pref));
  EXPECT_FALSE(thread_valid(cref));
  EXPECT_EQ(other->state, THREAD_RUNNING);
}

TEST_F(Sched, MainThreadDeathEndsTheOthersAndThePass) {
  start(with_loggers(".entry\nbcalld time_wait 0\nret\n"));
  TScriptThread* a = spawn(5, "$A@GLOBAL");
  TScriptThread* r = spawn(6, "$B@GLOBAL");
  r->state = THREAD_RESTARTED;  // a restarted thread is not ended with the main thread
  ThreadRef aref = thread_ref(a);
  EXPECT_EQ(passes(2), 0);  // the main thread returns and is freed; the others are asked to end
  EXPECT_EQ(thread_find(0), nullptr);
  ASSERT_TRUE(thread_valid(aref));
  EXPECT_EQ(a->state, THREAD_END_REQUESTED);
  EXPECT_EQ(r->state, THREAD_RESTARTED);
  EXPECT_EQ(passes(1), 0);
  EXPECT_FALSE(thread_valid(aref));
  EXPECT_EQ(thread_count(), 1);
  threads_free_all();
  EXPECT_EQ(vm_pass(), VM_RESTART);  // no thread at all
}

TEST_F(Sched, DeadMainThreadStopsThePassAtOnce) {
  TScriptThread* m = start(with_loggers(kMainLogsM));
  spawn(5, "$A@GLOBAL");
  EXPECT_EQ(passes(1), 0);
  m->state = THREAD_RESTARTED;  // its next return from the outermost frame makes it dead
  m->frames[0].ip = func_find(crc32_string("$once@GLOBAL"));
  EXPECT_EQ(vm_pass(), VM_RESTART);
  EXPECT_EQ(thread_find(0), nullptr);
}

// Waits in a loop; a decide press jumps to `hit` when the target lies ahead.
const char* kClickWaiter = R"(.entry
  push.i 0
  setd.i @r
  jdecide hit
  loop: bcalld time_wait 0
  jmp loop
  hit: push.i 1
  setd.i @r
  ret
)";

void press(int key) {
  input_button_event(key, true);
  input_button_event(key, false);
}

TEST_F(Sched, DecidePressFiresTargetAhead) {
  TScriptThread* m = start(kClickWaiter);
  EXPECT_EQ(passes(2), 0);
  EXPECT_EQ(geti("@r"), 0);
  press(KEY_DECIDE);
  EXPECT_EQ(passes(1), 0);  // the press is taken at the end of the pass
  EXPECT_EQ(m->pending_decide, 0);
  EXPECT_EQ(m->frames[0].jump_decide, nullptr);
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 1);
}

TEST_F(Sched, PressWithoutTargetStaysPendingAndTargetBehindIsIgnored) {
  TScriptThread* m = start(R"(.entry
    push.i 0
    setd.i @r
    back: push.i 1
    addsetd.i @r
    jcancel back            ; behind the loop below
    loop: bcalld time_wait 0
    load.i @go
    jf loop
    jdecide hit             ; the earlier press is still pending: jumps at once
    push.i 100
    addsetd.i @r
    hit: ret
  )");
  EXPECT_EQ(passes(1), 0);
  press(KEY_CANCEL);
  press(KEY_DECIDE);
  EXPECT_EQ(passes(2), 0);
  EXPECT_EQ(geti("@r"), 1);  // the cancel target lies behind ip: not taken
  EXPECT_NE(m->pending_decide, 0);
  TValue go{};
  go.key = crc32_string("@go");
  go.scope = SCOPE_SAVED;
  go.v.i = 1;
  var_assign(&go, nullptr);
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 1);
}

TEST_F(Sched, OuterFrameJumpsWhenControlComesBack) {
  start(R"(.entry
    push.i 0
    setd.i @r
    jdecide out
    call $wait@GLOBAL 0
    pop
    push.i 100
    addsetd.i @r            ; skipped
    out: push.i 1
    addsetd.i @r
    ret
    .func $wait@GLOBAL
    lw: bcalld time_wait 0
    load.i @stop
    jf lw
    push.i 10
    addsetd.i @r
    push.i 0
    ret
  )");
  EXPECT_EQ(passes(1), 0);
  press(KEY_DECIDE);
  EXPECT_EQ(passes(2), 0);
  EXPECT_EQ(current_thread->depth, 1);  // the inner frame still waits
  TValue stop{};
  stop.key = crc32_string("@stop");
  stop.scope = SCOPE_SAVED;
  stop.v.i = 1;
  var_assign(&stop, nullptr);
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 11);
}

TEST_F(Sched, NativeCallRunsWhenTheThreadResumes) {
  TScriptThread* m = start(with_loggers(kMainLogsM + std::string(R"(
    .func $add@GLOBAL
    args i i
    load.i local -2
    load.i local -3
    add.i
    setd.i @sum
    push.i 77
    ret
  )")));
  EXPECT_EQ(passes(1), 0);
  int32_t top = m->frames[m->depth].top;
  stack_push_int(2);
  stack_push_int(40);
  vm_call_func(crc32_string("$add@GLOBAL"), 2);
  EXPECT_EQ(m->depth, 1);
  EXPECT_EQ(passes(1), 0);
  EXPECT_EQ(geti("@sum"), 42);
  EXPECT_EQ(m->depth, 0);
  EXPECT_EQ(m->frames[0].top, top + 1);
  EXPECT_EQ(m->stack[top].v.i, 77);  // the result stays on the caller's stack
}

TEST_F(Sched, UnwindKeepsTheLastValueOrNothing) {
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  int32_t mark = current_frame->top;
  stack_push_string("a");
  stack_push_string("b");
  stack_push_int(3);
  vm_unwind(mark, current_frame->top, 0);
  EXPECT_EQ(current_frame->top, mark + 1);
  EXPECT_EQ(t->stack[mark].v.i, 3);
  EXPECT_EQ(value_live_strings(), strings0);
  stack_push_string("c");
  vm_unwind(mark, current_frame->top, 1);
  EXPECT_EQ(current_frame->top, mark);
  vm_unwind(mark, mark, 0);  // nothing to keep: an int 0
  EXPECT_EQ(current_frame->top, mark + 1);
  EXPECT_EQ(stack_top()->type, VT_INT);
  EXPECT_EQ(value_live_strings(), strings0);
}

TEST_F(Sched, ReturnToTitleAsksAndEndsAfterTheRequestStep) {
  start(with_loggers(kMainLogsM));
  host_message_box_preset(IDNO);
  return_to_title();
  EXPECT_EQ(passes(2), 0);
  host_message_box_preset(IDYES);
  return_to_title();
  EXPECT_EQ(vm_pass(), VM_RESTART);
  EXPECT_EQ(gets("@log"), "MMM");  // the threads of that pass ran first
  // The flag stays until the next run starts: a run with no threads clears it for the next test.
  threads_free_all();
  EXPECT_EQ(vm_run(), VM_RESTART);
}

TEST_F(Sched, RunModeTakesItsThreeArguments) {
  struct Case { int arg, want; } cases[] = {{2, 1}, {7, 1}, {0, 0}, {1, 0}, {-2, -2}};
  for (const Case& c : cases) {
    run_mode_set(c.arg);
    EXPECT_EQ(run_mode_get(), c.want) << c.arg;
  }
}

}  // namespace

namespace {

TEST_F(Sched, CatchUpPassesSkipFrameRequestsAndSleep) {
  start(".entry\nlm: push.i -1\nbcalld time_wait 1\njmp lm\n");  // waits without deadline
  EXPECT_EQ(passes(1), 0);
  uint32_t frames = vm_frame_counter();
  host_clock_advance(100);
  vm_catchup = true;
  uint32_t clock = vm_time;
  uint32_t now = host_time_ms();
  EXPECT_EQ(passes(3), 0);
  EXPECT_EQ(vm_time, clock);          // the script clock stands still
  EXPECT_EQ(host_time_ms(), now);     // no sleep
  EXPECT_EQ(vm_frame_counter(), frames);
  vm_catchup = false;
  EXPECT_EQ(passes(1), 0);
  EXPECT_EQ(host_time_ms(), now + 1);  // nothing runnable: the pass sleeps 1 ms
  EXPECT_EQ(vm_frame_counter(), frames + 1);
}

// The session's end (Ctrl+C) ends a turn that never yields: a jump to itself, a loop that only
// calls, a loop closed by a conditional jump. Without a main window to end the program the
// thread just gives up its turn and resumes where it was.
TEST_F(Sched, EndRequestEndsALoopThatNeverYields) {
  struct Case {
    const char* name;
    const char* source;
  } const cases[] = {
      {"jump to itself", ".entry\n push.i 1\n setd.i @n\n self: jmp self\n"},
      {"calls only", ".entry\n again: calld $f@GLOBAL 0\n jmp again\n.func $f@GLOBAL\n ret\n"},
      {"conditional", ".entry\n top: load.i @n\n push.i 1\n add.i\n setd.i @n\n push.i 1\n jt top\n"},
      {"exit handler behind the return", ".entry\n again: onexit again\n ret\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.source);
    host_end_request();
    EXPECT_EQ(passes(3), 0);
    host_end_clear();
    TScriptThread* m = thread_find(0);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->frames[m->depth].ip, nullptr);
    script_state_clear();
  }
}

}  // namespace
