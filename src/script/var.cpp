// Variable tables and lookups.
#include "script/var.h"

#include <cstdlib>
#include <cstring>

#include "platform/mem.h"
#include "script/thread.h"

// Stores variables in flat tables that are searched from the start by name key: two global tables
// indexed by scope, and one in each thread record. Locals have no table and are addressed by slot
// on the current thread's stack. For tables, the 16-bit operand behind `cache` remembers the last
// index found, which is tried before the search and rewritten after it. var_assign uses the same
// lookups as var_find and appends an entry on a miss. Growing a table may move it, so returned
// pointers last only until then.
TVarTable var_tables[2];

[[noreturn]] static void out_of_memory() { std::exit(-1); }

static void table_alloc(TValue*& vars, int32_t& capacity, int32_t want) {
  auto* p = static_cast<TValue*>(mem_realloc(vars, (int64_t)want * (int64_t)sizeof(TValue)));
  if (!p) out_of_memory();
  vars = p;
  capacity = want;
}

TVarTable* var_table(int scope) {
  if (scope != SCOPE_PERSISTENT && scope != SCOPE_SAVED) return nullptr;
  TVarTable* t = &var_tables[scope];
  // Allocated on first use, so callers can index `vars` without a null check.
  if (!t->vars) table_alloc(t->vars, t->capacity, VAR_TABLE_INITIAL);
  return t;
}

// Grows to exactly count + extra and never shrinks; pointers into the table may become invalid.
void var_table_reserve(TVarTable* table, int32_t extra) {
  int64_t want = (int64_t)table->count + extra;
  if (want > table->capacity && want < INT32_MAX / (int32_t)sizeof(TValue))
    table_alloc(table->vars, table->capacity, (int32_t)want);
}

// The memory is kept for reuse. Indexes cached earlier then fail the count or key check.
void var_table_clear(TVarTable* table) {
  for (int32_t i = 0; i < table->count; i++) value_release(&table->vars[i]);
  table->count = 0;
}

static inline uint16_t cache_read(const void* cache) {
  uint16_t v;
  // memcpy reads the operand at any alignment.
  std::memcpy(&v, cache, 2);
  return v;
}
static inline void cache_write(void* cache, uint16_t v) { std::memcpy(cache, &v, 2); }

static TValue* search(TValue* vars, int32_t count, uint32_t key, int32_t* found) {
  for (int32_t i = 0; i < count; i++) {
    if (vars[i].key == key) {
      *found = i;
      return &vars[i];
    }
  }
  return nullptr;
}

static TValue* local_slot(void* cache) {
  if (!cache || !current_frame) return nullptr;
  // The slot is signed because arguments lie below the base: with base 10, an operand of 0xFFFE is
  // slot -2 and reads entry 8.
  int32_t slot = (int16_t)cache_read(cache);
  int32_t index = current_frame->base + slot;
  // Only entries of the live stack hold values; anything else is damaged code.
  if (index < 0 || index >= current_frame->top) return nullptr;
  return &current_thread->stack[index];
}

static TValue* find_in_global(TVarTable* t, uint32_t key, void* cache) {
  if (cache) {
    uint16_t c = cache_read(cache);
    // The count check comes first so that a stale index does not read beyond the entries in use.
    if (c < t->count && t->vars[c].key == key) return &t->vars[c];
  }
  int32_t found;
  TValue* v = search(t->vars, t->count, key, &found);
  // Only the low 16 bits are kept. Index 65540 is stored as 4, whose key differs, so the next
  // lookup searches again.
  if (v && cache) cache_write(cache, (uint16_t)found);
  return v;
}

// Thread variables use the slot operand the same way: the cached index is checked against the
// key of whichever thread runs the code, so a foreign or stale index only costs the search.
static TValue* find_in_thread(TScriptThread* th, uint32_t key, void* cache) {
  if (cache) {
    uint16_t c = cache_read(cache);
    if (c < th->var_count && th->vars[c].key == key) return &th->vars[c];
  }
  int32_t found;
  TValue* v = search(th->vars, th->var_count, key, &found);
  if (v && cache) cache_write(cache, (uint16_t)found);
  return v;
}

// For locals the operand is the slot itself, not a hint, so a null cache finds nothing.
TValue* var_find(const TValue* value, void* cache) {
  switch (value->scope) {
    case SCOPE_PERSISTENT:
    case SCOPE_SAVED:
      return find_in_global(var_table(value->scope), value->key, cache);
    case SCOPE_THREAD:
      return current_thread ? find_in_thread(current_thread, value->key, cache) : nullptr;
    case SCOPE_LOCAL:
      return local_slot(cache);
    default:
      return nullptr;
  }
}

// Appends an int entry (so that the following release does nothing) and grows the table once
// the count comes within the margin of the capacity.
static TValue* append(TValue*& vars, int32_t& count, int32_t& capacity) {
  // The entry is written before the room is checked, which relies on the margin left by the
  // previous growth. The key is not set here; var_assign copies it in with the value.
  TValue* v = &vars[count++];
  v->type = VT_INT;
  v->v.bits = 0;
  if (count >= capacity - VAR_TABLE_MARGIN) {
    // The index is taken before the table can move, and the pointer is rebuilt from it.
    int32_t index = (int32_t)(v - vars);
    table_alloc(vars, capacity, capacity + VAR_TABLE_GROW);
    v = &vars[index];
  }
  return v;
}

// The entry takes over the reference held by `value`; none is added, so the caller must not
// release it after a success. A null result means nothing was stored and the reference is still
// the caller's.
TValue* var_assign(const TValue* value, void* cache) {
  TValue* entry = nullptr;
  switch (value->scope) {
    case SCOPE_PERSISTENT:
    case SCOPE_SAVED: {
      TVarTable* t = var_table(value->scope);
      entry = find_in_global(t, value->key, cache);
      if (!entry) {
        int32_t index = t->count;
        entry = append(t->vars, t->count, t->capacity);
        if (cache) cache_write(cache, (uint16_t)index);
      }
      break;
    }
    case SCOPE_THREAD: {
      TScriptThread* th = current_thread;
      if (!th) return nullptr;
      entry = find_in_thread(th, value->key, cache);
      if (!entry) {
        int32_t index = th->var_count;
        entry = append(th->vars, th->var_count, th->var_capacity);
        if (cache) cache_write(cache, (uint16_t)index);
      }
      break;
    }
    case SCOPE_LOCAL:
      entry = local_slot(cache);
      if (!entry) return nullptr;
      break;
    default:
      return nullptr;
  }
  // When a variable is assigned to itself, releasing first could free the string or array that is
  // about to be stored.
  if (entry != value) {
    value_release(entry);
    *entry = *value;
  }
  return entry;
}

TValue* var_find_global(uint32_t key) {
  int32_t found;
  // The persistent table is searched first, so it wins when both hold the key.
  for (int scope = 0; scope < 2; scope++) {
    TVarTable* t = var_table(scope);
    if (TValue* v = search(t->vars, t->count, key, &found)) return v;
  }
  return nullptr;
}

// Globals hide a thread variable with the same key, and locals are not searched.
TValue* var_find_any(uint32_t key) {
  if (TValue* v = var_find_global(key)) return v;
  if (!current_thread) return nullptr;
  int32_t found;
  return search(current_thread->vars, current_thread->var_count, key, &found);
}
