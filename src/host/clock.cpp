// The engine's millisecond clock: CLOCK_MONOTONIC since the first use, plus a fixed origin of
// about four and a half hours, as a machine that has been up a while would report. Values near
// 0 and 0xFFFFFFFF ("none", "no deadline") therefore appear only after some 45 days.
#include "host/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {

constexpr uint32_t kOrigin = 0x01000000;

std::atomic<bool> test_on{false};
std::atomic<uint32_t> test_now{kOrigin};

uint64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Taken at the first call, whichever static initialiser or thread makes it.
uint64_t start_ms() {
  static const uint64_t start = monotonic_ms();
  return start;
}

}  // namespace

uint32_t host_time_ms() {
  if (test_on.load(std::memory_order_relaxed)) return test_now.load(std::memory_order_relaxed);
  return static_cast<uint32_t>(monotonic_ms() - start_ms() + kOrigin);
}

void host_sleep_ms(uint32_t ms) {
  if (test_on.load(std::memory_order_relaxed)) {
    test_now.fetch_add(ms, std::memory_order_relaxed);
    return;
  }
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void host_clock_use_test(bool on) { test_on.store(on); }
void host_clock_set(uint32_t ms) { test_now.store(ms); }
void host_clock_advance(uint32_t ms) { test_now.fetch_add(ms); }

HostLocalTime host_local_time(int64_t t) {
  time_t tt = time_t(t);
  struct tm tm{};
  localtime_r(&tt, &tm);
  return HostLocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t host_time_now() { return int64_t(time(nullptr)); }
