// Keyboard and mouse input through the main window's hook: press ages, the repeat filter,
// disabled input, the skip keys, the key table and the mouse rules.
#include "input_fixture.h"


using namespace input_test;

namespace {

struct Keys : InputTest {};

TEST_F(Keys, PressesAreTakenWhileYoungerThan60Ms) {
  for (uint32_t age : {0u, 59u, 60u}) {
    click(WM_LBUTTONDOWN, 10, 10);
    pass(age);
    int32_t t = input_take_press(KEY_DECIDE);
    EXPECT_EQ(t != 0, age < 60) << age;
    // The pass copy still shows a taken press; the next pass does not.
    EXPECT_EQ(input_take_press(KEY_DECIDE), t) << age;
    pass(1);
    EXPECT_EQ(input_take_press(KEY_DECIDE), 0) << age;
  }
}

TEST_F(Keys, AQuickReleaseStillCountsAsDownFor15Ms) {
  key(VK_RETURN);
  pass(0);
  EXPECT_EQ(input_is_down(KEY_DECIDE), 1);
  key(VK_RETURN, true);
  pass(14);
  EXPECT_EQ(input_is_down(KEY_DECIDE), 1);
  EXPECT_EQ(input_is_down(VK_RETURN), 1);
  pass(1);
  EXPECT_EQ(input_is_down(KEY_DECIDE), 0);
}

TEST_F(Keys, TheRepeatFilterSwallowsThreeQuickClicks) {
  click(WM_LBUTTONDOWN, 10, 10);
  int events = input_event_count();
  input_repeat_arm(1);
  click(WM_RBUTTONDOWN, 10, 10);   // another button is not filtered, and ends the arming
  EXPECT_EQ(input_event_count(), events + 1);
  input_repeat_arm(1);
  for (int i = 0; i < 3; i++) {
    host_clock_advance(300);
    click(WM_LBUTTONDOWN, 10, 10);
  }
  EXPECT_EQ(input_event_count(), events + 1);
  pass(0);
  EXPECT_EQ(input_take_press(KEY_DECIDE), 0);
  host_clock_advance(300);
  click(WM_LBUTTONDOWN, 10, 10);
  EXPECT_EQ(input_event_count(), events + 2);
  // A click that follows the last one by 350 ms or more is kept at once.
  input_repeat_arm(1);
  host_clock_advance(350);
  click(WM_LBUTTONDOWN, 10, 10);
  EXPECT_EQ(input_event_count(), events + 3);
}

TEST_F(Keys, DisabledInputAnswersNothing) {
  key(VK_RETURN);
  input_disable();
  pass(0);
  EXPECT_EQ(input_take_press(KEY_DECIDE), 0);
  EXPECT_EQ(input_is_down(KEY_DECIDE), 0);
  EXPECT_EQ(input_frame_state().key_down[KEY_DECIDE], 0);
  input_enable();
  pass(0);
  EXPECT_NE(input_take_press(KEY_DECIDE), 0);
  key(VK_RETURN, true);
}

TEST_F(Keys, ShiftReadSkipsAndReturnsToAuto) {
  for (int repeats : {0, 3}) {
    skip_set_mode(3);
    key(VK_SHIFT);
    for (int i = 0; i < repeats; i++) send(WM_KEYDOWN, VK_SHIFT, (LParam)(KF_REPEAT_BIT | 1));
    EXPECT_TRUE(skip_read_flag()) << repeats;
    EXPECT_FALSE(skip_auto_flag()) << repeats;
    key(VK_SHIFT, true);
    EXPECT_TRUE(skip_auto_flag()) << repeats;
    EXPECT_FALSE(skip_read_flag()) << repeats;
  }
  // Without auto mode the release turns skipping off; Ctrl skips everything.
  skip_set_mode(0);
  key(VK_CONTROL);
  EXPECT_TRUE(skip_all_flag());
  key(VK_CONTROL, true);
  EXPECT_FALSE(skip_all_flag());
  EXPECT_FALSE(skip_auto_flag());
  // With CapsLock on Shift switches nothing.
  input_capslock_set(1);
  pump();
  key(VK_SHIFT);
  EXPECT_FALSE(skip_read_flag());
  key(VK_SHIFT, true);
}

TEST_F(Keys, CapsLockSkipsOrRunsAutoAndCancelEndsTheSkip) {
  for (int mode : {0, 1}) {
    load_config(mode ? "CAPSMODE 1\n" : "");
    tap(VK_CAPITAL);
    pass(0);
    EXPECT_EQ(input_capslock_get(), 1);
    EXPECT_EQ(input_caps_skip(), mode == 0 ? 1 : 0) << mode;
    EXPECT_EQ(input_caps_auto(), mode == 1 ? 1 : 0) << mode;
    if (mode == 0) {
      readmark_line_read_set(true);
      EXPECT_TRUE(skip_active());
      key(VK_ESCAPE);
      pass(0);
      EXPECT_FALSE(skip_active());   // cancel ends the CapsLock skip and turns CapsLock off
      EXPECT_EQ(input_capslock_get(), 0);
      key(VK_ESCAPE, true);
    } else {
      tap(VK_CAPITAL);
    }
    pass(0);
    EXPECT_EQ(input_caps_skip() + input_caps_auto(), 0) << mode;
  }
}

TEST_F(Keys, TheKeyTableRaisesThePseudoKeys) {
  struct { uint32_t vk; bool shift; std::initializer_list<int> raised; } const cases[] = {
      {VK_RETURN, false, {VK_RETURN, KEY_DECIDE}},
      {VK_SPACE, false, {VK_SPACE, KEY_DECIDE}},
      {'Z', false, {'Z', KEY_CANCEL}},
      {VK_NUMPAD0, false, {VK_NUMPAD0, KEY_CANCEL}},
      {VK_NUMPAD0 + 8, false, {VK_NUMPAD0 + 8, KEY_UP}},
      {VK_NUMPAD0 + 2, false, {VK_NUMPAD0 + 2, KEY_DOWN}},
      {VK_NUMPAD0 + 4, false, {VK_NUMPAD0 + 4, KEY_LEFT}},
      {VK_NUMPAD0 + 6, false, {VK_NUMPAD0 + 6, KEY_RIGHT}},
      {VK_LEFT, false, {VK_LEFT, KEY_LEFT}},
      {VK_TAB, false, {VK_TAB, KEY_TAB, KEY_LEFT}},
      {VK_TAB, true, {VK_TAB, KEY_SHIFT_TAB, KEY_RIGHT}},
      {VK_F5, false, {}},
  };
  for (const auto& c : cases) {
    if (c.shift) key(VK_SHIFT);
    key(c.vk);
    int expected[256] = {};
    for (int k : c.raised) expected[k] = 1;
    if (c.shift) expected[VK_SHIFT] = expected[KEY_MIDDLE] = 1;
    for (int k = 0; k < 256; k++) EXPECT_EQ(live_down(k), expected[k] == 1) << c.vk << " key " << k;
    key(c.vk, true);
    if (c.shift) key(VK_SHIFT, true);
    for (int k = 0; k < 256; k++) EXPECT_FALSE(live_down(k)) << c.vk << " key " << k;
  }
  input_space_mode_set(1);
  EXPECT_EQ(input_key_entry(VK_SPACE), KT_SELF | KT_EXTRA);
  input_space_mode_set(0);
  EXPECT_EQ(input_key_entry(VK_SPACE), KT_SELF | KT_DECIDE);
  EXPECT_EQ(input_key_entry(VK_F1), KT_MAIN_WINDOW);
}

TEST_F(Keys, TheLockKeepsKeysFromTheScripts) {
  EXPECT_EQ(input_lock_set(), 0);
  EXPECT_EQ(input_lock_set(), 1);
  int events = input_event_count();
  key(VK_RETURN);
  key(VK_SHIFT);
  EXPECT_EQ(input_event_count(), events);
  EXPECT_TRUE(skip_read_flag());   // the skip keys still work
  key(VK_SHIFT, true);
  key(VK_RETURN, true);
  // Alt is reported handled, so the menu bar does not open.
  EXPECT_EQ(input_wnd_hook(hwnd, WM_SYSKEYDOWN, VK_MENU, 0), 1);
  input_init();   // the reset clears the lock
  EXPECT_EQ(input_wnd_hook(hwnd, WM_SYSKEYDOWN, VK_MENU, 0), 0);
  key(VK_RETURN);
  EXPECT_EQ(input_event_count(), events + 2);   // Enter itself and decide
  key(VK_RETURN, true);
}

TEST_F(Keys, FocusLossReleasesEveryKey) {
  key(VK_RETURN);
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(5, 5));
  EXPECT_TRUE(live_down(KEY_DECIDE));
  send(WM_KILLFOCUS, 0, 0);
  for (int k = 0; k < 256; k++) EXPECT_FALSE(live_down(k)) << k;
  EXPECT_NE(live_time(KEY_DECIDE), 0);   // the press itself stays
  key(VK_RETURN, true);
  send(WM_LBUTTONUP, 0, make_lparam(5, 5));
}

TEST_F(Keys, TheWheelWritesPressTimesOnly) {
  send(WM_MOUSEWHEEL, (WParam)((uint32_t)(WHEEL_DELTA) << 16), make_lparam(5, 5));
  send(WM_MOUSEWHEEL, (WParam)((uint32_t)(-2 * WHEEL_DELTA) << 16), make_lparam(5, 5));
  EXPECT_FALSE(live_down(KEY_WHEEL_UP));
  EXPECT_NE(live_time(KEY_WHEEL_UP), 0);
  EXPECT_NE(live_time(KEY_WHEEL_DOWN), 0);
  pass(14);
  EXPECT_EQ(input_is_down(KEY_WHEEL_UP), 1);
  pass(1);
  EXPECT_EQ(input_is_down(KEY_WHEEL_UP), 0);
}

TEST_F(Keys, APressAtClockZeroStillCounts) {
  vm_time = 0;
  input_button_event(KEY_MIDDLE, true);
  EXPECT_EQ(live_time(KEY_MIDDLE), 1);
}

TEST_F(Keys, ClicksOutsideTheViewCountForNothing) {
  int events = input_event_count();
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(900, 10));   // right of the 800-pixel view
  EXPECT_EQ(input_event_count(), events);
  EXPECT_FALSE(live_down(KEY_DECIDE));
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(30, 40));
  EXPECT_TRUE(live_down(KEY_DECIDE));
  send(WM_MOUSEMOVE, MK_LBUTTON, make_lparam(900, 40));     // dragged out: released
  EXPECT_FALSE(live_down(KEY_DECIDE));
  pass(0);
  EXPECT_EQ(input_mouse_x(), 30);
  EXPECT_EQ(input_mouse_y(), 40);
  send(WM_LBUTTONUP, 0, make_lparam(900, 40));
}

TEST_F(Keys, AClickAfterKeyboardNavigationKeepsTheStoredPosition) {
  send(WM_MOUSEMOVE, 0, make_lparam(50, 60));
  EXPECT_EQ(input_mouse_moved(), 1);
  key(VK_DOWN);   // the keyboard is in use now
  key(VK_DOWN, true);
  EXPECT_EQ(input_mouse_moved(), 0);
  input_mouse_set(200, 210);   // where the navigation put the selection
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(50, 60));
  pass(0);   // the pass that sees the click sees the navigation's position
  EXPECT_EQ(input_mouse_x(), 200);
  EXPECT_EQ(input_mouse_y(), 210);
  EXPECT_EQ(input_mouse_moved(), 1);
  send(WM_LBUTTONUP, 0, make_lparam(50, 60));
  // A click elsewhere is the mouse's own position again; -10000 goes back to it too.
  click(WM_LBUTTONDOWN, 70, 80);
  input_mouse_set(5, 5);
  input_mouse_set(-10000, 0);
  pass(0);
  EXPECT_EQ(input_mouse_x(), 70);
  EXPECT_EQ(input_mouse_y(), 80);
}

}  // namespace
