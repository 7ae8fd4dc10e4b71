// Font states (stand-in until text output is built; see font.h).
#include "text/font.h"

#include "script/thread.h"

void font_stack_free(TScriptThread* thread) { thread->font_stack = nullptr; }
