// Script clock.
#include "script/clock.h"
#include "script/readmark.h"

#include "host/clock.h"
#include "script/cursor.h"
#include "script/input.h"
#include "script/skip.h"

#include <cmath>

uint32_t vm_time;
bool vm_catchup;

namespace {

uint32_t clock_offset;     // added to the system clock
uint32_t clock_start;      // system time at which the speed factor took effect; 0 = unscaled
double speed_factor = 1.0;
uint32_t pass_host_time;   // system time when vm_time was last taken

// Scaled elapsed time, wrapping like the 32-bit clock; never an out-of-range conversion.
uint32_t scale(uint32_t elapsed, double f) {
  double d = (double)elapsed * f;
  if (!(std::fabs(d) < 9.2e18)) return 0;  // NaN or beyond a 64-bit integer
  return (uint32_t)(int64_t)d;
}

}  // namespace

uint32_t vm_time_now() {
  uint32_t now = host_time_ms();
  if (clock_start == 0) return now + clock_offset;
  return clock_start + scale(now - clock_start, speed_factor) + clock_offset;
}

void vm_clock_pass_start() {
  if (vm_catchup) {
    // The clock stands still; catch-up lasts at most about half a second of real time.
    if (vm_time_diff(host_time_ms(), pass_host_time) > 500) vm_catchup = false;
    if (vm_catchup) return;
  }
  pass_host_time = host_time_ms();
  vm_time = vm_time_now();
}

void vm_clock_reset() {
  vm_catchup = false;
  speed_factor = 1.0;
  clock_start = 0;
  clock_offset = 0;
  skip_suppress_reset();
  input_enable();
  cursor_show();
  readmark_always_clear();
}

void vm_clock_speed_set(double f) {
  if (f != 1.0) {
    clock_start = host_time_ms();
    if (clock_start == 0) clock_start = 1;
  } else {
    clock_start = 0;
    clock_offset = vm_time - host_time_ms();
  }
  speed_factor = f;
}

double vm_clock_speed_get() { return speed_factor; }

void vm_clock_discount_frame() {
  int32_t elapsed = vm_time_diff(vm_time_now(), vm_time);
  if (elapsed < 0) elapsed = 0;
  if (elapsed > 1000) elapsed = 1000;
  clock_offset -= (uint32_t)elapsed;
}

int32_t vm_wake_time(uint32_t t) {
  if (t == 0 || t == 0xFFFFFFFFu) t = 1;
  return (int32_t)t;
}
