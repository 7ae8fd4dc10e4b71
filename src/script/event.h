// Script events: handlers registered by scripts, addressed by the CRC-32 of their names.
#pragma once
#include <cstdint>

struct TScriptThread;

// Removes the event entries registered by a thread (its reset or end).
void hook_purge_thread(TScriptThread* thread);

// Raises an event in every thread that registered a handler for the key. The n arguments are
// the top n values of the current stack (consumed); with push_result an int 0 is pushed after.
void hook_fire(uint32_t key, int n, int push_result);
// While set, handlers are not removed (start-up holds it while "$init@GLOBAL" runs).
void hook_lock_set(int on);
// Marks every registered handler as permanent: it survives later resets.
void hook_keep_all();
