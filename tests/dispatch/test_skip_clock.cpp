// Skip modes with the skipping test's side effects, and the script clock.
#include "dispatch_fixture.h"
#include "host/clock.h"
#include "script/clock.h"
#include "script/input.h"
#include "script/skip.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with the host clock under its own control and the script clock at the same
// 100000. The host time is set before vm_clock_reset, which takes the script clock's start from
// it. skip_clear leaves the permission and the fast mode alone, so SetUp sets both itself.
struct SkipClock : ::testing::Test {
  ScratchStore store;
  void SetUp() override {
    host_clock_use_test(true);
    host_clock_set(100000);
    vm_clock_reset();
    vm_clock_pass_start();
    skip_clear();
    skip_permit_set(false);
    fast_mode_ar_set(0);
    input_init();
    input_capslock_set(0);
    input_snapshot();
  }
  void TearDown() override {
    input_capslock_set(0);
    skip_clear();
    vm_clock_reset();
    host_clock_use_test(false);
  }
  // Packs the four states into one number, from bit 0 for skip-all to bit 3 for skip-to-choice, so
  // one comparison also catches a flag that should have been cleared.
  static int flags() {
    return skip_all_flag() | skip_read_flag() << 1 | skip_auto_flag() << 2 |
           skip_to_choice_active() << 3;
  }
};

TEST_F(SkipClock, ModeTable) {
  enum { ALL = 1, READ = 2, AUTO = 4, CHOICE = 8 };
  struct { int before; int fast_ar; int mode; int after; } const cases[] = {
      {ALL | READ | AUTO, 0, 0, 0},      {ALL | AUTO | CHOICE, 0, 7, 0},
      {AUTO, 0, 1, ALL},                 {AUTO, 1, 1, READ},
      {ALL, 0, 2, READ},                 {ALL | READ, 0, 3, AUTO},
      {READ | AUTO, 0, 4, ALL},          {AUTO, 0, 5, ALL},  // not the LARK edition: mode 4
      {READ | AUTO, 0, 6, ALL | CHOICE}, {ALL | READ | AUTO, 0, 8, AUTO},
      {ALL | CHOICE, 0, 9, ALL},
  };
  for (const auto& c : cases) {
    skip_flags_store(c.before & ALL, c.before & READ, c.before & AUTO);
    // skip_flags_store has no argument for skip-to-choice, so mode 6 turns it on first. That mode
    // also replaces the other flags with skip-all, hence the second store.
    if (c.before & CHOICE) {
      skip_set_mode(6);
      skip_flags_store(c.before & ALL, c.before & READ, c.before & AUTO);
    }
    fast_mode_ar_set(c.fast_ar);
    skip_set_mode(c.mode);
    EXPECT_EQ(flags(), c.after) << "mode " << c.mode;
  }
}

TEST_F(SkipClock, SkipActiveTruthTable) {
  // Suppression beats everything.
  skip_set_mode(4);
  EXPECT_TRUE(skip_active());
  // Returns the count before the increment. The single reset below undoes both increments.
  EXPECT_EQ(skip_suppress_inc(), 0);
  EXPECT_EQ(skip_suppress_inc(), 1);
  EXPECT_FALSE(skip_active());
  skip_suppress_reset();
  EXPECT_TRUE(skip_active());

  // Skip-to-choice alone counts.
  skip_set_mode(6);
  skip_flags_store(false, false, false);
  EXPECT_TRUE(skip_active());

  // Read-skip on a read line is skipping; on an unread line it is not and switches itself off.
  skip_set_mode(2);
  readmark_line_read_set(true);
  EXPECT_TRUE(skip_active());
  EXPECT_TRUE(skip_read_flag());
  readmark_line_read_set(false);
  // The order of these two checks matters: skip_active itself clears the read-skip flag on an
  // unread line, so marking the line read again does not resume skipping.
  EXPECT_FALSE(skip_active());
  EXPECT_FALSE(skip_read_flag());
  readmark_line_read_set(true);
  EXPECT_FALSE(skip_active());

  // Auto mode counts only with the permission.
  skip_set_mode(3);
  EXPECT_FALSE(skip_active());
  EXPECT_TRUE(auto_mode_active());
  skip_permit_set(true);
  EXPECT_TRUE(skip_active());
  skip_set_mode(0);
  EXPECT_FALSE(skip_active());
}

TEST_F(SkipClock, CapsLockSkippingEndsOnCancel) {
  input_capslock_set(1);
  input_snapshot();
  readmark_line_read_set(true);
  EXPECT_TRUE(skip_active());

  input_button_event(KEY_CANCEL, true);
  input_button_event(KEY_DECIDE, true);
  input_snapshot();
  // Once skip_active has answered, CapsLock is off, and Decide, pressed in the same pass, is used
  // up along with Cancel.
  EXPECT_FALSE(skip_active());
  EXPECT_EQ(input_capslock_get(), 0);
  // The presses were taken: the next pass does not see them.
  input_button_event(KEY_CANCEL, false);
  input_button_event(KEY_DECIDE, false);
  input_snapshot();
  EXPECT_EQ(input_take_press(KEY_DECIDE), 0);
  EXPECT_EQ(input_take_press(KEY_CANCEL), 0);
  EXPECT_FALSE(skip_active());
}

TEST_F(SkipClock, ClearKeepsPermissionAndSuppression) {
  skip_set_mode(6);
  next_choice_set(true);
  prev_choice_set(true);
  readmark_mark_read();
  skip_permit_set(true);
  skip_suppress_inc();
  fast_mode_ar_set(1);
  skip_clear();
  EXPECT_EQ(flags(), 0);
  EXPECT_FALSE(next_choice_available() || prev_choice_available() || readmark_is_read());
  EXPECT_TRUE(skip_permit_get());
  EXPECT_EQ(skip_suppress_count(), 1);
  EXPECT_EQ(fast_mode_ar_get(), 1);
}

TEST_F(SkipClock, SpeedFactorThenRealTime) {
  EXPECT_EQ(vm_time, 100000u);
  vm_clock_speed_set(2.0);
  host_clock_advance(100);
  // vm_time_now follows the host clock at once, 100 ms at factor 2 giving 200, while vm_time moves
  // only when a pass starts.
  EXPECT_EQ(vm_time_now(), 100200u);
  vm_clock_pass_start();
  EXPECT_EQ(vm_time, 100200u);
  vm_clock_speed_set(1.0);  // continues from the reached value
  host_clock_advance(50);
  EXPECT_EQ(vm_time_now(), 100250u);
  // From one scaled factor to another the scaled interval restarts unscaled.
  vm_clock_speed_set(0.5);
  host_clock_advance(100);
  EXPECT_EQ(vm_time_now(), 100300u);  // 100150 + 100 x 0.5 + the offset 100
}

TEST_F(SkipClock, ClockWrapsAndWakeTimesAvoidSentinels) {
  host_clock_set(0xFFFFFFF0u);
  vm_clock_reset();
  vm_clock_pass_start();
  vm_clock_speed_set(2.0);
  host_clock_advance(0x20);  // the system clock wraps past 0
  // The 0x20 ms that passed count double, so the script clock is 0x40 past 0xFFFFFFF0, which is
  // 0x30 in 32 bits.
  EXPECT_EQ(vm_time_now(), 0xFFFFFFF0u + 0x40u);
  vm_clock_pass_start();
  EXPECT_EQ(vm_time, 0x30u);
  // A plain unsigned comparison would call 0x30 the earlier time; the signed difference is +0x40.
  EXPECT_GT(vm_time_diff(vm_time, 0xFFFFFFF0u), 0);

  // A frame's wake time reserves 0 and -1, so both become 1, while -2 passes unchanged.
  EXPECT_EQ(vm_wake_time(0), 1);
  EXPECT_EQ(vm_wake_time(0xFFFFFFFFu), 1);
  EXPECT_EQ(vm_wake_time(0xFFFFFFFEu), -2);
  EXPECT_EQ(vm_wake_time(5), 5);

  vm_clock_speed_set(1e30);  // absurd factors never convert out of range
  host_clock_advance(10);
  (void)vm_time_now();
}

TEST_F(SkipClock, DiscountDropsAtMostOneSecond) {
  host_clock_advance(3000);  // a blocking load inside the pass
  vm_clock_discount_frame();
  // Of the 3000 ms, 1000 are dropped and 2000 still count. The 300 ms below are under the limit
  // and vanish entirely.
  EXPECT_EQ(vm_time_now(), 100000u + 2000u);
  vm_clock_pass_start();
  host_clock_advance(300);
  vm_clock_discount_frame();
  EXPECT_EQ(vm_time_now(), vm_time);
}

TEST_F(SkipClock, CatchUpStandsStillAtMostHalfASecond) {
  vm_catchup = true;
  host_clock_advance(400);
  vm_clock_pass_start();
  EXPECT_EQ(vm_time, 100000u);
  EXPECT_TRUE(vm_catchup);
  // The half second runs from where the clock stopped, not per pass: 400 + 101 = 501 ms is over
  // it, so catch-up ends and the clock takes in all 501 ms at once.
  host_clock_advance(101);
  vm_clock_pass_start();
  EXPECT_FALSE(vm_catchup);
  EXPECT_EQ(vm_time, 100501u);
}

}  // namespace
