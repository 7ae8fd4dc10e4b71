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
#include <span>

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

// One entry of a module's binding table: a built-in of the key table by its name as scripts
// write it, and its implementation.
struct BuiltinBinding {
  const char* name;
  BuiltinFn fn;
};
struct BuiltinStackBinding {
  const char* name;
  BuiltinStackFn fn;
};

// Binds a module's table at start-up. A name that is not in the key table, or a handler of the
// other kind (plain and wait built-ins take BuiltinFn, stack-managing ones BuiltinStackFn), is a
// programming error: the program stops with a message naming it.
void builtins_bind(std::span<const BuiltinBinding> table);
void builtins_bind(std::span<const BuiltinStackBinding> table);

// The single binding behind builtins_bind: false when the name is not in the table or the kind
// does not match. A null handler unbinds (tests).
bool builtin_bind(const char* name, BuiltinFn fn);
bool builtin_bind_stack(const char* name, BuiltinStackFn fn);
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
