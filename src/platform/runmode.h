// The run mode, decided at start-up from what the mounts found: loose development folders give
// development mode, a version-3 archive or nothing distribution mode.
#pragma once

// -2 undecided, 0 development, 1 distribution. run_mode_set takes -2, 0, or 2 for distribution;
// other arguments are ignored.
void run_mode_set(int n);
int run_mode_get();
