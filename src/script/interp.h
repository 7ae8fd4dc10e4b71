// The instruction interpreter: runs the current thread's code until its turn ends.
#pragma once
#include <cstdint>

// Executes instructions of the current thread until vm_state becomes nonzero. A frame resumed
// with ip null returns at once, before anything else.
void interp_turn();
// Forgets every resolved call target (an object was reloaded).
void interp_call_cache_clear();

// Provided by the read marks: the line-marker update of the current frame (read marks, the
// always-read list, the debugger's line check), after the frame's line was stored.
void readmark_line(int line);
