// Debugger link (stand-in until the debugger link is built; see debuglink.h).
#include "script/debuglink.h"

void debugger_connect(const char*) {}
