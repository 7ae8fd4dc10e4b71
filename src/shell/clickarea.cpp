// Click areas (stand-in until click areas are built; see clickarea.h).
#include "shell/clickarea.h"

#include "script/thread.h"

void click_areas_free(TScriptThread* thread) { thread->click_areas = nullptr; }
