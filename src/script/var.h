// Script variables: the persistent "#" and saved "@" tables, the current thread's "%" table,
// and locals on the stack. Lookups are linear by key; scopes 0 and 1 keep a cached index in the
// instruction stream.
#pragma once
#include <cstdint>

#include "script/value.h"

constexpr int32_t VAR_TABLE_INITIAL = 1024;
constexpr int32_t VAR_TABLE_GROW = 256;
constexpr int32_t VAR_TABLE_MARGIN = 8;

struct TVarTable {
  TValue* vars;
  int32_t count;
  int32_t capacity;
};

// The tables of scopes 0 and 1; the interpreter's fast path reads them directly, everything
// else goes through var_table.
extern TVarTable var_tables[2];

// The global table of scope 0 or 1 (null for other scopes). Made with room for 1024 on first use.
TVarTable* var_table(int scope);
// Makes sure the table has room for `count` + extra entries (the engine reset: room for 1024
// beyond what was loaded).
void var_table_reserve(TVarTable* table, int32_t extra);
// Releases every entry of the table and empties it.
void var_table_clear(TVarTable* table);

// The variable named by value->key in value->scope, or null. `cache` points at the 16-bit slot
// operand in the code (may be unaligned) or is null: a signed local slot for scope 3, else a
// cached table index that is checked against the key and rewritten after a search.
TValue* var_find(const TValue* value, void* cache);
// Finds or creates the variable and stores all four words of `value` in it, releasing its old
// payload; the caller's reference is handed over. Null for a scope above 3 or a local slot
// outside the frame (the value is then left to the caller).
TValue* var_assign(const TValue* value, void* cache);
// Scope 0, then 1, then the current thread's table.
TValue* var_find_any(uint32_t key);
// Scope 0, then 1.
TValue* var_find_global(uint32_t key);
