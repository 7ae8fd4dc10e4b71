// The instruction interpreter.
//
// The loop keeps the current frame and its instruction pointer in locals and writes ip back to
// the frame before anything outside the loop can look at it (built-ins, calls, reports). Stack
// entries are reached by index: a push may move the stack, so no pointer into it is used after
// a push.
#include "script/hooks.h"
#include "script/interp.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/intmath.h"
#include "host/signal.h"
#include "platform/wnd.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/object.h"
#include "script/opcode.h"
#include "script/thread.h"
#include "script/var.h"
#include "script/vm.h"

namespace {

// The interpreter's error texts (converted to engine text when reported).
const char* const m_undefined = "コード[%04X]は定義されていません";
const char* const m_bad_operand = "コード[%04X]の引数が不正です";
const char* const m_type =
    "発見した変数のタイプが違うエラー\nスタックに積まれて居ないのに参照したんではないか？";
const char* const m_array_missing = "Array : イニシャライズされていない配列を参照しました";
const char* const m_array_uninit = "配列が初期化されていません。";
const char* const m_args_short = "関数のパラメータが不足しています。";
const char* const m_args_type = "関数のパラメータが(%d個中、%d番目)間違っています。";

inline float rd_f32(const uint8_t* p) {
  uint32_t u = bytes_rd32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Values as operands. A string or array where a number is expected counts as 0: its address
// never becomes a script number.
inline int32_t int_of(const TValue* v) { return value_is_ref(v->type) ? 0 : v->v.i; }
inline float float_of(const TValue* v) {
  if (v->type == VT_INT) return (float)v->v.i;
  if (v->type == VT_FLOAT) return v->v.f;
  return 0.0f;
}
// The float bits of a value as stored (element operands are not converted).
inline float float_bits_of(const TValue* v) { return value_is_ref(v->type) ? 0.0f : v->v.f; }
inline const char* str_of(const TValue* v) {
  return v && v->type == VT_STRING && v->v.s ? v->v.s->text() : "";
}
// Makes a slot numeric before an int or float result is written over it.
inline void make_numeric(TValue* v) {
  if (value_is_ref(v->type)) {
    value_release(v);
    v->type = VT_INT;
    v->v.bits = 0;
  }
}

TString* concat(const char* a, const char* b) {
  int32_t la = (int32_t)std::strlen(a), lb = (int32_t)std::strlen(b);
  TString* s = string_new(a, la, lb);
  std::memcpy(s->text() + la, b, (size_t)lb + 1);
  s->length = la + lb + 1;
  return s;
}

inline bool truth(const TValue* v) {
  switch (v->type) {
    case VT_FLOAT: return v->v.f != 0.0f;
    case VT_STRING: return v->v.s && v->v.s->length > 1;
    case VT_INT: return v->v.i != 0;
    default: return v->v.a != nullptr;
  }
}

// Pushes keep the new value's words complete (the payload's upper half included).
inline void after_push(TScriptThread* t, TCallFrame* f) {
  if (f->top >= t->stack_capacity - STACK_MARGIN) stack_grow(t, f->top);
}
inline void push_int(TScriptThread* t, TCallFrame* f, int32_t n) {
  TValue* v = &t->stack[f->top++];
  v->type = VT_INT;
  v->scope = SCOPE_LOCAL;
  v->v.bits = 0;
  v->v.i = n;
  after_push(t, f);
}
inline void push_float(TScriptThread* t, TCallFrame* f, float x) {
  TValue* v = &t->stack[f->top++];
  v->type = VT_FLOAT;
  v->scope = SCOPE_LOCAL;
  v->v.bits = 0;
  v->v.f = x;
  after_push(t, f);
}
// Pushes a value whose reference (if any) the caller hands over.
inline void push_value(TScriptThread* t, TCallFrame* f, TValue v) {
  v.scope = SCOPE_LOCAL;
  t->stack[f->top++] = v;
  after_push(t, f);
}
inline void push_default(TScriptThread* t, TCallFrame* f, unsigned type) {
  TValue v{};
  v.type = (uint16_t)type;
  value_init(&v);
  push_value(t, f, v);
}
inline void pop(TScriptThread* t, TCallFrame* f) {
  if (f->top <= 0) return;
  value_release(&t->stack[--f->top]);
}

int32_t int_binary(unsigned g, int32_t a, int32_t b) {
  switch (g) {
    case BIN_MUL: return i32_mul(a, b);
    case BIN_DIV: return b == 0 ? i32_mul(a, 10000) : i32_div(a, b);
    case BIN_MOD: return b == 0 ? 0 : i32_mod(a, b);
    case BIN_ADD: return i32_add(a, b);
    case BIN_SUB: return i32_sub(a, b);
    case BIN_SHR: return i32_shr(a, b);
    case BIN_SHL: return i32_shl(a, b);
    case BIN_LE: return a <= b;
    case BIN_LT: return a < b;
    case BIN_GE: return a >= b ? -1 : 0;
    case BIN_GT: return a > b;
    case BIN_EQ: return a == b;
    case BIN_NE: return a != b;
    case BIN_XOR: return a ^ b;
    case BIN_LAND: return a != 0 && b != 0;
    case BIN_LOR: return a != 0 || b != 0;
    case BIN_AND: return a & b;
    case BIN_OR: return a | b;
  }
  return 0;
}

inline float float_div(float a, float b) {
  return b == 0.0f ? (float)((double)a / 0.00001) : (float)((double)a / (double)b);
}

int32_t int_assign_op(unsigned g, int32_t a, int32_t b) {
  switch (g) {
    case ASG_MUL: return i32_mul(a, b);
    case ASG_DIV: return b == 0 ? i32_mul(a, 10000) : i32_div(a, b);
    case ASG_MOD: return b == 0 ? 0 : i32_mod(a, b);
    case ASG_ADD: return i32_add(a, b);
    case ASG_SUB: return i32_sub(a, b);
    case ASG_SHL: return i32_shl(a, b);
    case ASG_SHR: return i32_shr(a, b);
    case ASG_AND: return a & b;
    case ASG_XOR: return a ^ b;
    case ASG_OR: return a | b;
  }
  return b;
}

// Float forms that exist: multiply, divide, add, subtract. `elem` selects the element rule for
// a zero divisor (x 10000.0 instead of / 0.00001).
float float_assign_op(unsigned g, float a, float b, bool elem) {
  switch (g) {
    case ASG_MUL: return (float)((double)a * b);
    case ASG_DIV:
      if (b == 0.0f) return elem ? (float)((double)a * 10000.0) : (float)((double)a / 0.00001);
      return (float)((double)a / b);
    case ASG_ADD: return (float)((double)a + b);
    case ASG_SUB: return (float)((double)a - b);
  }
  return b;
}

inline int32_t step_int(int32_t* p, unsigned inc) {
  switch (inc) {
    case VAR_PRE_INC: return *p = i32_add(*p, 1);
    case VAR_PRE_DEC: return *p = i32_sub(*p, 1);
    case VAR_POST_INC: { int32_t old = *p; *p = i32_add(old, 1); return old; }
    case VAR_POST_DEC: { int32_t old = *p; *p = i32_sub(old, 1); return old; }
  }
  return *p;
}
inline float step_float(float* p, unsigned inc) {
  switch (inc) {
    case VAR_PRE_INC: return *p = *p + 1.0f;
    case VAR_PRE_DEC: return *p = *p - 1.0f;
    case VAR_POST_INC: { float old = *p; *p = old + 1.0f; return old; }
    case VAR_POST_DEC: { float old = *p; *p = old - 1.0f; return old; }
  }
  return *p;
}
inline int32_t unary_int(int32_t x, unsigned unary) {
  switch (unary) {
    case VAR_UNARY_NEG: return i32_neg(x);
    case VAR_UNARY_NOT: return x == 0;
    case VAR_UNARY_BNOT: return ~x;
  }
  return x;
}

// Resolved call targets. The 32-bit cache operand of a call holds an index + 1 into this table;
// an entry counts only for the call site that wrote it, so a stale or foreign index is
// resolved again.
struct CallTarget {
  const uint8_t* site;
  uint8_t* address;
};
std::vector<CallTarget> call_targets;

}  // namespace

void interp_call_cache_clear() { call_targets.clear(); }

namespace {

// The interpreter's view of the current thread. `ip` lives here while the loop runs.
struct Regs {
  TScriptThread* t;
  TCallFrame* f;
  uint8_t* ip;
  void save() { f->ip = ip; }
  // Picks up the current thread and frame after anything that may have changed them; false
  // when there is no current thread any more.
  bool load() {
    t = current_thread;
    f = current_frame;
    if (!t || !f) return false;
    ip = f->ip;
    return true;
  }
};

// The instruction table by code, for the loop's default path.
struct OpTable {
  const OpInfo* info[OP_CODE_LIMIT];
  OpTable() {
    for (unsigned c = 0; c < OP_CODE_LIMIT; c++) info[c] = op_info((uint16_t)c);
  }
};
const OpTable op_table;

// The variable of a reference when it can be had without a search: a local slot inside the
// frame, or a table entry at the cached index that carries the key. Null otherwise.
[[gnu::always_inline]] inline TValue* fast_var(TScriptThread* t, TCallFrame* f, int32_t top, uint16_t flags,
                        uint32_t key, uint16_t slot) {
  switch (var_flags_scope(flags)) {
    case SCOPE_LOCAL: {
      int32_t i = f->base + (int16_t)slot;
      return (uint32_t)i < (uint32_t)top ? &t->stack[i] : nullptr;
    }
    case SCOPE_PERSISTENT:
    case SCOPE_SAVED: {
      TVarTable& tb = var_tables[var_flags_scope(flags)];
      return slot < tb.count && tb.vars[slot].key == key ? &tb.vars[slot] : nullptr;
    }
    case SCOPE_THREAD:
      return slot < t->var_count && t->vars[slot].key == key ? &t->vars[slot] : nullptr;
  }
  return nullptr;
}

// Int assignments whose variable is found without a search and holds an int: done in place.
// False when the general path must run.
[[gnu::always_inline]] inline bool fast_int_assign(TScriptThread* t, TCallFrame* f, int32_t& top, uint8_t*& ip,
                            const OpInfo* info) {
  if (info->type != VT_INT || top < 1) return false;
  TValue* val = &t->stack[top - 1];
  if (val->type != VT_INT) return false;
  uint16_t flags = bytes_rd16(ip);
  uint32_t key = bytes_rd32(ip + 2);
  TValue* var = fast_var(t, f, top, flags, key, bytes_rd16(ip + 6));
  if (!var || var == val || var->type != VT_INT) return false;
  val->key = key;
  val->scope = (uint16_t)var_flags_scope(flags);
  switch (info->group) {
    case ASG_SET: *var = *val; break;
    case ASG_ADD: val->v.i = var->v.i = i32_add(var->v.i, val->v.i); break;
    case ASG_SUB: val->v.i = var->v.i = i32_sub(var->v.i, val->v.i); break;
    default: val->v.i = var->v.i = int_assign_op(info->group, var->v.i, val->v.i); break;
  }
  if (info->discard) top--;
  ip += 8;
  return true;
}

uint8_t* call_target(uint32_t key, uint8_t* cache) {
  uint32_t word = bytes_rd32(cache);
  if (word != 0 && word - 1 < call_targets.size() && call_targets[word - 1].site == cache)
    return call_targets[word - 1].address;
  uint8_t* address = func_find(key);
  if (call_targets.size() < 0xFFFFFFF0u) {
    call_targets.push_back(CallTarget{cache, address});
    bytes_wr32(cache, (uint32_t)call_targets.size());
  }
  return address;
}

// The variable of a reference, created with value_init of `type` when missing; null (after a
// report) when the reference names no possible variable.
TValue* find_or_create(Regs& r, uint16_t code, uint32_t key, unsigned scope, unsigned type,
                       uint8_t* cache, bool report_missing_array) {
  TValue q{};
  q.key = key;
  q.scope = (uint16_t)scope;
  q.type = (uint16_t)type;
  TValue* var = var_find(&q, cache);
  if (var) return var;
  if (report_missing_array) {
    r.save();
    vm_error("%s", cp932_text(m_array_missing));
  }
  value_init(&q);
  var = var_assign(&q, cache);
  if (!var) {
    value_release(&q);
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
  }
  return var;
}

// The array variable of an element instruction: missing ones are reported and created.
TArray* find_array(Regs& r, uint16_t code, uint32_t key, unsigned scope, unsigned elem,
                   uint8_t* cache) {
  TValue* var = find_or_create(r, code, key, scope, elem + 3, cache, true);
  if (!var) return nullptr;
  if (var->type != elem + 3) {
    r.save();
    vm_error("%s", cp932_text(m_type));
    return nullptr;
  }
  return var->v.a;
}

inline int32_t wrap_index(int32_t i, int32_t d) {
  int32_t m = i % d;
  return m < 0 ? m + d : m;
}

// Keeps an array alive while its indices are popped and its element is used: damaged code may
// name as the array a local whose slot is one of the indices, the array's only reference.
struct ArrayHold {
  TArray* a;
  bool strings;
  ArrayHold(TArray* array, bool string_elems) : a(array), strings(string_elems) { array_ref(a); }
  ~ArrayHold() {
    if (a) array_unref(a, strings);
  }
  ArrayHold(const ArrayHold&) = delete;
  ArrayHold& operator=(const ArrayHold&) = delete;
};

// Pops the n indices (the last one on top) and returns the element number, or -1 when the
// array can't be addressed (reported).
int32_t pop_element(Regs& r, TArray* a, int n) {
  if (n < 1) n = 1;
  if (n > 3) n = 3;
  int32_t idx[3] = {0, 0, 0};
  for (int k = n - 1; k >= 0; k--) {
    if (r.f->top <= 0) break;
    idx[3 - n + k] = int_of(&r.t->stack[r.f->top - 1]);
    pop(r.t, r.f);
  }
  if (!a) return -1;
  if (a->dim0 < 1 || a->dim1 < 1 || a->dim2 < 1) {
    r.save();
    vm_error("%s", cp932_text(m_array_uninit));
    return -1;
  }
  int64_t first = n == 3 ? wrap_index(idx[0], a->dim0) : 0;
  int64_t middle = n >= 2 ? wrap_index(idx[1], a->dim1) : 0;
  int64_t last = wrap_index(idx[2], a->dim2);
  int64_t e = (first * a->dim1 + middle) * a->dim2 + last;
  return e < a->count ? (int32_t)e : -1;
}

void op_load(Regs& r, uint16_t code) {
  uint16_t flags = bytes_rd16(r.ip);
  uint32_t key = bytes_rd32(r.ip + 2);
  uint8_t* cache = r.ip + 6;
  r.ip += 8;
  unsigned scope = var_flags_scope(flags), type = var_flags_type(flags);
  TValue* var;
  if (scope == SCOPE_LOCAL) {
    int32_t i = r.f->base + (int16_t)bytes_rd16(cache);
    var = (i >= 0 && i < r.f->top) ? &r.t->stack[i] : nullptr;
    if (!var) {
      r.save();
      vm_error(cp932_text(m_bad_operand), code);
      push_default(r.t, r.f, type);
      return;
    }
  } else {
    var = find_or_create(r, code, key, scope, type, cache, false);
    if (!var) {
      push_default(r.t, r.f, type);
      return;
    }
  }
  unsigned inc = var_flags_inc(flags), unary = var_flags_unary(flags);
  if (type == VT_FLOAT && (var->type == VT_FLOAT || var->type == VT_INT)) {
    float x = var->type == VT_FLOAT ? step_float(&var->v.f, inc) : (float)step_int(&var->v.i, inc);
    push_float(r.t, r.f, unary == VAR_UNARY_NEG ? -x : x);
    return;
  }
  if (var->type != type) {
    r.save();
    vm_error("%s", cp932_text(m_type));
    // An int read of a float goes on as an int read of its 32 bits; a number is never followed
    // as a reference, so other mismatches push the requested type's default.
    if (type == VT_INT && var->type == VT_FLOAT)
      push_int(r.t, r.f, unary_int(step_int(&var->v.i, inc), unary));
    else push_default(r.t, r.f, type);
    return;
  }
  if (type == VT_INT) {
    push_int(r.t, r.f, unary_int(step_int(&var->v.i, inc), unary));
    return;
  }
  TValue v;
  value_copy(&v, var);
  push_value(r.t, r.f, v);
}

void op_load_elem(Regs& r, uint16_t code) {
  uint16_t flags = bytes_rd16(r.ip);
  uint32_t key = bytes_rd32(r.ip + 2);
  uint8_t* cache = r.ip + 6;
  r.ip += 8;
  unsigned elem = var_flags_type(flags);
  if (elem > VT_STRING) {
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
    pop_element(r, nullptr, var_flags_indices(flags));
    push_int(r.t, r.f, 0);
    return;
  }
  TArray* a = find_array(r, code, key, var_flags_scope(flags), elem, cache);
  ArrayHold hold(a, elem == VT_STRING);
  int32_t e = pop_element(r, a, var_flags_indices(flags));
  if (e < 0) {
    push_default(r.t, r.f, elem);
    return;
  }
  TArrayElem* el = &a->elems()[e];
  unsigned inc = var_flags_inc(flags), unary = var_flags_unary(flags);
  if (elem == VT_INT) {
    push_int(r.t, r.f, unary_int(step_int(&el->i, inc), unary));
  } else if (elem == VT_FLOAT) {
    float x = step_float(&el->f, inc);
    push_float(r.t, r.f, unary == VAR_UNARY_NEG ? -x : x);
  } else {
    TValue v{};
    v.type = VT_STRING;
    if (el->s) {
      string_ref(el->s);
      v.v.s = el->s;
    } else {
      v.v.s = string_empty();
    }
    push_value(r.t, r.f, v);
  }
}

void op_binary(Regs& r, uint16_t code, const OpInfo* info) {
  TScriptThread* t = r.t;
  TCallFrame* f = r.f;
  if (f->top < 2) {
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
    return;
  }
  TValue* R = &t->stack[f->top - 1];
  TValue* L = R - 1;
  unsigned g = info->group;
  switch (info->type) {
    case VT_INT: {
      int32_t res = int_binary(g, int_of(L), int_of(R));
      make_numeric(L);
      if (g >= BIN_LE && g <= BIN_NE) L->type = VT_INT;
      L->v.i = res;
      pop(t, f);
      return;
    }
    case VT_FLOAT: {
      float a = float_of(L), b = float_of(R);
      make_numeric(L);
      switch (g) {
        case BIN_MUL: L->v.f = (float)((double)a * b); L->type = VT_FLOAT; break;
        case BIN_DIV: L->v.f = float_div(a, b); L->type = VT_FLOAT; break;
        case BIN_ADD: L->v.f = (float)((double)a + b); L->type = VT_FLOAT; break;
        case BIN_SUB: L->v.f = (float)((double)a - b); L->type = VT_FLOAT; break;
        default: {
          int32_t res = 0;
          switch (g) {
            case BIN_LE: res = a <= b; break;
            case BIN_LT: res = a < b ? -1 : 0; break;
            case BIN_GE: res = a >= b ? -1 : 0; break;
            case BIN_GT: res = a > b; break;
            case BIN_EQ: res = a == b; break;
            case BIN_NE: res = a != b; break;
          }
          L->v.bits = 0;
          L->v.i = res;
          L->type = VT_INT;
        }
      }
      pop(t, f);
      return;
    }
    case VT_STRING: {
      TValue res{};
      if (g == BIN_ADD) {
        res.type = VT_STRING;
        res.v.s = concat(str_of(L), str_of(R));
      } else {
        int c = cp932_casecmp(str_of(L), str_of(R));
        int32_t n = 0;
        switch (g) {
          case BIN_LE: n = c <= 0; break;
          case BIN_LT: n = c < 0; break;
          case BIN_GE: n = c >= 0; break;
          case BIN_GT: n = c > 0; break;
          case BIN_EQ: n = c == 0; break;
          case BIN_NE: n = c != 0; break;
        }
        res.type = VT_INT;
        res.v.i = n;
      }
      pop(t, f);
      pop(t, f);
      push_value(t, f, res);
      return;
    }
    default: {  // array equality: the same array object
      bool same = L->type == R->type && L->v.bits == R->v.bits;
      int32_t n = g == BIN_EQ ? same : !same;
      pop(t, f);
      pop(t, f);
      push_int(t, f, n);
      return;
    }
  }
}

void op_unary(Regs& r, uint16_t code) {
  if (r.f->top < 1) {
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
    return;
  }
  TValue* v = &r.t->stack[r.f->top - 1];
  switch (code) {
    case 0x190: make_numeric(v); v->v.i = v->v.i == 0; break;
    case 0x198: make_numeric(v); v->v.i = ~v->v.i; break;
    case 0x1a0: make_numeric(v); v->v.i = i32_neg(v->v.i); break;
    case 0x1a1: make_numeric(v); v->v.f = -v->v.f; break;
    default: break;  // 0x191, 0x1a8, 0x1a9 do nothing
  }
}

void op_assign(Regs& r, uint16_t code, const OpInfo* info) {
  uint16_t flags = bytes_rd16(r.ip);
  uint32_t key = bytes_rd32(r.ip + 2);
  uint8_t* cache = r.ip + 6;
  r.ip += 8;
  TScriptThread* t = r.t;
  TCallFrame* f = r.f;
  if (f->top < 1) {
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
    return;
  }
  unsigned scope = var_flags_scope(flags);
  int32_t vi = f->top - 1;
  TValue* val = &t->stack[vi];
  val->key = key;
  val->scope = (uint16_t)scope;
  unsigned g = info->group;
  if (g == ASG_SET) {
    if (info->type == VT_INT && val->type == VT_FLOAT) {
      int32_t n = f2i(val->v.f);
      val->v.bits = 0;
      val->v.i = n;
      val->type = VT_INT;
    } else if (info->type == VT_FLOAT && val->type == VT_INT) {
      float x = (float)val->v.i;
      val->v.bits = 0;
      val->v.f = x;
      val->type = VT_FLOAT;
    }
    TValue copy;
    value_copy(&copy, val);
    if (!var_assign(&copy, cache)) {
      value_release(&copy);
      r.save();
      vm_error(cp932_text(m_bad_operand), code);
    }
  } else {
    TValue* var = find_or_create(r, code, key, scope, val->type, cache, false);
    val = &t->stack[vi];
    if (var == val) var = nullptr;  // a slot can't be combined with itself
    if (var) {
      switch (info->type) {
        case VT_INT:
          if (value_is_ref(var->type) || value_is_ref(val->type)) goto mismatch;
          var->v.i = int_assign_op(g, var->v.i, val->v.i);
          val->v.i = var->v.i;
          break;
        case VT_FLOAT: {
          if (value_is_ref(var->type) || value_is_ref(val->type)) goto mismatch;
          float x = float_assign_op(g, float_of(var), float_of(val), false);
          var->v.bits = 0;
          var->v.f = x;
          var->type = VT_FLOAT;
          val->v.bits = 0;
          val->v.f = x;
          val->type = VT_FLOAT;
          break;
        }
        case VT_STRING: {
          if (var->type != VT_STRING) goto mismatch;
          TString* s = concat(str_of(var), str_of(val));
          string_unref(var->v.s);
          var->v.s = s;
          string_ref(s);
          value_release(val);
          val->type = VT_STRING;
          val->v.s = s;
          break;
        }
        default:
          goto mismatch;
      }
    }
    goto done;
  mismatch:
    r.save();
    vm_error("%s", cp932_text(m_type));
  }
done:
  if (info->discard) pop(t, f);
}

void op_elem_assign(Regs& r, uint16_t code, const OpInfo* info) {
  uint16_t flags = bytes_rd16(r.ip);
  uint32_t key = bytes_rd32(r.ip + 2);
  uint8_t* cache = r.ip + 6;
  r.ip += 8;
  unsigned elem = info->type;
  TArray* a = find_array(r, code, key, var_flags_scope(flags), elem, cache);
  ArrayHold hold(a, elem == VT_STRING);
  int32_t e = pop_element(r, a, var_flags_indices(flags));
  TScriptThread* t = r.t;
  TCallFrame* f = r.f;
  if (f->top < 1) {
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
    return;
  }
  TValue* val = &t->stack[f->top - 1];
  if (e >= 0) {
    TArrayElem* el = &a->elems()[e];
    unsigned g = info->group;
    bool bad = false;
    if (elem == VT_STRING) {
      if (val->type != VT_STRING || !val->v.s) {
        bad = true;
      } else if (g == ASG_SET) {
        string_ref(val->v.s);
        string_unref(el->s);
        el->s = val->v.s;
      } else {  // add
        TString* s = concat(el->s ? el->s->text() : "", val->v.s->text());
        string_unref(el->s);
        el->s = s;
        if (!info->discard) {
          string_ref(s);
          string_unref(val->v.s);
          val->v.s = s;
        }
      }
    } else if (value_is_ref(val->type)) {
      bad = true;
    } else if (g == ASG_SET) {
      el->i = val->v.i;  // the bits as they are
    } else if (elem == VT_INT) {
      el->i = int_assign_op(g, el->i, val->v.i);
      if (g == ASG_MUL) val->v.i = el->i;
    } else {
      el->f = float_assign_op(g, el->f, float_bits_of(val), true);
    }
    if (bad) {
      r.save();
      vm_error("%s", cp932_text(m_type));
    }
  }
  if (info->discard) pop(t, f);
}

void op_call(Regs& r, uint16_t code) {
  uint32_t key = bytes_rd32(r.ip);
  uint8_t* cache = r.ip + 4;
  int32_t argc = (int16_t)bytes_rd16(r.ip + 8);
  r.ip += 10;
  if (argc < 0 || argc > r.f->top - 1) {
    r.save();
    vm_error(cp932_text(m_bad_operand), code);
    argc = argc < 0 ? 0 : r.f->top - 1;
  }
  r.save();
  push_int(r.t, r.f, argc);
  r.f->discard = code == OP_CALL_DISCARD;
  TCallFrame* caller = r.f;
  frame_push(r.t);
  caller->top -= argc + 1;
  // func_find looks in the caller's object first: the new frame's ip still lies there.
  uint8_t* target = call_target(key, cache);
  if (current_frame) current_frame->ip = target;
}

// The return instruction (and the return of a frame resumed with ip null).
void do_return(bool from_instruction) {
  for (;;) {
    TScriptThread* t = current_thread;
    TCallFrame* f = current_frame;
    if (f->exit_handler) {
      f->ip = f->exit_handler;
      f->exit_handler = nullptr;
      return;
    }
    if (t->depth == 0) {
      vm_state = VM_THREAD_ENDED;
      switch (t->state) {
        case THREAD_RUNNING: t->state = THREAD_END_REQUESTED; break;
        case THREAD_EXIT_HANDLERS: t->state = THREAD_ENDED; break;
        case THREAD_RESTARTED: t->state = THREAD_DEAD; break;
        case THREAD_END_REQUESTED:
        case THREAD_ENDED:
          if (from_instruction && f->ip) f->ip -= 2;
          break;
        default: break;
      }
      return;
    }
    TCallFrame* caller = &t->frames[t->depth - 1];
    int32_t lo = caller->top, hi = f->top;
    // Damaged code may pop below its window: the caller's values it took are gone, so the
    // caller no longer counts them.
    if (hi < lo) caller->top = lo = hi;
    if (caller->discard) {
      for (int32_t i = lo; i < hi; i++) value_release(&t->stack[i]);
    } else if (hi > lo) {
      for (int32_t i = lo; i < hi - 1; i++) value_release(&t->stack[i]);
      if (hi - 1 != lo) t->stack[lo] = t->stack[hi - 1];
      caller->top = lo + 1;
    } else {
      // The callee left nothing in its window: its result is an int 0.
      TValue* v = &t->stack[lo];
      v->type = VT_INT;
      v->scope = SCOPE_LOCAL;
      v->v.bits = 0;
      caller->top = lo + 1;
      if (caller->top >= t->stack_capacity - STACK_MARGIN) stack_grow(t, caller->top);
    }
    t->depth--;
    current_frame = caller;
    if (caller->ip) return;
    from_instruction = false;
  }
}

void op_args(Regs& r) {
  uint16_t n = bytes_rd16(r.ip);
  const uint8_t* types = r.ip + 2;
  r.ip += 2 + n;
  TScriptThread* t = r.t;
  TCallFrame* f = r.f;
  int32_t ci = f->base - 1;
  int32_t count = (ci >= 0 && ci < f->top && t->stack[ci].type == VT_INT) ? t->stack[ci].v.i : 0;
  if (count < n) {
    r.save();
    vm_error("%s", cp932_text(m_args_short));
    for (int k = n - 1; k >= 0; k--) push_default(t, f, types[k]);
    push_int(t, f, n);
    f->base = f->top;
    return;
  }
  for (int i = 1; i <= n; i++) {
    int32_t idx = f->base - 1 - i;
    if (idx >= 0 && t->stack[idx].type != types[i - 1]) {
      r.save();
      vm_error(cp932_text(m_args_type), (int)n, i);
    }
  }
}

void op_locals(Regs& r) {
  uint16_t n = bytes_rd16(r.ip);
  const uint8_t* types = r.ip + 2;
  r.ip += 2 + n;
  for (int k = 0; k < n; k++) push_default(r.t, r.f, types[k]);
}

// Case tests compare the top value with the selector in the top value's representation.
bool case_holds(Regs& r, uint16_t code) {
  TValue q{};
  q.key = SELECTOR_KEY;
  q.scope = SCOPE_THREAD;
  const TValue* sel = var_find(&q, nullptr);
  const TValue* top = &r.t->stack[r.f->top - 1];
  int c;
  switch (top->type) {
    case VT_INT: {
      int32_t a = top->v.i, b = sel ? int_of(sel) : 0;
      c = a < b ? -1 : a > b;
      break;
    }
    case VT_FLOAT: {
      float a = top->v.f, b = sel ? float_bits_of(sel) : 0.0f;
      if (a != a || b != b) return false;
      c = a < b ? -1 : a > b;
      break;
    }
    case VT_STRING:
      c = cp932_casecmp(str_of(top), str_of(sel));
      break;
    default:
      if (code != OP_CASE_EQ) return false;
      return sel && sel->type == top->type && sel->v.bits == top->v.bits;
  }
  switch (code) {
    case OP_CASE_EQ: return c == 0;
    case OP_CASE_GT: return c > 0;
    case OP_CASE_LT: return c < 0;
    case OP_CASE_LE: return c <= 0;
    case OP_CASE_GE: return c >= 0;
  }
  return false;
}

// Click-jump target: stores it and jumps at once when the input is already pending.
void click_target(Regs& r, uint8_t* target, uint8_t** slot, int32_t* pending) {
  *slot = target;
  if (*pending) {
    r.ip = target;
    *slot = nullptr;
    *pending = 0;
    r.f->wake_time = 0;
    r.f->wait_frame = 0;
  }
}

void to_return_point(Regs& r) {
  r.save();
  TScriptThread* t = r.t;
  for (int d = t->depth; d >= 0; d--) {
    TCallFrame* fr = &t->frames[d];
    if (fr->return_point && (uintptr_t)fr->return_point > (uintptr_t)fr->ip) {
      fr->ip = fr->return_point;
      fr->return_point = nullptr;
      fr->wake_time = 0;
      fr->wait_frame = 0;
      break;
    }
  }
  r.ip = r.f->ip;
}

}  // namespace

// The loop dispatches by a table of label addresses and keeps ip, the thread, the frame and the
// stack base in locals. Slow paths get a Regs view and hand ip back; anything that may change the
// frame or thread writes ip to the frame first and picks everything up again afterwards.
#if defined(__GNUC__) && !defined(__clang__)
// Each handler keeps its own dispatch jump (better branch prediction): no tail merging.
#define INTERP_LOOP_ATTR [[gnu::optimize("no-crossjumping", "no-gcse")]]
#else
#define INTERP_LOOP_ATTR
#endif
INTERP_LOOP_ATTR void interp_turn() {
  TScriptThread* t = current_thread;
  TCallFrame* f = current_frame;
  if (!t || !f) return;
  if (!f->ip) {
    do_return(false);
    if (vm_state) return;
    t = current_thread;
    f = current_frame;
    if (!t || !f) return;
  }
  uint8_t* ip = f->ip;
  TValue* S = t->stack;
  int32_t top = f->top;
  uint16_t code = 0;
  // The code block that holds ip: jumps must land in it and operands must end in it. Code
  // outside every object (native test buffers) is taken as it is.
  const uint8_t* lo = nullptr;
  const uint8_t* hi = nullptr;
  bool have_range = false;

  static void* table[OP_CODE_LIMIT];
  static bool table_ready = false;
  if (!table_ready) {
    for (unsigned c = 0; c < OP_CODE_LIMIT; c++) {
      const OpInfo* info = op_table.info[c];
      if (!info) table[c] = &&l_undefined;
      else if (info->family == OpFamily::Binary) table[c] = &&l_binary;
      else if (info->family == OpFamily::Unary) table[c] = &&l_unary;
      else if (info->family == OpFamily::Assign) table[c] = &&l_assign;
      else if (info->family == OpFamily::ElemAssign) table[c] = &&l_elem_assign;
      else table[c] = &&l_control;
    }
    table[OP_PUSH_INT] = &&l_push_int;
    table[OP_LOAD] = &&l_load;
    table[OP_JUMP] = &&l_jump;
    table[OP_JUMP_TRUE] = &&l_jump_cond;
    table[OP_JUMP_FALSE] = &&l_jump_cond;
    table[OP_POP] = &&l_pop;
    table[OP_CALL] = &&l_call;
    table[OP_CALL_DISCARD] = &&l_call;
    table[OP_RETURN] = &&l_return;
    table[OP_BUILTIN] = &&l_builtin;
    table[OP_BUILTIN_DISCARD] = &&l_builtin;
    table[OP_ASSIGN_BASE + 8 * ASG_SET] = &&l_set_i;
    table[OP_ASSIGN_BASE + OP_DISCARD_DELTA + 8 * ASG_SET] = &&l_setd_i;
    table[OP_ASSIGN_BASE + 8 * ASG_ADD] = &&l_add_set_i;
    table[OP_ASSIGN_BASE + OP_DISCARD_DELTA + 8 * ASG_ADD] = &&l_add_setd_i;
    table[OP_ASSIGN_BASE + 8 * ASG_SUB] = &&l_sub_set_i;
    table[OP_ASSIGN_BASE + OP_DISCARD_DELTA + 8 * ASG_SUB] = &&l_sub_setd_i;
    table[OP_BINARY_BASE + 8 * BIN_ADD + VT_INT] = &&l_add_i;
    table[OP_BINARY_BASE + 8 * BIN_SUB + VT_INT] = &&l_sub_i;
    table[OP_BINARY_BASE + 8 * BIN_LT + VT_INT] = &&l_lt_i;
    table_ready = true;
  }

#define NEXT()                                                   \
  do {                                                           \
    code = bytes_rd16(ip);                                          \
    ip += 2;                                                     \
    goto* table[code < OP_CODE_LIMIT ? code : 0];                \
  } while (0)
  // A slow path that only moves ip and may push (the stack may move).
#define SLOW(call)            \
  do {                        \
    f->top = top;             \
    Regs r{t, f, ip};         \
    call;                     \
    ip = r.ip;                \
    S = t->stack;             \
    top = f->top;             \
  } while (0)
  // After anything that may change the thread, the frame or vm_state.
#define RANGE()                                                                          \
  do {                                                                                   \
    if (!have_range || (uintptr_t)ip < (uintptr_t)lo || (uintptr_t)ip >= (uintptr_t)hi) { \
      have_range = object_code_range(ip, &lo, &hi);                                      \
      /* ip just past an object's end (an instruction ended there): that object's range, \
         so that running off the end is damaged code */                                  \
      if (!have_range) have_range = object_code_range(ip - 1, &lo, &hi);                 \
      if (!have_range) {                                                                 \
        lo = nullptr;                                                                    \
        hi = reinterpret_cast<const uint8_t*>(UINTPTR_MAX);                              \
      }                                                                                  \
    }                                                                                    \
  } while (0)
  // Every loop of a script goes through a taken jump: there the end the session asked for
  // (Ctrl+C, a terminate signal) is looked at, one load of the flag.
#define JUMP_TO(target)                                                                     \
  do {                                                                                      \
    uint8_t* tg_ = (target);                                                                \
    if ((uintptr_t)tg_ < (uintptr_t)lo || (uintptr_t)tg_ >= (uintptr_t)hi) goto l_bad_code; \
    ip = tg_;                                                                               \
    if (host_end_requested()) goto l_end_requested;                                         \
  } while (0)
  // A u16 count n at ip followed by n x `unit` bytes must end inside the code.
#define CHECK_COUNTED(unit)                                                                   \
  do {                                                                                        \
    if ((uintptr_t)ip + 2 + (uintptr_t)(unit) * bytes_rd16(ip) > (uintptr_t)hi) goto l_bad_code; \
  } while (0)
  // Called with f->top up to date.
#define RELOAD()                                  \
  do {                                            \
    t = current_thread;                           \
    f = current_frame;                            \
    if (!t || !f) return;                         \
    ip = f->ip;                                   \
    S = t->stack;                                 \
    top = f->top;                                 \
    if (vm_state) goto out;                       \
    if (ip) RANGE();                              \
    if (!ip) {                                    \
      do_return(false);                           \
      t = current_thread;                         \
      f = current_frame;                          \
      if (!t || !f) return;                       \
      ip = f->ip;                                 \
      S = t->stack;                               \
      top = f->top;                               \
      if (vm_state) goto out;                     \
      RANGE();                                    \
    }                                             \
  } while (0)
#define PUSH_INT(n)                                                        \
  do {                                                                     \
    TValue* pv_ = &S[top];                                                 \
    pv_->type = VT_INT;                                                    \
    pv_->scope = SCOPE_LOCAL;                                              \
    pv_->v.bits = (uint32_t)(n);                                           \
    if (++top >= t->stack_capacity - STACK_MARGIN) {                       \
      f->top = top;                                                        \
      stack_grow(t, top);                                                  \
      S = t->stack;                                                        \
    }                                                                      \
  } while (0)

  RANGE();
  NEXT();

  // Compiled loops test `i < n` with a constant and add constants to variables: the pair
  // (and the jump after a comparison) is carried out here without another dispatch. The
  // effect is that of the instructions one after the other.
l_push_int: {
  int32_t n = bytes_rdi32(ip);
  uint16_t next = bytes_rd16(ip + 4);
  if (next == OP_BINARY_BASE + 8 * BIN_LT + VT_INT && top >= 1 && S[top - 1].type == VT_INT) {
    int32_t r = S[top - 1].v.i < n;
    uint16_t after = bytes_rd16(ip + 6);
    if (after == OP_JUMP_FALSE || after == OP_JUMP_TRUE) {
      int32_t off = bytes_rdi32(ip + 8);
      ip += 12;
      top--;
      if ((r != 0) == (after == OP_JUMP_TRUE)) JUMP_TO(ip + off);
      NEXT();
    }
    S[top - 1].v.i = r;
    ip += 6;
    NEXT();
  }
  PUSH_INT(n);
  ip += 4;
  if (next == OP_ASSIGN_BASE + OP_DISCARD_DELTA + 8 * ASG_ADD) {
    code = next;
    ip += 2;
    goto l_add_setd_i;
  }
  NEXT();
}

l_load: {
  uint16_t flags = bytes_rd16(ip);
  if (flags == SCOPE_LOCAL << 5) {  // a local int as it is
    int32_t i = f->base + (int16_t)bytes_rd16(ip + 6);
    if ((uint32_t)i < (uint32_t)top && S[i].type == VT_INT) {
      int32_t n = S[i].v.i;
      PUSH_INT(n);
      ip += 8;
      // The usual successors, reached without the table.
      code = bytes_rd16(ip);
      if (code == OP_PUSH_INT) {
        ip += 2;
        goto l_push_int;
      }
      if (code == OP_ASSIGN_BASE + OP_DISCARD_DELTA + 8 * ASG_ADD) {
        ip += 2;
        goto l_add_setd_i;
      }
      NEXT();
    }
  }
  if ((flags & ~(7u << 5)) == 0) {  // an int, no increment, no unary operator
    TValue* v = fast_var(t, f, top, flags, bytes_rd32(ip + 2), bytes_rd16(ip + 6));
    if (v && v->type == VT_INT) {
      int32_t n = v->v.i;
      PUSH_INT(n);
      ip += 8;
      NEXT();
    }
  }
  SLOW(op_load(r, code));
  NEXT();
}

l_add_i:
  if (top >= 2 && S[top - 1].type == VT_INT && S[top - 2].type == VT_INT) {
    TValue* R = &S[--top];
    R[-1].v.i = i32_add(R[-1].v.i, R->v.i);
    NEXT();
  }
  goto l_binary;
l_sub_i:
  if (top >= 2 && S[top - 1].type == VT_INT && S[top - 2].type == VT_INT) {
    TValue* R = &S[--top];
    R[-1].v.i = i32_sub(R[-1].v.i, R->v.i);
    NEXT();
  }
  goto l_binary;
l_lt_i:
  if (top >= 2 && S[top - 1].type == VT_INT && S[top - 2].type == VT_INT) {
    TValue* R = &S[--top];
    int32_t r = R[-1].v.i < R->v.i;
    uint16_t next = bytes_rd16(ip);
    if (next == OP_JUMP_FALSE || next == OP_JUMP_TRUE) {
      int32_t off = bytes_rdi32(ip + 2);
      ip += 6;
      top--;
      if ((r != 0) == (next == OP_JUMP_TRUE)) JUMP_TO(ip + off);
      NEXT();
    }
    R[-1].v.i = r;
    NEXT();
  }
  goto l_binary;

l_binary:
  SLOW(op_binary(r, code, op_table.info[code]));
  NEXT();

l_unary:
  SLOW(op_unary(r, code));
  NEXT();

  // The int assignments scripts use most, when the variable is found without a search and
  // holds an int; everything else takes the general path.
#define INT_ASSIGN(label, OP, SET, DISCARD)                                       \
  label : {                                                                     \
    if (top >= 1 && S[top - 1].type == VT_INT) {                                \
      TValue* val = &S[top - 1];                                                \
      uint16_t flags = bytes_rd16(ip);                                             \
      uint32_t key = bytes_rd32(ip + 2);                                           \
      TValue* var = fast_var(t, f, top, flags, key, bytes_rd16(ip + 6));           \
      if (var && var != val && var->type == VT_INT) {                           \
        int32_t a = var->v.i, b = val->v.i;                                     \
        (void)a;                                                                \
        int32_t n = OP;                                                         \
        var->v.bits = (uint32_t)n;                                              \
        uint16_t scope = (uint16_t)var_flags_scope(flags);                      \
        if (SET) {                                                              \
          var->key = key;                                                       \
          var->scope = scope;                                                   \
        }                                                                       \
        if (DISCARD) {                                                          \
          top--;                                                                \
          ip += 8;                                                              \
          if (bytes_rd16(ip) == OP_JUMP) {                                         \
            JUMP_TO(ip + 6 + bytes_rdi32(ip + 2));                                   \
            NEXT();                                                             \
          }                                                                     \
          NEXT();                                                               \
        } else {                                                                \
          val->v.bits = (uint32_t)n;                                            \
          val->key = key;                                                       \
          val->scope = scope;                                                   \
        }                                                                       \
        ip += 8;                                                                \
        NEXT();                                                                 \
      }                                                                         \
    }                                                                           \
    goto l_assign;                                                              \
  }
  INT_ASSIGN(l_set_i, b, true, false)
  INT_ASSIGN(l_setd_i, b, true, true)
  INT_ASSIGN(l_add_set_i, i32_add(a, b), false, false)
  INT_ASSIGN(l_add_setd_i, i32_add(a, b), false, true)
  INT_ASSIGN(l_sub_set_i, i32_sub(a, b), false, false)
  INT_ASSIGN(l_sub_setd_i, i32_sub(a, b), false, true)
#undef INT_ASSIGN

l_assign: {
  const OpInfo* info = op_table.info[code];
  if (!fast_int_assign(t, f, top, ip, info)) SLOW(op_assign(r, code, info));
  NEXT();
}

l_elem_assign:
  SLOW(op_elem_assign(r, code, op_table.info[code]));
  NEXT();

l_jump:
  JUMP_TO(ip + 4 + bytes_rdi32(ip));
  NEXT();

l_jump_cond: {
  int32_t off = bytes_rdi32(ip);
  ip += 4;
  if (top < 1) NEXT();
  TValue* v = &S[top - 1];
  bool truth_v = truth(v);
  top--;
  if (v->type != VT_INT) value_release(v);
  if (truth_v == (code == OP_JUMP_TRUE)) JUMP_TO(ip + off);
  NEXT();
}

l_pop:
  if (top > f->base) {
    value_release(&S[--top]);
    NEXT();
  }
  // Nothing of this frame is left to drop: damaged code. The values below the frame (its
  // count, the caller's) stay where they are, so the next call still finds its arguments.
  f->ip = ip;
  f->top = top;
  vm_error(cp932_text(m_bad_operand), code);
  RELOAD();
  NEXT();

  // Instructions after which the range is looked up again (calls, built-ins, line markers)
  // must have their whole operand inside the code: an ip left past its end would be taken for
  // code outside every object.
#define CHECK_OPERAND(n)                                                  \
  do {                                                                    \
    if ((uintptr_t)ip + (n) > (uintptr_t)hi) goto l_bad_code;             \
  } while (0)
l_call:
  CHECK_OPERAND(10);
  SLOW(op_call(r, code));
  RELOAD();
  if (host_end_requested()) goto l_end_requested;
  NEXT();

  // The session asked the program to end: the pump carries the end message to the main
  // window, whose hook ends the program in order. Without a window to end it, the turn ends
  // here (ip and the stack kept), so that no script loop holds the program.
l_end_requested:
  f->ip = ip;
  f->top = top;
  wnd_pump_messages();
  if (!vm_state) vm_state = VM_YIELD;
  return;

l_return:
  f->ip = ip;
  f->top = top;
  do_return(true);
  RELOAD();
  // A return may go back to an exit handler behind it: a loop without a jump.
  if (host_end_requested()) goto l_end_requested;
  NEXT();

l_builtin:
  CHECK_OPERAND(6);
  f->ip = ip;
  f->top = top;
  if (vm_syscall(code == OP_BUILTIN_DISCARD)) vm_state = VM_YIELD;
  RELOAD();
  NEXT();

l_undefined:
  if ((uintptr_t)(ip - 2) >= (uintptr_t)hi) goto l_bad_code;  // ran past the end of the code
  f->ip = ip;
  f->top = top;
  vm_error(cp932_text(m_undefined), code);
  NEXT();

  // Damaged code (a jump out of the code, an operand past its end, running off the end): the
  // report, then the frame returns as if its ip were null.
l_bad_code:
  f->ip = ip;
  f->top = top;
  vm_error(cp932_text(m_bad_operand), code);
  f->ip = nullptr;
  do_return(false);
  RELOAD();
  if (host_end_requested()) goto l_end_requested;
  NEXT();

l_control:
  f->top = top;
  switch (code) {
    case OP_PUSH_FLOAT: {
      float x = rd_f32(ip);
      ip += 4;
      push_float(t, f, x);
      S = t->stack;
      break;
    }
    case OP_PUSH_STRING: {
      CHECK_COUNTED(1);
      uint16_t n = bytes_rd16(ip);
      const char* text = (const char*)ip + 2;
      ip += 2 + n;
      TValue v{};
      v.type = VT_STRING;
      v.v.s = string_new(text, (int32_t)strnlen(text, n), 0);
      push_value(t, f, v);
      S = t->stack;
      break;
    }
    case OP_LOAD_ELEM:
      SLOW(op_load_elem(r, code));
      break;
    case OP_LOCALS:
      CHECK_COUNTED(1);
      SLOW(op_locals(r));
      break;
    case OP_ARGS:
      CHECK_COUNTED(1);
      SLOW(op_args(r));
      break;
    case OP_SELECT: {
      int32_t off = bytes_rdi32(ip);
      ip += 4;
      if (f->top >= 1) {
        TValue v = S[--f->top];
        v.key = SELECTOR_KEY;
        v.scope = SCOPE_THREAD;
        if (!var_assign(&v, nullptr)) value_release(&v);
      }
      top = f->top;  // a bad jump reports with the stack as it now is
      JUMP_TO(ip + off);
      break;
    }
    case OP_CASE_EQ:
    case OP_CASE_GT:
    case OP_CASE_LT:
    case OP_CASE_LE:
    case OP_CASE_GE: {
      int32_t off = bytes_rdi32(ip);
      ip += 4;
      Regs r{t, f, ip};
      if (f->top < 1 || !case_holds(r, code)) JUMP_TO(ip + off);
      break;
    }
    case OP_LINE: {
      CHECK_OPERAND(2);
      int line = (int16_t)bytes_rd16(ip);
      ip += 2;
      f->line = line;
      f->ip = ip;
      readmark_line(line);
      RELOAD();
      break;
    }
    case OP_JUMP_DECIDE:
    case OP_JUMP_MIDDLE:
    case OP_JUMP_CANCEL: {
      uint8_t* target = ip + 4 + bytes_rdi32(ip);
      ip += 4;
      if ((uintptr_t)target < (uintptr_t)lo || (uintptr_t)target >= (uintptr_t)hi) goto l_bad_code;
      Regs r{t, f, ip};
      if (code == OP_JUMP_DECIDE) click_target(r, target, &f->jump_decide, &t->pending_decide);
      else if (code == OP_JUMP_MIDDLE) click_target(r, target, &f->jump_middle, &t->pending_middle);
      else click_target(r, target, &f->jump_cancel, &t->pending_cancel);
      ip = r.ip;
      break;
    }
    case OP_JUMP_ALL: {
      uint8_t* target = ip + 4 + bytes_rdi32(ip);
      ip += 4;
      if ((uintptr_t)target < (uintptr_t)lo || (uintptr_t)target >= (uintptr_t)hi) goto l_bad_code;
      f->jump_decide = f->jump_middle = f->jump_cancel = target;
      Regs r{t, f, ip};
      if (t->pending_decide) click_target(r, target, &f->jump_decide, &t->pending_decide);
      if (t->pending_middle) click_target(r, target, &f->jump_middle, &t->pending_middle);
      if (t->pending_cancel) click_target(r, target, &f->jump_cancel, &t->pending_cancel);
      ip = r.ip;
      break;
    }
    case OP_JUMP_CLEAR:
      f->jump_decide = f->jump_middle = f->jump_cancel = nullptr;
      break;
    case OP_RETURN_POINT: {
      uint8_t* target = ip + 4 + bytes_rdi32(ip);
      ip += 4;
      if ((uintptr_t)target < (uintptr_t)lo || (uintptr_t)target >= (uintptr_t)hi) goto l_bad_code;
      f->return_point = target;
      break;
    }
    case OP_TO_RETURN_POINT: {
      Regs r{t, f, ip};
      to_return_point(r);
      ip = r.ip;
      break;
    }
    case OP_EXIT_HANDLER: {
      uint8_t* target = ip + 4 + bytes_rdi32(ip);
      ip += 4;
      if ((uintptr_t)target < (uintptr_t)lo || (uintptr_t)target >= (uintptr_t)hi) goto l_bad_code;
      f->exit_handler = target;
      f->wake_time = 0;
      f->wait_frame = 0;
      break;
    }
    case OP_FTOI:
      if (f->top >= 1) {
        TValue* v = &S[f->top - 1];
        if (v->type == VT_FLOAT) {
          int32_t n = f2i(v->v.f);
          v->v.bits = 0;
          v->v.i = n;
          v->type = VT_INT;
        } else {
          make_numeric(v);
        }
      }
      break;
    case OP_ITOF:
      if (f->top >= 1) {
        TValue* v = &S[f->top - 1];
        make_numeric(v);
        if (v->type == VT_INT) {
          float x = (float)v->v.i;
          v->v.bits = 0;
          v->v.f = x;
          v->type = VT_FLOAT;
        }
      }
      break;
    case OP_TEXT:
    case OP_CONTROL:
      CHECK_COUNTED(1);
      f->ip = ip;
      if (code == OP_TEXT) text_hooks().text_instr();
      else text_hooks().record_instr();
      RELOAD();
      break;
    case OP_SHOW:
      f->ip = ip;
      text_hooks().message(2);
      RELOAD();
      break;
    case OP_SWITCH: {
      CHECK_COUNTED(4);
      uint16_t n = bytes_rd16(ip);
      uint8_t* entries = ip + 2;
      ip += 2 + 4u * n;
      int32_t sel = f->top >= 1 ? int_of(&S[f->top - 1]) : 0;
      pop(t, f);
      if (n == 0) break;  // no entries: go on behind the empty table
      int32_t k = (sel < 0 || sel >= n) ? n - 1 : sel;
      uint8_t* end = entries + 4 * (k + 1);
      top = f->top;
      JUMP_TO(end + bytes_rdi32(end - 4));
      break;
    }
    default:
      f->ip = ip;
      vm_error(cp932_text(m_undefined), code);
      break;
  }
  top = f->top;
  NEXT();

out:
  return;
#undef NEXT
#undef SLOW
#undef RELOAD
#undef RANGE
#undef JUMP_TO
#undef CHECK_COUNTED
#undef CHECK_OPERAND
#undef PUSH_INT
}
