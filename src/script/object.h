// Compiled script objects: the object file format, the list of loaded objects, loading by
// script name (with the file-stamp check that makes recompiled objects visible), the lookup of
// script functions by key, and entering an object's entry point.
//
// Object file ".vlo", little-endian:
//   0   16      signature "VelmarObjV1.000\0" (plain) or "VelmarObjX1.000\0" (code scrambled)
//   16  4       i32 entry offset into the code, -1 when the object has none
//   20  4       u32 line count of the source (sizes the read marks)
//   24  4       u32 n, number of functions
//   28  8 x n   function table: {u32 key, u32 code offset}
//   28+8n 4     u32 code size
//   32+8n size  code
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/dispatch.h"
#include <string>

struct TReadMark;

inline constexpr char OBJECT_SIGNATURE_PLAIN[16] = "VelmarObjV1.000";
inline constexpr char OBJECT_SIGNATURE_SCRAMBLED[16] = "VelmarObjX1.000";
inline constexpr size_t OBJECT_NAME_MAX = 127;   // characters of `name` without the NUL

struct TObjectFunc {
  uint32_t key;      // CRC-32 of the decorated function name ("$init@GLOBAL")
  uint32_t offset;   // code offset of its first instruction
};

struct TScriptObject {
  char name[128];        // base file name with ".VLO", upper-cased
  uint64_t stamp;        // fs_file_time when loaded; 0 for archived files
  uint32_t name_crc;     // CRC-32 of name
  uint32_t func_count;
  uint32_t code_size;
  int32_t entry;         // entry offset, -1 none
  uint32_t lines;        // source line count
  TReadMark* readmark;   // null when the object has no lines
  TObjectFunc* funcs;
  // Code bytes, writable: the interpreter writes its lookup caches into them. The block holds
  // 32 zero bytes past code_size, but an instruction must still be checked against code_size.
  uint8_t* code;
  TScriptObject* next;   // object_list, newest first
};

// The header of an object image as checked by object_check.
struct ObjectLayout {
  bool scrambled = false;
  int32_t entry = -1;
  uint32_t lines = 0;
  uint32_t func_count = 0;
  uint32_t code_size = 0;
  size_t funcs_offset = 0;   // offset of the function table in the image
  size_t code_offset = 0;    // offset of the code in the image
};

// Checks a whole object image of `size` bytes: signature, counts, sizes and every offset
// (entry and function offsets lie inside the code; the image is not longer than the object,
// trailing bytes are allowed). Returns null when it is sound, else a short reason (ASCII).
const char* object_check(const uint8_t* data, size_t size, ObjectLayout* out);

// The loaded object for a script name: the base name of `text` (folder and extension dropped)
// with ".VLO", upper-cased. Loads it on first use, reloads it in place when its file stamp
// changed. Never returns null: a missing or damaged object is reported with a Retry/Cancel box
// (Retry tries again, Cancel ends the program).
TScriptObject* object_read(const char* text);

// One attempt of object_read without the box: 0 with the object in *out, or -1 when the name
// is too long or the object is missing or damaged (a loaded record of that name is then
// discarded, as object_read does before it asks).
int object_read_once(const char* text, TScriptObject** out);

// object_read, then restarts the current thread at the object's entry point.
TScriptObject* object_enter(const char* text);
// The error of an object (its name as shown) that has no entry function.
void object_no_entry_error(const char* name);

// The code address of the script function with that key: the object holding the current
// frame's instruction pointer first, then every object newest first. A missing key is reported
// (in development mode) until the player cancels, which ends the program.
uint8_t* func_find(uint32_t key);

// The object whose code range holds the address (code .. code + code_size), or null.
TScriptObject* object_by_address(const uint8_t* address);
// The code block that holds the address (an object's code, or code parked by a reload):
// *lo = its first byte, *hi = one past its last instruction byte. False when no block holds it.
bool object_code_range(const uint8_t* address, const uint8_t** lo, const uint8_t** hi);
// The object holding the current frame's instruction pointer, or null.
TScriptObject* object_current();

TScriptObject* object_list_head();
// The object of that upper-cased name, or null (no loading).
TScriptObject* object_find_loaded(const char* name);

// The upper-cased object name ("A01.VLO") for a script text; false when it is longer than
// OBJECT_NAME_MAX characters.
bool object_name_for(const char* text, std::string& name);

// Unloads every object and frees the code kept alive across reloads (program end, tests).
void object_list_clear();

// The cross-object built-ins: call_object, load_library, call_object_func,
// call_object_func_by_name, jump_object, goto_func.
std::span<const BuiltinStackBinding> object_builtins();
