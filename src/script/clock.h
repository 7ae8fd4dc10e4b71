// The script clock: milliseconds, 32-bit, wrapping with the system clock.
#pragma once
#include <cstdint>

// The clock value of the current interpreter pass.
extern uint32_t vm_time;
// While set, passes run back to back and the clock stands still.
extern bool vm_catchup;
// The script clock at this instant.
uint32_t vm_time_now();
