// Script values: the 16-byte TValue of stack slots and variables, and the reference-counted
// strings and arrays that values share.
#pragma once
#include <cstdint>

enum : uint16_t {
  VT_INT = 0, VT_FLOAT = 1, VT_STRING = 2, VT_INT_ARRAY = 3, VT_FLOAT_ARRAY = 4, VT_STRING_ARRAY = 5,
};
enum : uint16_t {
  SCOPE_PERSISTENT = 0,  // "#": survives resets, kept in the system file
  SCOPE_SAVED = 1,       // "@": emptied by each reset, kept in save files
  SCOPE_THREAD = 2,      // "%": one table per thread
  SCOPE_LOCAL = 3,       // locals and stack temporaries
};

// Reference-counted string. `length` counts the terminating NUL (an empty string has 1).
struct TString {
  int32_t refs;
  int32_t mark;    // scratch word of the save-data packer
  int32_t length;
  int32_t capacity;  // bytes allocated for the text (length plus spare)
  char* text() { return reinterpret_cast<char*>(this + 1); }
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

// One array element: an int, a float, or a string (null allowed) of a string array.
union TArrayElem {
  int32_t i;
  float f;
  TString* s;
};

// Reference-counted array of one to three dimensions; dim0 outermost. A one-dimensional array
// of n has (1, 1, n). Elements are row-major.
struct TArray {
  int32_t refs;
  intptr_t mark;   // scratch word of the save-data packer: a blob offset, or the address of
                   // the snapshot's copy while a snapshot is taken
  int32_t dim0, dim1, dim2;
  int32_t count;  // dim0 x dim1 x dim2
  TArrayElem* elems() { return reinterpret_cast<TArrayElem*>(this + 1); }
  const TArrayElem* elems() const { return reinterpret_cast<const TArrayElem*>(this + 1); }
};

union TPayload {
  int32_t i;
  float f;
  TString* s;
  TArray* a;
  uint64_t bits;
};

struct TValue {
  uint32_t key;    // name key of a variable; meaningless for temporaries
  uint16_t type;   // VT_*
  uint16_t scope;  // SCOPE_*; the save packer reuses it for a blob offset
  TPayload v;
};
static_assert(sizeof(TValue) == 16, "a script value is 16 bytes");

inline bool value_is_ref(uint16_t type) { return type >= VT_STRING && type <= VT_STRING_ARRAY; }

// Fills the payload for the value's type: 0 for numbers, a new empty string, or a new
// 1 x 1 x 1 array holding 0 (a new empty string for string arrays).
void value_init(TValue* value);
// Drops the value's reference to a string or array (and, for the last reference of a string
// array, one reference of each element string).
void value_release(TValue* value);
// Copies all four words and adds a reference for strings and arrays.
void value_copy(TValue* dst, const TValue* src);

// A new string (refs 1) holding `len` bytes of text plus a NUL, with `spare` extra bytes.
TString* string_new(const char* text, int32_t len, int32_t spare = 0);
TString* string_new(const char* text);
TString* string_empty();
inline void string_ref(TString* s) { if (s) s->refs++; }
void string_unref(TString* s);

// A new array (refs 1) with zeroed elements (null strings); null when a dimension is below 1
// or the element count exceeds array_max_elems.
TArray* array_new(int32_t dim0, int32_t dim1, int32_t dim2);
inline void array_ref(TArray* a) { if (a) a->refs++; }
// Drops one reference; at 0 releases the element strings too when `strings` is set.
void array_unref(TArray* a, bool strings);
constexpr int32_t array_max_elems = 1 << 26;

// Live strings and arrays, for leak checks.
int64_t value_live_strings();
int64_t value_live_arrays();
