// Script events: handlers registered by scripts, addressed by the CRC-32 of their names.
#pragma once

struct TScriptThread;

// Removes the event entries registered by a thread (its reset or end).
void hook_purge_thread(TScriptThread* thread);
