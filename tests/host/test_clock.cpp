/*
 * Checks the host clock in real and test mode; the mode outlasts a test, so each sets it first and
 * the second ends on real time.
 */
#include <gtest/gtest.h>

#include "host/clock.h"

TEST(Clock, RealClockRunsAndAvoidsTheSentinels) {
  host_clock_use_test(false);
  uint32_t a = host_time_ms();
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, 0xFFFFFFFFu);
  EXPECT_GE(a, 0x00100000u);  // far from 0 ...
  EXPECT_LT(a, 0xF0000000u);  // ... and from the wrap
  host_sleep_ms(20);
  uint32_t b = host_time_ms();
  // Leaves 5 ms for coarse timers; the upper bound allows for a busy machine.
  EXPECT_GE(b - a, 15u);
  EXPECT_LT(b - a, 5000u);
  host_sleep_ms(0);
}

TEST(Clock, TestClockIsSetAdvancedAndSleepsMoveIt) {
  host_clock_use_test(true);
  host_clock_set(0xFFFFFFF0u);
  EXPECT_EQ(host_time_ms(), 0xFFFFFFF0u);
  host_clock_advance(0x20);
  EXPECT_EQ(host_time_ms(), 0x10u);  // wraps as the 32-bit clock does
  host_sleep_ms(1000);
  EXPECT_EQ(host_time_ms(), 0x10u + 1000u);
  host_clock_use_test(false);
  EXPECT_GE(host_time_ms(), 0x00100000u);
}
