// Engine-control built-ins: timed and input waits, the skip and auto flags, the script clock,
// and the input and cursor switches. Arguments: the first on top, argument k at top - k.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/cp932.h"
#include "host/intmath.h"
#include "host/window.h"
#include "host/winmsg.h"
#include "platform/config.h"
#include "script/clock.h"
#include "script/cursor.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/hooks.h"
#include "script/input.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

constexpr int32_t kTwelveHours = 43200000;

int push0() {
  stack_push_int(0);
  return 0;
}

// The deadline has come, or lies so far ahead that a clock jump must have happened.
bool deadline_over(int32_t wake) {
  int32_t ahead = vm_time_diff((uint32_t)wake, vm_time);
  return ahead <= 0 || ahead > kTwelveHours;
}

// ---- waits

int bi_time_wait(int argc) {
  TCallFrame* f = current_frame;
  if (f->wake_time == 0) {
    int32_t ms = arg_int(argc, 1);
    if (ms >= 0) {
      f->wake_time = vm_wake_time(vm_time + (uint32_t)ms);
      if (ms == 0 && cfg_no_update_on_wait0()) vm_catchup = true;
    } else if (ms == -2) {
      f->wake_time = vm_wake_time(vm_time - 10);
      vm_catchup = true;
    } else {
      f->wake_time = -1;
    }
    return 1;
  }
  bool end = current_thread->state != THREAD_RUNNING ||
             (skip_active() && current_thread->id == 0) ||
             (f->wake_time != -1 && deadline_over(f->wake_time));
  if (!end) return 1;
  f->wake_time = 0;
  vm_catchup = false;
  return push0();
}

int bi_time_wait_until(int argc) {
  TCallFrame* f = current_frame;
  if (f->wake_time == 0) {
    uint32_t base = (uint32_t)arg_int(argc, 1);
    int32_t ms = arg_int(argc, 2);
    if (std::llabs((long long)vm_time_diff(base, vm_time)) >= 10LL * ms) base = vm_time;
    f->wake_time = vm_wake_time(base + (uint32_t)ms);
    return 1;
  }
  if (!deadline_over(f->wake_time)) return 1;
  uint32_t wake = (uint32_t)f->wake_time;
  uint32_t lagged = vm_time - 10;
  f->wake_time = 0;
  stack_push_int((int32_t)(vm_time_diff(wake, lagged) >= 0 ? wake : lagged));
  return 0;
}

// The input bits of a thread: 1 decide, 2 cancel, 4 middle (its pending words), 8 wheel up,
// 16 wheel down, 32 the extra key (presses taken now).
int32_t input_bits(bool take_presses) {
  TScriptThread* t = current_thread;
  int32_t bits = (t->pending_decide ? 1 : 0) | (t->pending_cancel ? 2 : 0) | (t->pending_middle ? 4 : 0);
  if (take_presses) {
    if (input_take_press(KEY_WHEEL_UP)) bits |= 8;
    if (input_take_press(KEY_WHEEL_DOWN)) bits |= 16;
    if (input_take_press(KEY_EXTRA)) bits |= 32;
  }
  return bits;
}

void clear_pending() {
  current_thread->pending_decide = current_thread->pending_cancel = current_thread->pending_middle = 0;
}

int bi_input_wait(int) {
  TCallFrame* f = current_frame;
  bool first = f->wake_time == 0;
  if (first) {
    // Wheel and extra presses from before the wait do not count. They are taken for good;
    // this pass's copy would still show them, so the first look counts only the pending words.
    input_take_press(KEY_WHEEL_UP);
    input_take_press(KEY_WHEEL_DOWN);
    input_take_press(KEY_EXTRA);
  } else if (!deadline_over(f->wake_time)) {
    return 1;
  }
  int32_t bits = input_bits(!first);
  if (bits == 0) {
    f->wake_time = vm_wake_time(vm_time + 1);
    return 1;
  }
  clear_pending();
  f->wake_time = 0;
  stack_push_int(bits);
  return 0;
}

int bi_input_release_wait(int) {
  TCallFrame* f = current_frame;
  if (f->wake_time != 0 && !deadline_over(f->wake_time)) return 1;
  if (input_is_down(KEY_DECIDE) || input_is_down(KEY_CANCEL) || input_is_down(KEY_MIDDLE) ||
      input_is_down(KEY_EXTRA)) {
    f->wake_time = vm_wake_time(vm_time + 1);
    return 1;
  }
  clear_pending();
  f->wake_time = 0;
  return push0();
}

int bi_input_poll(int) {
  stack_push_int(input_bits(true));
  return 0;
}

int bi_frame_wait(int argc) {
  TCallFrame* f = current_frame;
  if (f->wake_time == 0) {
    f->wake_time = vm_wake_time(vm_time + 1);
    f->wait_frame = (int32_t)vm_frame_counter();
    if (arg_int(argc, 1) == 0) vm_force_frame();
    return 1;
  }
  if (!graphics_hooks().screen_freeze_get()) {
    if (!deadline_over(f->wake_time)) return 1;
    if ((int32_t)vm_frame_counter() == f->wait_frame) {
      f->wake_time = vm_wake_time(vm_time + 1);
      return 1;
    }
  }
  f->wake_time = 0;
  f->wait_frame = 0;
  return push0();
}

// ---- skip and auto flags

int bi_skip_off(int) { skip_set_mode(0); return push0(); }
int bi_skip_on(int) { skip_set_mode(1); return push0(); }
int bi_skip_read_on(int) { skip_set_mode(2); return push0(); }
int bi_auto_on(int) { skip_set_mode(3); return push0(); }
int bi_skip_all_on(int) { skip_set_mode(4); return push0(); }

int bi_skip_to_next_choice(int) {
  if (next_choice_available()) {
    input_press_middle();
    skip_set_mode(6);
  }
  return push0();
}

int bi_skip_to_choice_cancel(int) {
  bool was = skip_to_choice_active();
  if (was) skip_set_mode(7);
  stack_push_int(was);
  return 0;
}

int bi_is_skip_to_choice(int) { stack_push_int(skip_to_choice_active()); return 0; }
int bi_is_skipping(int) { stack_push_int(skip_active()); return 0; }
int bi_is_auto_mode(int) { stack_push_int(auto_mode_active()); return 0; }

// While Ctrl is held (Ctrl skipping) the flags read 0.
int bi_skip_flags_get(int) {
  bool ctrl = (host_key_state(VK_CONTROL) & 0x8000) != 0;
  stack_push_int(ctrl ? 0 : skip_all_flag() | skip_read_flag() << 1 | skip_auto_flag() << 2);
  return 0;
}

int bi_skip_flags_set(int argc) {
  int32_t bits = arg_int(argc, 1);
  skip_flags_store(bits & 1, bits & 2, bits & 4);
  return push0();
}

int bi_skip_permit_set(int argc) { skip_permit_set(arg_int(argc, 1) != 0); return push0(); }
int bi_skip_suppress_inc(int) { stack_push_int(skip_suppress_inc() == 0); return 0; }
int bi_skip_suppress_reset(int) { skip_suppress_reset(); return push0(); }

// The choice flags enable the menu's choice entries: the menu follows at once.
int bi_next_choice_enable(int) {
  next_choice_set(true);
  shell_hooks().menu_refresh();
  return push0();
}
int bi_next_choice_disable(int) {
  stack_push_int(next_choice_available());
  next_choice_set(false);
  shell_hooks().menu_refresh();
  return 0;
}
int bi_prev_choice_enable(int) {
  prev_choice_set(true);
  shell_hooks().menu_refresh();
  return push0();
}
int bi_prev_choice_disable(int) {
  stack_push_int(prev_choice_available());
  prev_choice_set(false);
  shell_hooks().menu_refresh();
  return 0;
}

int bi_fast_mode_store(int argc) { fast_mode_ar_set(arg_int(argc, 1)); return push0(); }
int bi_is_line_read(int) { stack_push_int(readmark_is_read()); return 0; }

int bi_readmark_exists(int argc) {
  std::string name;
  stack_push_int(object_name_for(arg_str(argc, 1), name) && readmark_find(name.c_str()) != nullptr);
  return 0;
}

int bi_always_read_set(int argc) { readmark_always_set(arg_str(argc, 1)); return push0(); }

// ---- clock

int bi_clock_speed_set(int argc) { vm_clock_speed_set(arg_float(argc, 1)); return push0(); }
int bi_clock_discount_frame(int) { vm_clock_discount_frame(); return push0(); }

// ---- input and cursor

// The menu greys its entries while input is denied.
int bi_input_allow(int) {
  input_enable();
  shell_hooks().menu_refresh();
  return push0();
}
int bi_input_deny(int) {
  bool was_enabled = !input_is_disabled();
  input_disable();
  shell_hooks().menu_refresh();
  stack_push_int(was_enabled ? -1 : 0);
  return 0;
}
int bi_mouse_pos_set(int argc) { input_mouse_set(arg_int(argc, 1), arg_int(argc, 2)); return push0(); }
int bi_cursor_move(int argc) { input_mouse_warp(arg_int(argc, 1), arg_int(argc, 2)); return push0(); }
int bi_mouse_in_client(int) { stack_push_int(input_mouse_inside()); return 0; }

int bi_cursor_set_visible(int argc) {
  int was = cursor_visible();
  if (arg_int(argc, 1)) cursor_show();
  else cursor_hide();
  stack_push_int(was);
  return 0;
}

int bi_fullscreen(int argc) {
  if (argc > 0) graphics_hooks().fullscreen_set(arg_int(argc, 1) != 0);
  stack_push_int(graphics_hooks().fullscreen_get());
  return 0;
}

// ---- threads

int bi_thread_exists(int argc) { stack_push_int(thread_find(arg_int(argc, 1)) != nullptr); return 0; }

// A new thread at the function of the first argument; the further arguments are copied onto
// its stack as the arguments of its first frame. The new thread first runs in the next pass.
int thread_start(int argc, bool child) {
  TScriptThread* caller = current_thread;
  uint8_t* entry = func_find((uint32_t)arg_int(argc, 1));  // the caller's object first
  TScriptThread* t = thread_create(-1);
  t->frames[0].ip = entry;
  if (child) thread_set_parent(t, caller);
  int32_t mark = current_frame->top - argc;
  thread_switch(t);
  // Deepest (last) argument first, so the first argument after the key ends next to the count.
  for (int32_t i = mark; i < mark + argc - 1; i++) {
    TValue v;
    value_copy(&v, &caller->stack[i]);
    stack_push_value(&v);
  }
  stack_push_int(argc > 0 ? argc - 1 : 0);
  current_frame->base = current_frame->top;
  thread_switch(caller);
  stack_push_int(t->state == THREAD_RUNNING ? t->id : 0);
  return 0;
}

int bi_thread_start(int argc) { return thread_start(argc, false); }
int bi_thread_start_child(int argc) { return thread_start(argc, true); }

int bi_thread_end(int argc) {
  int32_t id = argc > 0 ? arg_int(argc, 1) : current_thread->id;
  if (id == 0) {
    vm_error("%s", cp932_text("thread(0)の終了には$system_end()を使用してください"));
    return push0();
  }
  TScriptThread* t = thread_find(id);
  if (t) {
    if (t == current_thread) vm_state = VM_THREAD_ENDED;
    if (t->state == THREAD_RUNNING) t->state = THREAD_END_REQUESTED;
    else if (t == current_thread) t->state = THREAD_DEAD;  // ends itself while already ending
  }
  return push0();
}

// ---- program flow

// The restart loop loads the named object in place of the start object; in development it is
// recompiled here first when its source is newer.
int bi_script_jump(int argc) {
  const char* name = arg_str(argc, 1);
  vm_restart_target_set(name);
  shell_hooks().load_object(name);
  threads_end_all();
  return push0();
}

int bi_script_restart(int argc) {
  int32_t keep = arg_int(argc, 1);
  // Nonzero: the music and sounds go on over the reset that follows.
  if (keep != 0) sound_hooks().keep_next_reset();
  if (keep >= 0) threads_end_all();
  return push0();
}

int bi_system_end(int) {
  shell_hooks().system_end();
  std::exit(0);
}

int bi_thread_restart_func_set(int argc) {
  current_thread->restart_func = func_find((uint32_t)arg_int(argc, 1));
  return push0();
}

}  // namespace

std::span<const BuiltinBinding> engine_builtins() {
  static const BuiltinBinding table[] = {
      {"time_wait", bi_time_wait}, {"time_wait_until", bi_time_wait_until},
      {"input_wait", bi_input_wait}, {"input_release_wait", bi_input_release_wait},
      {"input_poll", bi_input_poll}, {"skip_off", bi_skip_off},
      {"skip_on", bi_skip_on}, {"skip_read_on", bi_skip_read_on},
      {"auto_on", bi_auto_on}, {"skip_all_on", bi_skip_all_on},
      {"skip_to_next_choice", bi_skip_to_next_choice}, {"skip_to_choice_cancel", bi_skip_to_choice_cancel},
      {"is_skip_to_choice", bi_is_skip_to_choice}, {"is_skipping", bi_is_skipping},
      {"is_auto_mode", bi_is_auto_mode}, {"skip_flags_get", bi_skip_flags_get},
      {"skip_flags_set", bi_skip_flags_set}, {"skip_permit_set", bi_skip_permit_set},
      {"skip_suppress_inc", bi_skip_suppress_inc}, {"skip_suppress_reset", bi_skip_suppress_reset},
      {"next_choice_enable", bi_next_choice_enable}, {"next_choice_disable", bi_next_choice_disable},
      {"prev_choice_enable", bi_prev_choice_enable}, {"prev_choice_disable", bi_prev_choice_disable},
      {"fast_mode_store", bi_fast_mode_store}, {"is_line_read", bi_is_line_read},
      {"readmark_exists", bi_readmark_exists}, {"always_read_set", bi_always_read_set},
      {"clock_speed_set", bi_clock_speed_set}, {"clock_discount_frame", bi_clock_discount_frame},
      {"input_allow", bi_input_allow}, {"input_deny", bi_input_deny},
      {"mouse_pos_set", bi_mouse_pos_set}, {"cursor_move", bi_cursor_move},
      {"mouse_in_client", bi_mouse_in_client}, {"thread_exists", bi_thread_exists},
      {"thread_start", bi_thread_start}, {"thread_start_child", bi_thread_start_child},
      {"thread_restart_func_set", bi_thread_restart_func_set}, {"thread_end", bi_thread_end},
      {"frame_wait", bi_frame_wait}, {"fullscreen", bi_fullscreen},
      {"cursor_set_visible", bi_cursor_set_visible},
      {"script_jump", bi_script_jump}, {"script_restart", bi_script_restart},
      {"system_end", bi_system_end},
  };
  return table;
}
