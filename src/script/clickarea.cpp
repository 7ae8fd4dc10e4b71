// Click areas of a thread. Until click areas exist, a thread holds none.
#include "script/thread.h"

void click_areas_free(TScriptThread* thread) { thread->click_areas = nullptr; }
