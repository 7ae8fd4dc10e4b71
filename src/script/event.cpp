// Script events. Until the event table exists, a thread owns no entries to remove, and a raised
// event reaches no handler: its arguments are consumed.
#include "script/event.h"

#include "script/thread.h"

void hook_purge_thread(TScriptThread*) {}

void hook_fire(uint32_t, int n, int push_result) {
  if (current_thread && current_frame)
    for (int i = 0; i < n && current_frame->top > current_frame->base; i++) stack_pop();
  if (push_result && current_thread) stack_push_int(0);
}

void hook_lock_set(int) {}
void hook_keep_all() {}
