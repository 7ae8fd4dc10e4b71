// Millisecond clock of the engine (the timeGetTime of the original system) and sleeps.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary origin, wrapping at 2^32. The origin is chosen so that the
// values 0 and 0xFFFFFFFF, which callers use as "none" and "no deadline", do not occur in the
// first hours of a run.
uint32_t host_time_ms();

// Sleeps 0 (yield) or more milliseconds.
void host_sleep_ms(uint32_t ms);

// Test clock: while enabled, host_time_ms returns the set value, and host_sleep_ms advances it
// instead of sleeping.
void host_clock_use_test(bool on);
void host_clock_set(uint32_t ms);
void host_clock_advance(uint32_t ms);

// A wall-clock time broken down in the local time zone.
struct HostLocalTime {
  int year, month, day, hour, minute, second;  // year in full, month 1..12
};
// The local time of `t` (seconds since 1970).
HostLocalTime host_local_time(int64_t t);
// Seconds since 1970 now.
int64_t host_time_now();
