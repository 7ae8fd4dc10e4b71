// The built-in dispatcher: finds a built-in by its key, calls it on the current thread's stack
// and tidies the stack for the call instruction (0x834 keeps one result, 0x835 none).
//
// Stack protocol: at entry the arguments lie from the mark (top - argc) to top - 1, the first
// argument on top. A plain built-in reads them with stack_top() and pushes exactly one result.
// A wait built-in may instead set the current frame's wake_time, push nothing and return
// nonzero: the thread yields and the same call runs again in its next turn. A stack-managing
// built-in receives the discard choice and leaves the stack as the instruction requires.
#pragma once
#include <cstdint>

#include "host/intmath.h"
#include "script/builtin_table.h"
#include "script/thread.h"

// Argument k of a built-in called with argc arguments (1 = the first, on top). A missing
// argument reads as 0, 0.0 or ""; a number of the other kind is converted; a string or array
// where a number is expected reads as 0, and anything but a string where text is expected as "".
inline int32_t arg_int(int argc, int k) {
  if (k > argc) return 0;
  const TValue& v = current_thread->stack[current_frame->top - k];
  if (v.type == VT_INT) return v.v.i;
  if (v.type == VT_FLOAT) return f2i(v.v.f);
  return 0;
}
inline double arg_float(int argc, int k) {
  if (k > argc) return 0.0;
  const TValue& v = current_thread->stack[current_frame->top - k];
  if (v.type == VT_FLOAT) return v.v.f;
  if (v.type == VT_INT) return v.v.i;
  return 0.0;
}
inline const char* arg_str(int argc, int k) {
  if (k > argc) return "";
  const TValue& v = current_thread->stack[current_frame->top - k];
  return v.type == VT_STRING && v.v.s ? v.v.s->text() : "";
}

// argc = number of arguments given; returns nonzero to wait (nothing pushed), else 0.
using BuiltinFn = int (*)(int argc);
// The same for a stack-managing built-in: nonzero also moves ip back onto the call and yields,
// so one that moves ip itself (a replay that runs the call again) returns 0.
using BuiltinStackFn = int (*)(int argc, bool discard);

// Installs the implementation of a built-in of the table (modules bind their own built-ins at
// start). False when the key is not in the table or the kind does not match.
bool builtin_bind(uint32_t key, BuiltinFn fn);
bool builtin_bind_stack(uint32_t key, BuiltinStackFn fn);
bool builtin_is_bound(uint32_t key);

// Calls the built-in with argc arguments and runs the epilogue for keep (discard false) or
// discard. Returns nonzero when the built-in must wait; the stack is then untouched.
// Unknown keys are reported; built-ins whose module is not built yet are reported once and
// give their default result (0, 0.0 or an empty string by the name's type suffix).
int builtin_call(uint32_t key, int argc, bool discard);

// The call instruction 0x834 (discard 0) / 0x835 (discard 1), with the current frame's ip on
// the operand (u32 key, i16 argc): advances ip past it and calls the built-in. When the
// built-in must wait, ip is moved back by 8 bytes onto the instruction and the result is
// nonzero: the thread yields (vm_state 1).
int vm_syscall(int discard);
