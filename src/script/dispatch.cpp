// Built-in dispatcher.
#include "script/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cp932.h"
#include "script/error.h"
#include "script/thread.h"

namespace {

struct Slot {
  BuiltinStackFn stack_fn;
  bool reported;  // "not available" was reported once
};

Slot slots[kBuiltinCount];

// The dispatcher's own key index: key, table index and plain handler side by side, so that a
// call costs one probe. Open addressing, load 1/2.
struct HotSlot {
  uint32_t key;
  int32_t idx;  // -1: empty
  BuiltinFn fn;
};
constexpr unsigned kHotBits = 10;
constexpr uint32_t kHotMask = (1u << kHotBits) - 1;
HotSlot hot[1u << kHotBits];

inline uint32_t hot_slot_of(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kHotBits); }

inline HotSlot* hot_find(uint32_t key) {
  uint32_t s = hot_slot_of(key);
  for (;;) {
    HotSlot* h = &hot[s];
    if (h->key == key && h->idx >= 0) return h;
    if (h->idx < 0) return nullptr;
    s = (s + 1) & kHotMask;
  }
}

bool build_hot_index() {
  for (HotSlot& h : hot) h = HotSlot{0, -1, nullptr};
  auto table = builtin_table();
  for (size_t i = 0; i < table.size(); i++) {
    uint32_t s = hot_slot_of(table[i].key);
    while (hot[s].idx >= 0) s = (s + 1) & kHotMask;
    hot[s] = HotSlot{table[i].key, (int32_t)i, nullptr};
  }
  return true;
}

// The default result of a built-in that is not available: by the type suffix of its name.
void push_default(const BuiltinInfo& b) {
  size_t n = std::strlen(b.name);
  char last = n ? b.name[n - 1] : 0;
  if (last == '$') stack_push_string("");
  else if (last == '%') stack_push_float(0.0f);
  else stack_push_int(0);
}

// Keep: the topmost value becomes the one result at the mark; discard: nothing remains.
inline void epilogue(int32_t mark, bool discard) {
  TCallFrame* f = current_frame;
  TValue* s = current_thread->stack;
  int32_t top = f->top;
  if (discard) {
    for (int32_t i = top - 1; i >= mark; i--)
      if (value_is_ref(s[i].type)) value_release(&s[i]);
    f->top = mark;
    return;
  }
  if (top <= mark) {
    // Nothing was pushed and there were no arguments: the value below the mark belongs to the
    // caller, so it must not be copied without a reference. The result is int 0.
    stack_push_int(0);
    return;
  }
  for (int32_t i = top - 2; i >= mark; i--)
    if (value_is_ref(s[i].type)) value_release(&s[i]);
  if (top - 1 != mark) s[mark] = s[top - 1];
  f->top = mark + 1;
}

// The index is built before the first binding or call, whichever comes first.
bool hot_index_ready() {
  static const bool built = build_hot_index();
  return built;
}
const bool hot_index_built = hot_index_ready();

[[noreturn]] void bind_failed(const char* name, const char* why) {
  std::fprintf(stderr, "velmar: built-in \"%s\" cannot be bound: %s\n", name, why);
  std::abort();
}

const char* bind_fault(const char* name, bool stack) {
  const BuiltinInfo* b = builtin_by_name(name);
  if (!b) return "no built-in of that name";
  if ((b->kind == BuiltinKind::stack) != stack)
    return stack ? "it is not stack-managing" : "it is stack-managing";
  return nullptr;
}

}  // namespace

bool builtin_bind(const char* name, BuiltinFn fn) {
  hot_index_ready();
  if (bind_fault(name, false)) return false;
  hot_find(builtin_by_name(name)->key)->fn = fn;
  return true;
}

bool builtin_bind_stack(const char* name, BuiltinStackFn fn) {
  if (bind_fault(name, true)) return false;
  slots[builtin_index(builtin_by_name(name)->key)].stack_fn = fn;
  return true;
}

void builtins_bind(std::span<const BuiltinBinding> table) {
  for (const BuiltinBinding& e : table)
    if (const char* why = bind_fault(e.name, false)) bind_failed(e.name, why);
    else builtin_bind(e.name, e.fn);
}

void builtins_bind(std::span<const BuiltinStackBinding> table) {
  for (const BuiltinStackBinding& e : table)
    if (const char* why = bind_fault(e.name, true)) bind_failed(e.name, why);
    else builtin_bind_stack(e.name, e.fn);
}

bool builtin_is_bound(uint32_t key) {
  (void)hot_index_built;
  hot_index_ready();
  HotSlot* h = hot_find(key);
  return h && (h->fn || slots[h->idx].stack_fn);
}

namespace {

// Everything but a bound plain built-in: unknown keys, stack-managing and missing built-ins.
[[gnu::noinline]] int call_slow(HotSlot* h, uint32_t key, int argc, int32_t mark, bool discard) {
  if (!h) {
    vm_error(cp932_text("組み込み関数[%08X]は定義されていません"), key);
    epilogue(mark, discard);
    return 0;
  }
  Slot& slot = slots[h->idx];
  if (slot.stack_fn) return slot.stack_fn(argc, discard);
  const BuiltinInfo& b = builtin_table()[h->idx];
  if (!slot.reported) {
    slot.reported = true;
    vm_builtin_error(b.name, "この組み込み関数はまだ使えません");
  }
  push_default(b);
  epilogue(mark, discard);
  return 0;
}

[[gnu::always_inline]] inline int call(uint32_t key, int argc, bool discard) {
  TCallFrame* f = current_frame;
  // A damaged call cannot take arguments from outside its own frame.
  int32_t room = f->top - f->base;
  if ((uint32_t)argc > (uint32_t)room || room < 0) [[unlikely]] argc = argc < 0 || room < 0 ? 0 : room;
  int32_t mark = f->top - argc;

  HotSlot* h = hot_find(key);
  if (!h || !h->fn) [[unlikely]] return call_slow(h, key, argc, mark, discard);
  if (h->fn(argc)) return 1;
  epilogue(mark, discard);
  return 0;
}

}  // namespace

int builtin_call(uint32_t key, int argc, bool discard) { return call(key, argc, discard); }

int vm_syscall(int discard) {
  TCallFrame* f = current_frame;
  uint32_t key;
  int16_t argc;
  std::memcpy(&key, f->ip, 4);
  std::memcpy(&argc, f->ip + 4, 2);
  f->ip += 6;
  if (call(key, argc, discard != 0)) {
    f->ip -= 8;  // back onto the same call, which runs again in the thread's next turn
    return 1;
  }
  return 0;
}
