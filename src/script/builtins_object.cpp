// The built-ins that call or jump into another object or function. They manage the stack
// themselves: a call leaves nothing on the caller's stack until the callee returns, and a jump
// restarts the current thread with the further arguments.
#include <cstring>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "platform/hash.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/hooks.h"
#include "script/object.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

constexpr size_t NAME_COPY_MAX = 259;

// Argument k (1 = the first, on top) as text, or null when it is not a string.
const char* arg_text(int k) {
  const TValue& v = current_thread->stack[current_frame->top - k];
  return v.type == VT_STRING && v.v.s ? v.v.s->text() : nullptr;
}

uint32_t arg_key(int k) {
  const TValue& v = current_thread->stack[current_frame->top - k];
  if (v.type == VT_INT) return uint32_t(v.v.i);
  if (const char* s = arg_text(k)) return crc32_string(s);
  return 0;
}

std::string copy_name(const char* text) {
  if (!text) return std::string();
  size_t len = std::strlen(text);
  return std::string(text, cp932_cut(text, len, NAME_COPY_MAX));
}

// Too few arguments for the name (and key): reported; the call gives int 0.
int too_few(const char* builtin, int argc, bool discard) {
  vm_builtin_error(builtin, "引数が不足しています");
  for (int i = 0; i < argc; i++) stack_pop();
  if (!discard) stack_push_int(0);
  return 0;
}

// call_object, load_library, call_object_func, call_object_func_by_name.
int call_into(const char* builtin, int argc, bool discard, bool func_form, bool by_name) {
  int taken = func_form ? 2 : 1;
  if (argc < taken) return too_few(builtin, argc, discard);
  std::string name = copy_name(arg_text(1));
  uint32_t key = 0;
  if (func_form) {
    const char* s = by_name ? arg_text(2) : nullptr;
    key = by_name ? crc32_string(s ? s : "") : arg_key(2);
  }
  for (int i = 0; i < taken; i++) stack_pop();

  int rest = argc - taken;
  TScriptThread* t = current_thread;
  TCallFrame* caller = current_frame;
  caller->discard = discard ? 1 : 0;
  stack_push_int(rest);
  frame_push(t);
  t->frames[t->depth - 1].top -= rest + 1;

  // In development a stale object is compiled again before it is read.
  shell_hooks().load_object(name.c_str());
  TScriptObject* obj = object_read(name.c_str());
  if (func_form) {
    // The loaded object's table is searched first: ip lies in its code.
    current_frame->ip = obj->code;
    current_frame->ip = func_find(key);
  } else if (obj->entry < 0) {
    object_no_entry_error(obj->name);
    current_frame->ip = nullptr;   // the call returns at once
  } else {
    current_frame->ip = obj->code + obj->entry;
  }
  return 0;
}

int bi_call_object(int argc, bool discard) {
  return call_into("call_object", argc, discard, false, false);
}
int bi_load_library(int argc, bool discard) {
  return call_into("load_library", argc, discard, false, false);
}
int bi_call_object_func(int argc, bool discard) {
  return call_into("call_object_func", argc, discard, true, false);
}
int bi_call_object_func_by_name(int argc, bool discard) {
  return call_into("call_object_func_by_name", argc, discard, true, true);
}

// jump_object and goto_func: the thread restarts; the caller's frames are lost.
int jump_into(const char* builtin, int argc, bool discard, bool to_object) {
  if (argc < 1) return too_few(builtin, argc, discard);
  std::string name = to_object ? copy_name(arg_text(1)) : std::string();
  uint32_t key = to_object ? 0 : arg_key(1);
  stack_pop();

  // The further arguments move off the stack with their references.
  int rest = argc - 1;
  std::vector<TValue> saved(static_cast<size_t>(rest));
  TValue* s = current_thread->stack;
  int32_t top = current_frame->top;
  for (int i = 0; i < rest; i++) saved[size_t(i)] = s[top - rest + i];
  current_frame->top = top - rest;

  if (to_object) {
    shell_hooks().load_object(name.c_str());
    object_enter(name.c_str());
  } else {
    thread_reset(current_thread);
    current_frame->ip = func_find(key);
  }
  TCallFrame* f0 = &current_thread->frames[0];
  for (const TValue& v : saved) stack_push_value(&v);
  stack_push_int(rest);
  f0->base = f0->top;
  vm_state_set(VM_YIELD);
  return 0;
}

int bi_jump_object(int argc, bool discard) { return jump_into("jump_object", argc, discard, true); }
int bi_goto_func(int argc, bool discard) { return jump_into("goto_func", argc, discard, false); }

}  // namespace

std::span<const BuiltinStackBinding> object_builtins() {
  static const BuiltinStackBinding table[] = {
      {"call_object", bi_call_object},
      {"load_library", bi_load_library},
      {"call_object_func", bi_call_object_func},
      {"call_object_func_by_name", bi_call_object_func_by_name},
      {"jump_object", bi_jump_object},
      {"goto_func", bi_goto_func},
  };
  return table;
}
