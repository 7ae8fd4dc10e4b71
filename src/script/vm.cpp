// The interpreter's pass over all script threads, end handling, and the state around it.
#include "script/vm.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/input.h"
#include "platform/config.h"
#include "platform/msgbox.h"
#include "platform/wnd.h"
#include "script/clock.h"
#include "script/hooks.h"
#include "script/input.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/opcode.h"
#include "script/readmark.h"
#include "script/request.h"
#include "script/sysfile.h"
#include "script/skip.h"
#include "script/thread.h"

// Drives all script threads in repeated passes until a save load or a restart ends the loop. A
// pass gives every thread one turn, settles ended threads, and then, outside catch-up, composes a
// due frame, pumps window messages and runs requests; last it hands the collected presses to the
// threads. Threads can vanish at several of these steps, so they are held as references and looked
// up again before use. The state word vm_state is reset before each turn, and the values for load
// and restart leave the pass at once.
int vm_state = VM_CONTINUE;

static std::string restart_target;
// Set by return_to_title and cleared when vm_run starts. vm_pass looks at it only after the
// request step, so it stays pending through catch-up passes and while the screen is frozen.
static bool exit_flag = false;
static uint32_t frame_counter = 0;
static bool force_frame = false;
// Scratch list that snapshot_threads refills for several users, so a loop that must outlive
// another snapshot needs its own copy.
static std::vector<ThreadRef> pass_threads;

// The full-screen menu band in the mode that follows the cursor in the window: where it last
// moved and when.
static int band_last_x = -1, band_last_y = -1;
static uint32_t band_last_move = 0;

int vm_state_set(int n) { return vm_state = n; }

void vm_restart_target_set(const char* name) { restart_target = name ? name : ""; }
const char* vm_restart_target_get() { return restart_target.c_str(); }
void vm_restart_target_clear() { restart_target.clear(); }

uint32_t vm_frame_counter() { return frame_counter; }
void vm_force_frame() { force_frame = true; }

uint16_t vm_read_u16() {
  uint16_t v = bytes_rd16(current_frame->ip);
  current_frame->ip += 2;
  return v;
}

// The argc values and then their count lie on top of the stack when the new frame is pushed; only
// afterwards is the caller's top lowered below them, so the result lands where the first pushed
// argument was. With top 10 and argc 2, the count makes it 11, and 11 - 3 leaves 8.
void vm_call_func(uint32_t key, int argc) {
  TCallFrame* caller = current_frame;
  if (argc < 0) argc = 0;
  if (argc > caller->top - 1) argc = caller->top - 1;
  caller->discard = 0;
  stack_push_int(argc);
  frame_push(current_thread);
  caller->top -= argc + 1;
  current_frame->ip = func_find(key);
}

// The result is moved by plain copy, so its reference goes along and the old slot must not be
// released. With mark 5 and top 9, slots 7, 6 and 5 are released, slot 8 is copied to 5 and top
// becomes 6.
void vm_unwind(int32_t mark, int32_t top, int discard) {
  TScriptThread* t = current_thread;
  TCallFrame* f = current_frame;
  if (mark < 0) mark = 0;
  if (top > t->stack_capacity) top = t->stack_capacity;
  if (discard) {
    for (int32_t i = top - 1; i >= mark; i--) value_release(&t->stack[i]);
    f->top = mark;
    return;
  }
  if (top <= mark) {
    // Nothing to keep: the result is an int 0.
    f->top = mark;
    stack_push_int(0);
    return;
  }
  for (int32_t i = top - 2; i >= mark; i--) value_release(&t->stack[i]);
  if (top - 1 != mark) t->stack[mark] = t->stack[top - 1];
  f->top = mark + 1;
}

// Threads already ending or running their exit handlers keep their state. The nonzero vm_state
// ends the calling thread's turn, and end_handling does the rest.
void threads_end_all() {
  for (TScriptThread* t = thread_first(); t; t = t->next)
    if (t->state == THREAD_RUNNING) t->state = THREAD_END_REQUESTED;
  vm_state = VM_THREAD_ENDED;
}

void return_to_title() {
  if (!question_box("%s", cp932_text("タイトルに戻ります。よろしいですか？"))) return;
  sound_hooks().movie_stop_all();
  exit_flag = true;
}

void fullscreen_switch(int on) {
  if (cfg_ignore_screen_mode() == 0) {
    graphics_hooks().fullscreen_set(on);
    return;
  }
  int code = on ? 92 : 93;
  if (request_try(code)) request_post(code);
}

void vm_shutdown() {
  static bool done = false;
  if (done) return;
  // Set before the writers run, so a second call returns at once, even one made while they are
  // still working.
  done = true;
  readmark_save();
  system_file_write();
  text_hooks().shutdown();
  sound_hooks().reset();
}

static bool is_main(const TScriptThread* t) { return t->id == 0; }

static void snapshot_threads() {
  pass_threads.clear();
  for (const ThreadRef* r = thread_array(); r->ptr; r++) pass_threads.push_back(*r);
}

// The current thread may have been freed by end handling; the rest of the pass (requests,
// events, inputs) then runs on the main thread, or the newest thread, or none.
static void current_thread_guard() {
  if (current_thread) return;
  TScriptThread* t = thread_find(0);
  thread_switch(t ? t : thread_first());
}

// State 3: restart at the restart point, or free the thread. True when the main thread is gone.
static bool end_or_restart(TScriptThread* t) {
  if (!t->restart_func) {
    // Read before thread_free, as t must not be touched afterwards.
    bool main = is_main(t);
    thread_free(t);
    return main;
  }
  // The new frame 0 starts above whatever the old frames left on the stack, with an int 0 just
  // below it, where vm_call_func would have pushed the argument count. With top 12, slot 12 gets
  // the 0 and base and top become 13.
  int32_t idx = t->frames[t->depth].top;
  TValue* v = &t->stack[idx];
  v->type = VT_INT;
  v->scope = SCOPE_LOCAL;
  v->v.bits = 0;
  if (idx + 1 >= t->stack_capacity - STACK_MARGIN) stack_grow(t, idx + 1);
  std::memset(&t->frames[0], 0, sizeof(TCallFrame));
  t->frames[0].base = t->frames[0].top = idx + 1;
  t->frames[0].ip = t->restart_func;
  t->depth = 0;
  // The restart point works once: unless it is set again, the next end frees the thread.
  t->restart_func = nullptr;
  t->state = THREAD_RESTARTED;
  if (t == current_thread) current_frame = &t->frames[0];
  return false;
}

// Moves each ending thread one step on. A requested end first sends every frame that has an exit
// handler to it and waits in THREAD_EXIT_HANDLERS; without handlers the thread is freed or
// restarted right away. A dead thread is freed without running handlers.
static void end_handling() {
  bool main_gone_or_ending = false;
  snapshot_threads();
  for (const ThreadRef& ref : pass_threads) {
    TScriptThread* t = thread_get(ref);
    if (!t) continue;
    switch (t->state) {
      case THREAD_DEAD:
        if (is_main(t)) main_gone_or_ending = true;
        thread_free(t);
        break;
      case THREAD_END_REQUESTED: {
        if (is_main(t)) main_gone_or_ending = true;
        bool handlers = false;
        for (int d = 0; d <= t->depth; d++) {
          TCallFrame* f = &t->frames[d];
          if (f->exit_handler) {
            f->ip = f->exit_handler;
            f->exit_handler = nullptr;
            // Drops the wait the frame was in, so it cannot delay the handler.
            f->wake_time = 0;
            f->wait_frame = 0;
            handlers = true;
          } else {
            f->ip = nullptr;
          }
        }
        if (handlers) {
          t->state = THREAD_EXIT_HANDLERS;
          break;
        }
        t->state = THREAD_ENDED;
        if (end_or_restart(t)) main_gone_or_ending = true;
        break;
      }
      case THREAD_ENDED:
        if (end_or_restart(t)) main_gone_or_ending = true;
        break;
      default:
        break;
    }
  }
  // The main thread takes the others with it. They are only marked here, after the loop, so their
  // own handlers get their chance in a later call.
  if (main_gone_or_ending)
    for (TScriptThread* t = thread_first(); t; t = t->next)
      if (t->state == THREAD_RUNNING) t->state = THREAD_END_REQUESTED;
}

// While skipping, one frame in this many is composed, and 0 means no thinning. Settings 1, 2 and 3
// give 2, 3 and 4; larger ones stay at 4.
static int aggskip_divisor() {
  int v = cfg_agg_skip();
  if (v < 1) return 0;
  return v >= 4 ? 4 : v + 1;
}

static void fsmenu_band() {
  const GraphicsHooks& g = graphics_hooks();
  if (!g.fullscreen_get()) return;
  int mode = cfg_disable_fs_menu_mouse();
  int x, y;
  if (mode == 0) {
    cursor_screen_pos(&x, &y);
    g.fsmenu_track_mouse(x, y);
  } else if (mode == 2) {
    cursor_client_pos(&x, &y);
    uint32_t now = host_time_ms();
    if (x != band_last_x || y != band_last_y) {
      band_last_x = x;
      band_last_y = y;
      band_last_move = now;
    }
    // The band appears after the cursor has rested on the top row for a second and goes once it is
    // below row 10. Rows 1 to 10 change nothing, which prevents flicker at the edge. The signed
    // difference keeps working when the millisecond counter wraps.
    if (g.fsmenu_shown()) {
      if (y > 10) g.fsmenu_show(false);
    } else if ((int32_t)(now - band_last_move) >= 1000 && y == 0) {
      g.fsmenu_show(true);
    }
  }
}

static inline bool ahead(const uint8_t* target, const uint8_t* ip) {
  return target && (uintptr_t)target > (uintptr_t)ip;
}

// Hands the pass's decide, cancel and middle presses to every thread and fires the click-jump
// targets that lie ahead of their frames.
static void deliver_inputs() {
  snapshot_threads();
  input_snapshot();
  int32_t decide = input_take_press(KEY_DECIDE);
  int32_t cancel = input_take_press(KEY_CANCEL);
  int32_t middle = input_take_press(KEY_MIDDLE);
  for (const ThreadRef& ref : pass_threads) {
    TScriptThread* t = thread_get(ref);
    if (!t) continue;
    if (decide) t->pending_decide = decide;
    if (cancel) t->pending_cancel = cancel;
    if (middle) t->pending_middle = middle;
    bool skipping = false;
    if (!decide) {
      // Active skipping fires the decide jumps like a press, but leaves pending_decide alone, so
      // click areas do not see a click.
      skipping = skip_active();
      if (!cancel && !middle && !skipping) continue;
    }
    for (int d = 0; d <= t->depth; d++) {
      TCallFrame* f = &t->frames[d];
      uint8_t* target = nullptr;
      if ((decide || skipping) && ahead(f->jump_decide, f->ip)) target = f->jump_decide;
      else if (cancel && ahead(f->jump_cancel, f->ip)) target = f->jump_cancel;
      else if (middle && ahead(f->jump_middle, f->ip)) target = f->jump_middle;
      if (!target) continue;
      f->ip = target;
      f->jump_decide = f->jump_cancel = f->jump_middle = nullptr;
      f->wake_time = 0;
      // A jump in the innermost frame uses the press up; otherwise the code after the target would
      // react to it again. Jumps in outer frames leave it pending.
      if (d == t->depth) t->pending_decide = t->pending_cancel = t->pending_middle = 0;
    }
  }
}

int vm_pass() {
  vm_clock_pass_start();

  // Run every thread until it yields, newest first: the main thread runs last.
  static std::vector<ThreadRef> order;
  snapshot_threads();
  if (pass_threads.empty()) return VM_RESTART;
  // A copy, because end_handling and deliver_inputs refill pass_threads.
  order = pass_threads;
  for (const ThreadRef& ref : order) {
    TScriptThread* t = thread_get(ref);
    if (!t) continue;
    thread_switch(t);
    vm_state = VM_CONTINUE;
    interp_turn();
    // Looked up again, as the turn itself may have freed the thread.
    t = thread_get(ref);
    if (t && t->state < 0) {
      if (is_main(t)) vm_state = VM_RESTART;
      thread_free(t);
    }
    if (vm_state == VM_LOAD || vm_state == VM_RESTART) return vm_state;
  }

  if (threads_end_orphans()) end_handling();
  current_thread_guard();

  if (!vm_catchup) {
    const GraphicsHooks& g = graphics_hooks();
    if (g.frame_due(force_frame)) {
      bool compose = true;
      if (skip_to_choice_active()) {
        compose = false;
      } else {
        int div = aggskip_divisor();
        if (div && skip_suppress_count() == 0 && skip_active()) compose = frame_counter % div == 0;
      }
      if (compose) g.frame_update();
      // Counted even when composition was left out, so frame waits keep their pace during
      // skipping.
      frame_counter++;
      force_frame = false;
      fsmenu_band();
      g.frame_timer_restart();
    }
    shell_hooks().joy_poll();
    wnd_pump_messages();
    // Message handlers run script-related code too, so the current thread is checked again before
    // requests use it.
    current_thread_guard();
    if (!g.screen_freeze_get()) {
      request_notify_busy();
      if (request_execute()) {
        vm_state = VM_LOAD;
        return VM_LOAD;
      }
      if (exit_flag) return VM_RESTART;
    }
  }

  deliver_inputs();

  if (vm_catchup) return 0;
  shell_hooks().watch_update();
  host_sleep_ms((uint32_t)threads_sleep_time());
  return 0;
}

int vm_run() {
  exit_flag = false;
  for (;;) {
    int r = vm_pass();
    if (r) return r;
  }
}
