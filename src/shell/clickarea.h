// Click areas of script threads.
//
// Minimal stand-in: a thread holds no click areas until click areas exist.
#pragma once

struct TScriptThread;

// Frees a thread's click-area list (thread reset).
void click_areas_free(TScriptThread* thread);
