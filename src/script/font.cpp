// The text layer's per-thread state. Until text output exists, a thread holds no font states.
#include "script/thread.h"

void font_stack_free(TScriptThread* thread) { thread->font_stack = nullptr; }
