// Skip modes and waits under the game's configuration keys and the player's keys: the LARK
// edition's mode 5, CapsLock as the auto switch, "NOUPDATEONWAIT0", Ctrl held while the skip
// flags are read, and the "skip read only" setting in the registry.
#include "dispatch_fixture.h"

#include "host/window.h"
#include "host/winmsg.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "support/config_text.h"

namespace {

struct SkipSettings : DispatchTest {
  void TearDown() override {
    input_capslock_set(0);
    fast_mode_ar_set(0);
    config_text_done();
    DispatchTest::TearDown();
  }
  int32_t run(const char* name, int32_t arg) {
    stack_push_int(arg);
    EXPECT_FALSE(call(name, 1)) << name;
    return pop_int();
  }
  int32_t run(const char* name) {
    EXPECT_FALSE(call(name, 0)) << name;
    return pop_int();
  }
};

TEST_F(SkipSettings, ModeFiveFollowsTheEdition) {
  struct { const char* config; int fast_ar; int flags; } const cases[] = {
      {"", 0, 1},             // not the LARK edition: mode 4, skip-all
      {"", 1, 1},             // ... whatever the "skip read only" setting says
      {"LARKMENU 1\n", 0, 1},  // the LARK edition: mode 1, skip-all
      {"LARKMENU 1\n", 1, 2},  // ... or read-skip with the setting
  };
  for (const auto& c : cases) {
    config_load_text(c.config);
    fast_mode_ar_set(c.fast_ar);
    skip_flags_store(false, false, true);
    skip_set_mode(5);
    EXPECT_EQ(run("skip_flags_get"), c.flags) << c.config << " fast " << c.fast_ar;
  }
}

TEST_F(SkipSettings, CapsLockAsTheAutoSwitch) {
  config_load_text("CAPSMODE 1\n");
  input_capslock_set(1);
  input_snapshot();
  EXPECT_EQ(run("is_auto_mode"), 1);
  EXPECT_EQ(run("skip_flags_get"), 0);  // the switch is not the auto flag
  EXPECT_EQ(run("is_skipping"), 0);     // no permission
  EXPECT_EQ(run("skip_permit_set", 1), 0);
  EXPECT_EQ(run("is_skipping"), 1);
  // As the auto switch CapsLock is no skip switch: an unread line does not matter.
  readmark_line_read_set(false);
  EXPECT_EQ(run("is_skipping"), 1);
  input_capslock_set(0);
  input_snapshot();
  EXPECT_EQ(run("is_auto_mode"), 0);
  EXPECT_EQ(run("is_skipping"), 0);
}

TEST_F(SkipSettings, WaitZeroCatchesUpWithNoUpdateOnWaitZero) {
  config_load_text("NOUPDATEONWAIT0 1\n");
  stack_push_int(0);
  EXPECT_TRUE(call("time_wait", 1));
  EXPECT_TRUE(vm_catchup);
  uint32_t standing = vm_time;
  next_pass(5);  // a catch-up pass: the clock stands still, and the wait is over
  EXPECT_EQ(vm_time, standing);
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_EQ(pop_int(), 0);
  EXPECT_FALSE(vm_catchup);

  // Other durations never catch up.
  stack_push_int(1);
  EXPECT_TRUE(call("time_wait", 1));
  EXPECT_FALSE(vm_catchup);
  next_pass(1);
  EXPECT_FALSE(call("time_wait", 1));
  EXPECT_EQ(pop_int(), 0);
}

TEST_F(SkipSettings, SkipFlagsReadZeroWhileCtrlIsHeld) {
  skip_set_mode(4);
  EXPECT_EQ(run("skip_flags_get"), 1);
  host_key_event(VK_CONTROL, false);
  EXPECT_EQ(run("skip_flags_get"), 0);
  EXPECT_EQ(run("is_skipping"), 1);  // only the flags' report hides Ctrl skipping
  host_key_event(VK_CONTROL, true);
  EXPECT_EQ(run("skip_flags_get"), 1);
}

TEST_F(SkipSettings, FastModeStoreWritesTheRegistry) {
  EXPECT_EQ(run("fast_mode_store", 1), 0);
  EXPECT_EQ(fast_mode_ar_get(), 1);
  EXPECT_EQ(reg_read_int(cfg_reg_global(), cfg_reg_local(), "FastModeFlg_AR", -1), 1);
  EXPECT_EQ(run("fast_mode_store", 0), 0);
  EXPECT_EQ(reg_read_int(cfg_reg_global(), cfg_reg_local(), "FastModeFlg_AR", -1), 0);
}

}  // namespace
