// Script values, strings and arrays.
#include "script/value.h"

#include <cstdlib>
#include <cstring>

#include "platform/mem.h"

// Creates and frees the counted strings and arrays, and applies those counts to a TValue according
// to its type. A new object starts with one reference that belongs to the caller; value_copy adds
// one and value_release drops one. Text and elements lie directly behind their header in the same
// allocation, so one mem_free releases both.
static int64_t live_strings = 0;
static int64_t live_arrays = 0;

int64_t value_live_strings() { return live_strings; }
int64_t value_live_arrays() { return live_arrays; }

// mem_alloc has already shown the out-of-memory box, which announces that processing stops.
[[noreturn]] static void out_of_memory() { std::exit(-1); }

TString* string_new(const char* text, int32_t len, int32_t spare) {
  if (len < 0) len = 0;
  if (spare < 0) spare = 0;
  // "hello" with 16 spare bytes gets a capacity of 22 and a length of 6, both counting the NUL.
  int64_t cap = (int64_t)len + 1 + spare;
  auto* s = static_cast<TString*>(mem_alloc((int64_t)sizeof(TString) + cap));
  if (!s) out_of_memory();
  s->refs = 1;
  s->mark = 0;
  s->length = len + 1;
  s->capacity = (int32_t)cap;
  if (len > 0) std::memcpy(s->text(), text, (size_t)len);
  s->text()[len] = 0;
  live_strings++;
  return s;
}

TString* string_new(const char* text) { return string_new(text, (int32_t)std::strlen(text), 0); }

TString* string_empty() { return string_new("", 0, 0); }

void string_unref(TString* s) {
  if (!s) return;
  if (--s->refs <= 0) {
    mem_free(s);
    live_strings--;
  }
}

TArray* array_new(int32_t dim0, int32_t dim1, int32_t dim2) {
  if (dim0 < 1 || dim1 < 1 || dim2 < 1) return nullptr;
  int64_t n = (int64_t)dim0 * dim1;
  // Checking before the third factor keeps the 64-bit product from overflowing.
  if (n > array_max_elems) return nullptr;
  n *= dim2;
  if (n > array_max_elems) return nullptr;
  auto* a = static_cast<TArray*>(mem_alloc((int64_t)sizeof(TArray) + n * (int64_t)sizeof(TArrayElem)));
  if (!a) out_of_memory();
  a->refs = 1;
  a->mark = 0;
  a->dim0 = dim0;
  a->dim1 = dim1;
  a->dim2 = dim2;
  a->count = (int32_t)n;
  std::memset(a->elems(), 0, (size_t)n * sizeof(TArrayElem));
  live_arrays++;
  return a;
}

void array_unref(TArray* a, bool strings) {
  if (!a) return;
  if (--a->refs > 0) return;
  // The flag must match the element type, or numbers would be followed as string pointers.
  if (strings) {
    TArrayElem* e = a->elems();
    for (int32_t i = 0; i < a->count; i++) string_unref(e[i].s);
  }
  mem_free(a);
  live_arrays--;
}

void value_init(TValue* value) {
  switch (value->type) {
    case VT_INT:
    case VT_FLOAT:
      value->v.bits = 0;
      break;
    case VT_STRING:
      value->v.s = string_empty();
      break;
    case VT_INT_ARRAY:
    case VT_FLOAT_ARRAY:
      value->v.a = array_new(1, 1, 1);
      break;
    case VT_STRING_ARRAY:
      value->v.a = array_new(1, 1, 1);
      // array_new leaves the element null, so the empty string is put in here.
      value->v.a->elems()[0].s = string_empty();
      break;
    default:
      // Not a type of the engine: leave an int 0 so that nothing follows it as a reference.
      value->type = VT_INT;
      value->v.bits = 0;
      break;
  }
}

// Type and payload stay as they were, so the value must be overwritten or dropped before anything
// releases it again.
void value_release(TValue* value) {
  switch (value->type) {
    case VT_STRING:
      string_unref(value->v.s);
      break;
    case VT_INT_ARRAY:
    case VT_FLOAT_ARRAY:
      array_unref(value->v.a, false);
      break;
    case VT_STRING_ARRAY:
      array_unref(value->v.a, true);
      break;
    default:
      break;
  }
}

// The old content of dst is overwritten without a release, so it must not own a reference.
void value_copy(TValue* dst, const TValue* src) {
  *dst = *src;
  if (src->type == VT_STRING) string_ref(src->v.s);
  else if (value_is_ref(src->type)) array_ref(src->v.a);
}
