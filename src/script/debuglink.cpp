// Debugger link (stand-in until the debugger link is built; see debuglink.h).
#include "script/debuglink.h"

void debugger_connect(const char*) {}
intptr_t debug_window() { return 0; }
void debug_line(int) {}
