// Script events: hook_list, raising events into the owners' threads, and the event built-ins.
//
// A raised event runs nothing itself. For each handler it opens a frame on the handler's thread
// with its own copies of the arguments and the count, the way a script call would, and marks the
// frame below it to drop the handler's result. Threads are found again by id for every entry and
// reached through the thread record only: pushing may grow (move) a thread's stack, so no stack
// address is held across a push.
#include "script/event.h"

#include <vector>

#include "platform/hash.h"
#include "platform/mem.h"
#include "script/object.h"
#include "script/thread.h"

namespace {

THookEntry* list_head = nullptr;
THookEntry* list_tail = nullptr;
bool removal_locked = false;

THookEntry* entry_new(uint32_t event, uint8_t* handler) {
  auto* e = static_cast<THookEntry*>(mem_alloc(sizeof(THookEntry)));
  if (!e) return nullptr;
  *e = THookEntry{};
  e->owner = current_thread ? current_thread->id : 0;
  e->event = event;
  e->handler = handler;
  return e;
}

void link_tail(THookEntry* e) {
  e->prev = list_tail;
  e->next = nullptr;
  if (list_tail) list_tail->next = e;
  else list_head = e;
  list_tail = e;
}

void link_head(THookEntry* e) {
  e->prev = nullptr;
  e->next = list_head;
  if (list_head) list_head->prev = e;
  else list_tail = e;
  list_head = e;
}

void remove_entry(THookEntry* e) {
  if (e->prev) e->prev->next = e->next;
  else list_head = e->next;
  if (e->next) e->next->prev = e->prev;
  else list_tail = e->prev;
  mem_free(e);
}

// Removes, unless the lock is set, the entries that are not permanent and that `match` selects.
template <class Match>
void remove_where(Match match) {
  if (removal_locked) return;
  for (THookEntry* e = list_head; e;) {
    THookEntry* next = e->next;
    if (!e->permanent && match(*e)) remove_entry(e);
    e = next;
  }
}

// The arguments of a raised event, moved off the raising stack with their references.
class EventArgs {
 public:
  // Takes the top n values of the current stack (no more than the frame holds); with
  // push_result an int 0 then takes their place.
  EventArgs(int n, int push_result) {
    if (!current_thread || !current_frame) return;
    int32_t room = current_frame->top - current_frame->base;
    if (n > room) n = room;
    if (n < 0) n = 0;
    const TValue* s = current_thread->stack;
    int32_t from = current_frame->top - n;
    values_.assign(s + from, s + current_frame->top);
    current_frame->top = from;
    if (push_result) stack_push_int(0);
  }
  ~EventArgs() {
    for (TValue& v : values_) value_release(&v);
  }
  EventArgs(const EventArgs&) = delete;
  EventArgs& operator=(const EventArgs&) = delete;

  // Opens a frame for the handler on the thread: the thread's innermost frame drops the result,
  // the new frame receives a copy of every argument and their count, and starts at the handler.
  // The current thread stays current; when it is the thread itself, its innermost frame is now
  // the handler's.
  void push_handler(TScriptThread* thread, uint8_t* handler) const {
    TScriptThread* prev = thread_switch(thread);
    thread->frames[thread->depth].discard = 1;
    frame_push(thread);
    for (const TValue& v : values_) {
      TValue copy;
      value_copy(&copy, &v);
      stack_push_value(&copy);
    }
    stack_push_int(int32_t(values_.size()));
    current_frame->base = current_frame->top;
    current_frame->ip = handler;
    thread_switch(prev);
  }

 private:
  std::vector<TValue> values_;
};

}  // namespace

void hook_lock_set(int on) { removal_locked = on != 0; }

void hook_keep_all() {
  for (THookEntry* e = list_head; e; e = e->next) e->permanent = 1;
}

void hook_purge() {
  remove_where([](const THookEntry&) { return true; });
}

void hook_purge_thread(TScriptThread* thread) {
  if (!thread) return;
  int32_t id = thread->id;
  remove_where([id](const THookEntry& e) { return e.owner == id; });
}

void hook_fire(uint32_t key, int n, int push_result) {
  EventArgs args(n, push_result);
  for (THookEntry* e = list_head; e;) {
    THookEntry* next = e->next;
    if (e->event == key) {
      if (TScriptThread* owner = thread_find(e->owner)) args.push_handler(owner, e->handler);
      else if (!removal_locked && !e->permanent) remove_entry(e);
    }
    e = next;
  }
}

void hook_fire_thread(uint32_t key, int32_t thread_id, int n, int push_result) {
  EventArgs args(n, push_result);
  TScriptThread* thread = thread_find(thread_id);
  if (!thread) return;
  for (THookEntry* e = list_tail; e; e = e->prev)
    if (e->event == key) args.push_handler(thread, e->handler);
}

const THookEntry* hook_first() { return list_head; }

void hook_clear_all() {
  while (list_head) remove_entry(list_head);
}

namespace {

// hook_add and hook_add_first: (event name, function key) for the current thread.
int add_entry(int argc, bool at_head) {
  uint32_t event = crc32_string(arg_str(argc, 1));
  uint8_t* handler = func_find(uint32_t(arg_int(argc, 2)));
  if (THookEntry* e = entry_new(event, handler)) {
    if (at_head) link_head(e);
    else link_tail(e);
  }
  stack_push_int(0);
  return 0;
}

int bi_hook_add(int argc) { return add_entry(argc, false); }
int bi_hook_add_first(int argc) { return add_entry(argc, true); }

int bi_hook_remove(int argc) {
  uint32_t event = crc32_string(arg_str(argc, 1));
  uint8_t* handler = func_find(uint32_t(arg_int(argc, 2)));
  int32_t owner = current_thread->id;
  remove_where([&](const THookEntry& e) {
    return e.owner == owner && e.event == event && e.handler == handler;
  });
  stack_push_int(0);
  return 0;
}

// hook_call (event name, arguments...): every thread's handlers.
int bi_hook_call(int argc, bool discard) {
  uint32_t event = crc32_string(arg_str(argc, 1));
  if (argc >= 1) stack_pop();
  hook_fire(event, argc > 1 ? argc - 1 : 0, !discard);
  return 0;
}

// hook_call_thread (thread id, event name, arguments...): every handler, in one thread (-1 the
// current one).
int bi_hook_call_thread(int argc, bool discard) {
  int32_t id = arg_int(argc, 1);
  if (id == -1) id = current_thread->id;
  uint32_t event = crc32_string(arg_str(argc, 2));
  for (int i = 0; i < argc && i < 2; i++) stack_pop();
  hook_fire_thread(event, id, argc > 2 ? argc - 2 : 0, !discard);
  return 0;
}

}  // namespace

std::span<const BuiltinBinding> event_builtins() {
  static const BuiltinBinding table[] = {
      {"hook_add", bi_hook_add},
      {"hook_add_first", bi_hook_add_first},
      {"hook_remove", bi_hook_remove},
  };
  return table;
}

std::span<const BuiltinStackBinding> event_stack_builtins() {
  static const BuiltinStackBinding table[] = {
      {"hook_call", bi_hook_call},
      {"hook_call_thread", bi_hook_call_thread},
  };
  return table;
}
