// The shell's system built-ins (stand-in until they are built; see sysbuiltins.h).
#include "shell/sysbuiltins.h"

void capture_screen() {}
int drop_accept_get() { return 0; }
