// Script events: handlers registered by scripts, addressed by the CRC-32 of their names. Raising
// an event calls no handler at once: it opens a call frame for the handler on top of whatever
// the handler's thread is doing, so the handler runs the next time that thread executes.
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"

struct TScriptThread;

// One registration, in hook_list (head to tail).
struct THookEntry {
  int32_t owner;      // id of the thread that registered it
  int32_t permanent;  // 1: never removed (everything registered while start-up runs "$init@GLOBAL")
  uint32_t event;     // CRC-32 of the event name
  uint8_t* handler;   // the handler function's code
  THookEntry* prev;
  THookEntry* next;
};

// While set, no entry is ever removed (start-up holds it while "$init@GLOBAL" runs).
void hook_lock_set(int on);
// Marks every entry permanent: it survives every later reset.
void hook_keep_all();
// Engine reset: removes every entry that is not permanent, unless the lock is set.
void hook_purge();
// Thread reset or end: removes the thread's entries that are not permanent, unless the lock is set.
void hook_purge_thread(TScriptThread* thread);

// Raises an event in every thread that registered a handler for the key. The n arguments are
// the top n values of the current stack (consumed); with push_result an int 0 is pushed after.
// Entries whose owner thread is gone are removed on the way (not under the lock, not permanent).
void hook_fire(uint32_t key, int n, int push_result);
// Raises an event in the thread with that id only: every handler for the key, whoever registered
// it, runs there in list order. Nothing is removed; a missing thread runs nothing.
void hook_fire_thread(uint32_t key, int32_t thread_id, int n, int push_result);

// The first entry of hook_list (head), or null; entries follow through `next`.
const THookEntry* hook_first();
// Removes every entry whatever the lock (tests).
void hook_clear_all();

// hook_add, hook_add_first, hook_remove.
std::span<const BuiltinBinding> event_builtins();
// hook_call, hook_call_thread: they manage the stack themselves.
std::span<const BuiltinStackBinding> event_stack_builtins();
