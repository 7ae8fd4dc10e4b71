// Script events. Until the event table exists, a thread owns no entries to remove.
#include "script/event.h"

void hook_purge_thread(TScriptThread*) {}
