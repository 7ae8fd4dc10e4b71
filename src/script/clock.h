// The script clock: milliseconds that wrap with the system clock, scaled by a speed factor,
// moved by an offset, and standing still during catch-up passes.
#pragma once
#include <cstdint>

// The clock of the current interpreter pass (set at the start of each pass).
extern uint32_t vm_time;

// The script clock at this instant.
uint32_t vm_time_now();

// Start of an interpreter pass: unless catching up, vm_time becomes vm_time_now(). Catch-up
// ends by itself once the system clock has moved more than 500 ms past the standing clock.
void vm_clock_pass_start();

// Catch-up flag: while set, passes run back to back and the clock stands still.
extern bool vm_catchup;

// Engine reset: catch-up off, factor 1.0, no offset, skip suppression 0, input enabled, the
// normal cursor back.
void vm_clock_reset();

// Speed factor f (1.0 = real time). Leaving 1.0 starts a scaled interval at the present system
// time; returning to 1.0 keeps the reached clock value.
void vm_clock_speed_set(double f);
double vm_clock_speed_get();

// Drops the time the current pass has taken so far (0 to 1000 ms) from the clock, so that a
// blocking load or dialog does not make animations jump.
void vm_clock_discount_frame();

// A wake time t of the script clock as stored in a call frame: 0 and -1 mean "runnable" and
// "no deadline" there, so a deadline that lands on either after a wrap is moved to 1.
int32_t vm_wake_time(uint32_t t);

// Signed 32-bit difference a - b of two clock values (correct across the wrap).
inline int32_t vm_time_diff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }
