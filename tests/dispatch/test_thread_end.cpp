// thread_end by the state of the thread it ends and of the thread that calls it.
#include "dispatch_fixture.h"

#include "script/vm.h"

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
