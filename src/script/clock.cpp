// The script clock, for now the system clock without offset or speed factor.
#include "script/clock.h"

#include "host/clock.h"

uint32_t vm_time = 0;
bool vm_catchup = false;

uint32_t vm_time_now() { return host_time_ms(); }
