// Script threads, their stacks and call frames.
#include "script/hooks.h"
#include "script/thread.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "host/cp932.h"
#include "host/intmath.h"
#include "host/rng.h"
#include "platform/mem.h"
#include "platform/msgbox.h"
#include "script/clock.h"
#include "script/event.h"
#include "script/skip.h"
#include "script/var.h"

// Keeps the script threads in a doubly linked list, newest first, each with its own value stack
// and a fixed array of call frames. The push and pop functions work on the stack that
// current_thread and current_frame select, so thread_switch must have chosen a thread before they
// run. Pushes write first and check for room afterwards, which works because STACK_MARGIN entries
// are kept free between calls. Outside holders refer to threads by serial, and thread_create and
// thread_free keep the serial map in step with the list.
TScriptThread* current_thread = nullptr;
TCallFrame* current_frame = nullptr;

static TScriptThread* list_head = nullptr;
static TScriptThread* list_tail = nullptr;
static int list_count = 0;
// Starts at 1 because serial 0 stands for "no thread" in a ThreadRef and "no parent" in a thread.
static uint64_t next_serial = 1;

// Drawn thread ids.
static bool id_started = false;
// While this is false the counter has not come round to a value it already gave, so id_draw can
// skip the walk over the list.
static bool id_wrapped = false;
static int32_t id_counter = 0;

static std::vector<ThreadRef> snapshot;
// Live threads by serial: a reference is checked without walking the list.
static std::unordered_map<uint64_t, TScriptThread*> live;

[[noreturn]] static void out_of_memory() { std::exit(-1); }

static void* alloc_or_die(int64_t n) {
  void* p = mem_alloc(n);
  if (!p) out_of_memory();
  return p;
}

// With 1024 entries, `needed` = 1016 is the first value that grows the stack, to 1280. The block
// may move, so a TValue pointer into the stack must not be kept across a push; frames hold indexes
// and are unaffected.
void stack_grow(TScriptThread* t, int32_t needed) {
  int64_t cap = t->stack_capacity;
  while (needed >= cap - STACK_MARGIN) cap += STACK_GROW;
  if (cap == t->stack_capacity) return;
  // Capacities are multiples of 256, so 1048576 is the largest one accepted and the program ends
  // once `needed` reaches 1048568.
  if (cap > (int64_t)STACK_LIMIT + STACK_MARGIN) {
    error_box("%s", cp932_text("スタックオーバーフロー : スタックに積まれた値が多すぎます"));
    std::exit(-1);
  }
  auto* p = static_cast<TValue*>(mem_realloc(t->stack, cap * (int64_t)sizeof(TValue)));
  if (!p) out_of_memory();
  t->stack = p;
  t->stack_capacity = (int32_t)cap;
}

// The next stack entry as a temporary of the given type with a cleared payload; the caller
// fills the payload and then calls push_done.
static inline TValue* push_slot(uint16_t type) {
  TValue* v = &current_thread->stack[current_frame->top];
  v->type = type;
  v->scope = SCOPE_LOCAL;
  v->v.bits = 0;
  return v;
}

static inline void push_done() {
  int32_t top = ++current_frame->top;
  if (top >= current_thread->stack_capacity - STACK_MARGIN) stack_grow(current_thread, top);
}

void stack_push_int(int32_t n) {
  push_slot(VT_INT)->v.i = n;
  push_done();
}

void stack_push_float(float f) {
  push_slot(VT_FLOAT)->v.f = f;
  push_done();
}

void stack_push_tstring(TString* s) {
  push_slot(VT_STRING)->v.s = s;
  push_done();
}

// The text is copied, and the new string's single reference belongs to the stack entry.
void stack_push_string(const char* text) {
  stack_push_tstring(string_new(text, (int32_t)std::strlen(text), 16));
}

void stack_pop() {
  if (current_frame->top <= 0) return;  // nothing to pop: entry 0 is never below the frame
  // The slot keeps its old bits after the release. Entries at or above top therefore hold no
  // reference, and a later push overwrites them without releasing.
  int32_t top = --current_frame->top;
  value_release(&current_thread->stack[top]);
}

// Next drawn id: counter values in order, skipping -2 and -1, and after the first wrap also
// the ids of live threads.
static bool id_in_use(int32_t id) {
  for (TScriptThread* t = list_head; t; t = t->next)
    if (t->id == id) return true;
  return false;
}

// Counting goes from -3 straight to 1, which also leaves out 0, the id of the main thread; -1 is
// what thread_create takes as a request to draw.
static void id_advance() {
  id_counter = i32_add(id_counter, 1);
  if (id_counter == -2) {
    id_counter = 1;
    id_wrapped = true;
  }
}

static int32_t id_draw() {
  if (!id_started) {
    id_started = true;
    // A remainder of 3 starts the ids at 196608; a remainder of 0 would give the main thread's id,
    // so it becomes 1.
    id_counter = (int32_t)((uint32_t)(rng_next() % 16386) << 16);
    if (id_counter == 0) id_counter = 1;
  }
  if (id_wrapped) {
    // With fewer than 2^32 - 2 threads alive, a free id is always found.
    while (id_in_use(id_counter)) id_advance();
  }
  int32_t id = id_counter;
  id_advance();
  return id;
}

void thread_ids_reset() {
  id_started = false;
  id_wrapped = false;
  id_counter = 0;
}

void thread_ids_set(int32_t counter, bool wrapped) {
  id_started = true;
  id_counter = counter;
  id_wrapped = wrapped;
}

// Entry 0 is an int 0 below the first frame, so base - 1 reads as an argument count of 0 and
// stack_top has a valid entry even when nothing was pushed. Nothing is released here; values still
// on the stack must be released beforehand.
static void frames_clear(TScriptThread* t) {
  std::memset(t->frames, 0, sizeof(t->frames));
  t->stack[0].type = VT_INT;
  t->stack[0].scope = SCOPE_LOCAL;
  t->stack[0].v.bits = 0;
  t->frames[0].base = 1;
  t->frames[0].top = 1;
}

// An id other than -1 is taken as given, without a check for a live thread that already has it.
TScriptThread* thread_create(int32_t id) {
  if (id == -1) id = id_draw();
  auto* t = static_cast<TScriptThread*>(alloc_or_die(sizeof(TScriptThread)));
  std::memset(t, 0, sizeof(TScriptThread));
  t->id = id;
  t->serial = next_serial++;
  t->var_capacity = VAR_TABLE_INITIAL;
  // This table stays uncleared: var_count is 0, and entries at or above the count are not read.
  t->vars = static_cast<TValue*>(alloc_or_die((int64_t)VAR_TABLE_INITIAL * (int64_t)sizeof(TValue)));
  t->stack_capacity = STACK_INITIAL;
  t->stack = static_cast<TValue*>(alloc_or_die((int64_t)STACK_INITIAL * (int64_t)sizeof(TValue)));
  std::memset(t->stack, 0, (size_t)STACK_INITIAL * sizeof(TValue));
  frames_clear(t);
  // Inserting at the head means that a walk already under way does not meet the new thread.
  t->next = list_head;
  if (list_head) list_head->prev = t;
  else list_tail = t;
  list_head = t;
  list_count++;
  live[t->serial] = t;
  return t;
}

// Variables, id, serial and parent survive, so references to the thread stay valid. The innermost
// frame's top covers the outer frames too, because each frame starts at the top of the one before
// it.
void thread_reset(TScriptThread* thread) {
  int32_t top = thread->frames[thread->depth].top;
  if (top > thread->stack_capacity) top = thread->stack_capacity;
  for (int32_t i = 0; i < top; i++) value_release(&thread->stack[i]);
  text_hooks().font_stack_free(thread);
  shell_hooks().click_areas_free(thread);
  hook_purge_thread(thread);
  thread->depth = 0;
  thread->state = THREAD_RUNNING;
  frames_clear(thread);
  if (thread == current_thread) current_frame = &thread->frames[0];
}

void thread_free(TScriptThread* thread) {
  // Must come first: the stack values and what the hooks hold for the thread are given up while
  // its record and list links are still intact.
  thread_reset(thread);
  for (int32_t i = 0; i < thread->var_count; i++) value_release(&thread->vars[i]);
  if (thread->prev) thread->prev->next = thread->next;
  else list_head = thread->next;
  if (thread->next) thread->next->prev = thread->prev;
  else list_tail = thread->prev;
  list_count--;
  live.erase(thread->serial);
  if (thread == current_thread) {
    current_thread = nullptr;
    current_frame = nullptr;
  }
  mem_free(thread->vars);
  mem_free(thread->stack);
  mem_free(thread);
}

void threads_free_all() {
  while (list_head) thread_free(list_head);
}

// Null is allowed and leaves no thread selected. The result is a plain pointer, so switching back
// to it is valid only while that thread lives.
TScriptThread* thread_switch(TScriptThread* thread) {
  TScriptThread* prev = current_thread;
  current_thread = thread;
  current_frame = thread ? &thread->frames[thread->depth] : nullptr;
  return prev;
}

TScriptThread* thread_first() { return list_head; }
int thread_count() { return list_count; }

TScriptThread* thread_get(ThreadRef ref) {
  if (ref.serial == 0) return nullptr;
  // Only the serial is looked up: the pointer of a freed thread is never followed.
  auto it = live.find(ref.serial);
  return it != live.end() && it->second == ref.ptr ? it->second : nullptr;
}

bool thread_valid(ThreadRef ref) { return thread_get(ref) != nullptr; }

// When several threads share an id, the newest is returned.
TScriptThread* thread_find(int32_t id) {
  for (TScriptThread* t = list_head; t; t = t->next)
    if (t->id == id) return t;
  return nullptr;
}

TScriptThread* thread_parent(TScriptThread* thread) {
  if (!thread->parent_serial) return nullptr;
  return thread_get(ThreadRef{thread->parent, thread->parent_serial});
}

void thread_set_parent(TScriptThread* thread, TScriptThread* parent) {
  thread->parent = parent;
  thread->parent_serial = parent ? parent->serial : 0;
}

// The copy lets a caller free threads during its walk, as long as it confirms each entry with
// thread_get before following it.
const ThreadRef* thread_array() {
  snapshot.clear();
  for (TScriptThread* t = list_head; t; t = t->next) snapshot.push_back(thread_ref(t));
  snapshot.push_back(ThreadRef{nullptr, 0});
  return snapshot.data();
}

// True means that some thread is ending or has just lost its parent. Newer threads come first, so
// a chain ends one level per call: a grandchild is passed while its parent still runs, the parent
// is then marked, and the next call reaches the grandchild. Clearing the parent makes each orphan
// count once.
bool threads_end_orphans() {
  bool work = false;
  for (TScriptThread* t = list_head; t; t = t->next) {
    if (t->state != THREAD_RUNNING) work = true;
    if (t->parent_serial) {
      TScriptThread* p = thread_parent(t);
      if (!p || p->state != THREAD_RUNNING) {
        work = true;
        if (t->state == THREAD_RUNNING) t->state = THREAD_END_REQUESTED;
        thread_set_parent(t, nullptr);
      }
    }
  }
  return work;
}

int threads_sleep_time() {
  if (skip_active()) return 0;
  int32_t now = (int32_t)vm_time_now();
  // Starting at 1 limits the result to 0 or 1: at time 500 a deadline of 520 leaves it at 1, while
  // 495 gives -5 and so 0.
  int32_t least = 1;
  for (TScriptThread* t = list_head; t; t = t->next) {
    int32_t wake = t->frames[t->depth].wake_time;
    if (wake == 0) return 0;
    if (wake == -1) continue;
    int32_t d = i32_sub(wake, now);
    if (d < least) least = d;
  }
  return least < 0 ? 0 : least;
}

// The arguments and their count must already be on the stack, since the new frame begins empty at
// the caller's top. Jump targets and handlers start null and are not inherited. The deepest frame
// index is 255.
void frame_push(TScriptThread* thread) {
  if (thread->depth + 1 >= FRAME_COUNT) {
    // "スタックオーバーフロー : ネストが深すぎます"
    error_box("%s", "\x83\x58\x83\x5e\x83\x62\x83\x4e\x83\x49\x81\x5b\x83\x6f\x81\x5b\x83\x74\x83\x8d"
                     "\x81\x5b\x20\x3a\x20\x83\x6c\x83\x58\x83\x67\x82\xaa\x90\x5b\x82\xb7\x82\xac"
                     "\x82\xdc\x82\xb7");
    std::exit(-1);
  }
  TCallFrame* prev = &thread->frames[thread->depth];
  TCallFrame* f = &thread->frames[++thread->depth];
  std::memset(f, 0, sizeof(*f));
  f->top = prev->top;
  f->base = prev->top;
  f->ip = prev->ip;
  f->line = prev->line;
  if (thread == current_thread) current_frame = f;
}
