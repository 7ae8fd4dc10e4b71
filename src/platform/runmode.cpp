// The run mode (see runmode.h).
#include "platform/runmode.h"

static int run_mode = -2;

void run_mode_set(int n) {
  if (n == -2) run_mode = -2;
  else if (n == 0) run_mode = 0;
  else if (n == 2) run_mode = 1;
}
int run_mode_get() { return run_mode; }
