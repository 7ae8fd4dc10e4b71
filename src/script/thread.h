// Cooperative script threads: the thread record with its value stack and call frames, the
// thread list, the current thread and frame, and the stack operations of built-ins.
#pragma once
#include <cstdint>

#include "script/value.h"

struct TReadMark;
struct TClickArea;
struct TFontState;

// A frame's cached read-mark record when the object has none (null means: not looked up yet).
inline TReadMark* readmark_none() { return reinterpret_cast<TReadMark*>(~uintptr_t(0)); }

constexpr int FRAME_COUNT = 256;
constexpr int32_t STACK_INITIAL = 1024;
constexpr int32_t STACK_GROW = 256;
constexpr int32_t STACK_MARGIN = 8;  // a built-in may push this many values without a check
constexpr int32_t STACK_LIMIT = 1 << 20;  // values a thread's stack holds at most (16 MiB)

// One call level inside a thread.
struct TCallFrame {
  uint8_t* ip;            // instruction pointer; null: the frame returns at once when resumed
  int32_t base;           // stack index of local slot 0; argc at base - 1, arguments below
  int32_t top;            // stack entries in use while this frame is innermost
  int32_t discard;        // the call made from this frame drops its result
  int32_t line;           // current source line
  uint8_t* jump_decide;   // click-jump targets; null none
  uint8_t* jump_cancel;
  uint8_t* jump_middle;
  uint8_t* return_point;
  uint8_t* exit_handler;  // run when the frame returns or its thread is ended
  uint32_t area_handler[4];  // click-area handler keys: outside-click, cancel, middle, scroll
  TClickArea* area_current;
  TClickArea* area_pressed;
  int32_t area_flag;      // the selection was made by keyboard
  TReadMark* readmark;    // cached read-mark record: null not looked up, readmark_none() none
  int32_t wake_time;      // wait deadline in script ms: 0 runnable, -1 waiting without deadline
  int32_t wait_frame;     // frame counter of the frame wait, or the backlog replay position
};

enum : int32_t {
  THREAD_RUNNING = 0, THREAD_END_REQUESTED = 1, THREAD_EXIT_HANDLERS = 2, THREAD_ENDED = 3,
  THREAD_RESTARTED = 4, THREAD_DEAD = -1,
};

struct TScriptThread {
  int32_t depth;        // index of the innermost frame
  int32_t id;           // 0 is the main thread
  int32_t var_count;
  int32_t var_capacity;
  int32_t stack_capacity;
  uint64_t serial;      // unique per created thread, never reused: tells a new thread at a freed
                        // one's address from the old one
  TScriptThread* parent;    // valid only while parent_serial matches a live thread
  uint64_t parent_serial;   // 0: no parent
  TScriptThread* prev;
  TScriptThread* next;
  TValue* vars;         // "%" variables
  TValue* stack;
  TCallFrame frames[FRAME_COUNT];
  TFontState* font_stack;
  TClickArea* click_areas;
  uint8_t* restart_func;  // one-shot restart point; null none
  int32_t state;          // THREAD_*
  int32_t pending_decide; // press times not yet taken by a click-jump target; 0 none
  int32_t pending_cancel;
  int32_t pending_middle;
  int32_t area_origin_x;
  int32_t area_origin_y;
};

// A thread as held by others: the pointer is only followed after thread_get confirms the serial.
struct ThreadRef {
  TScriptThread* ptr;
  uint64_t serial;
};
inline ThreadRef thread_ref(TScriptThread* t) { return ThreadRef{t, t ? t->serial : 0}; }

extern TScriptThread* current_thread;
extern TCallFrame* current_frame;

// Stack of the current thread.
inline TValue* stack_top() { return &current_thread->stack[current_frame->top - 1]; }
// Makes room so that `top` + STACK_MARGIN entries fit (growth in steps of STACK_GROW). A script
// that piles up more than STACK_LIMIT values is reported as a stack overflow and ends the
// program, as a too deep nesting of calls does.
void stack_grow(TScriptThread* t, int32_t needed);
inline void stack_push_value(const TValue* value) {
  TScriptThread* t = current_thread;
  int32_t top = current_frame->top;
  t->stack[top] = *value;
  current_frame->top = ++top;
  if (top >= t->stack_capacity - STACK_MARGIN) stack_grow(t, top);
}
void stack_push_int(int32_t n);
void stack_push_float(float f);
void stack_push_string(const char* text);
// Pushes an already referenced string (the reference is handed over).
void stack_push_tstring(TString* s);
void stack_pop();

// Threads.
TScriptThread* thread_create(int32_t id);
void thread_reset(TScriptThread* thread);
void thread_free(TScriptThread* thread);
TScriptThread* thread_switch(TScriptThread* thread);
TScriptThread* thread_first();
int thread_count();
// Whether the referenced thread is still alive (same record, same creation).
bool thread_valid(ThreadRef ref);
// The live thread of the reference, or null.
TScriptThread* thread_get(ThreadRef ref);
TScriptThread* thread_find(int32_t id);
// The thread that started this one, or null when it has none or it is gone.
TScriptThread* thread_parent(TScriptThread* thread);
void thread_set_parent(TScriptThread* thread, TScriptThread* parent);
// All threads in list order (newest first), terminated by {null, 0}; kept until the next call.
const ThreadRef* thread_array();
bool threads_end_orphans();
int threads_sleep_time();
void frame_push(TScriptThread* thread);
// Frees every thread (engine reset, tests).
void threads_free_all();

// Test hook: the id counter as if fresh (next draw seeds it), or set to a value.
void thread_ids_reset();
void thread_ids_set(int32_t counter, bool wrapped);
