// The joystick on SDL's virtual joysticks: the keys sent for sticks and buttons, the focus
// filter, the two-joystick map and a joystick that goes away.
#include "input_fixture.h"

#include "platform/shellvalues.h"
#include "shell/joystick.h"

using namespace input_test;

namespace {

struct Joy : InputTest {
  int devices[2] = {-1, -1};
  SDL_Joystick* sticks[2] = {nullptr, nullptr};

  void SetUp() override {
    InputTest::SetUp();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    joy_reset();
  }
  void TearDown() override {
    joy_set_mode(1);   // releases every mapped key still down
    joy_reset();
    for (int i = 1; i >= 0; i--) detach(i);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    drain();
    InputTest::TearDown();
  }
  void attach(int i) {
    devices[i] = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    ASSERT_GE(devices[i], 0) << SDL_GetError();
    sticks[i] = SDL_JoystickOpen(devices[i]);
    ASSERT_NE(sticks[i], nullptr) << SDL_GetError();
  }
  void detach(int i) {
    if (!sticks[i]) return;
    SDL_JoystickClose(sticks[i]);
    sticks[i] = nullptr;
    SDL_JoystickDetachVirtual(devices[i]);
  }
  void axis(int i, int a, int16_t v) { SDL_JoystickSetVirtualAxis(sticks[i], a, v); }
  void button(int i, int b, bool down) { SDL_JoystickSetVirtualButton(sticks[i], b, down ? 1 : 0); }
  // One poll 10 ms after the last; the key messages it sent, as "+vk" and "-vk".
  std::string poll() {
    host_clock_advance(10);
    joy_poll();
    std::string out;
    for (const Seen& s : only(drain(), {WM_KEYDOWN, WM_KEYUP}))
      out += (s.msg == WM_KEYDOWN ? "+" : "-") + std::to_string(s.wp) + " ";
    return out;
  }
};

TEST_F(Joy, AHeldStickSendsOnePressAndOneRelease) {
  attach(0);
  joy_select(0);
  EXPECT_EQ(poll(), "");
  axis(0, 0, -32768);
  EXPECT_EQ(poll(), "+37 ");
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(poll(), "");
  axis(0, 0, 0);
  EXPECT_EQ(poll(), "-37 ");
  axis(0, 1, 32767);   // down
  EXPECT_EQ(poll(), "+40 ");
  // Less than 10 ms after a poll nothing is read.
  axis(0, 1, 0);
  joy_poll();
  EXPECT_TRUE(only(drain(), {WM_KEYUP}).empty());
  EXPECT_EQ(poll(), "-40 ");
}

TEST_F(Joy, Buttons1And3ShareABit) {
  attach(0);
  joy_select(0);
  poll();
  button(0, 0, true);
  EXPECT_EQ(poll(), "+27 ");
  button(0, 2, true);
  EXPECT_EQ(poll(), "");
  button(0, 0, false);
  EXPECT_EQ(poll(), "");
  button(0, 2, false);
  EXPECT_EQ(poll(), "-27 ");
  button(0, 3, true);
  EXPECT_EQ(poll(), "+13 ");
  button(0, 3, false);
  EXPECT_EQ(poll(), "-13 ");
}

TEST_F(Joy, NothingIsSentWithoutFocusOrWithAMenuOpen) {
  attach(0);
  joy_select(0);
  poll();
  send(WM_KILLFOCUS, 0, 0);
  button(0, 1, true);
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(joy_state().word, 2u);   // recorded all the same
  send(WM_SETFOCUS, 0, 0);
  send(WM_MENUSELECT, 0x10, 1);      // a menu entry is highlighted
  button(0, 1, false);
  EXPECT_EQ(poll(), "");
  send(WM_MENUSELECT, 0xFFFF0000u, 0);   // the menu closed
  button(0, 1, true);
  EXPECT_EQ(poll(), "+13 ");
}

TEST_F(Joy, TwoJoysticksUseBothColumns) {
  attach(0);
  attach(1);
  joy_select(2);
  joy_set_mode(2);
  EXPECT_EQ(joy_state().selection, -2);
  poll();
  button(0, 0, true);
  button(1, 0, true);
  axis(1, 0, -32768);
  EXPECT_EQ(poll(), "+39 +100 +90 ");   // joystick 1 first: Right, NumPad4; then Z
  axis(0, 1, -32768);
  EXPECT_EQ(poll(), "+73 ");             // I
}

TEST_F(Joy, AJoystickThatGoesAwayIsDeselected) {
  attach(0);
  joy_select(0);
  poll();
  EXPECT_TRUE(joy_state().filter);
  detach(0);
  poll();
  EXPECT_EQ(joy_state().selection, -1);
  EXPECT_EQ(joy_state().saved, -1);
  EXPECT_FALSE(joy_state().filter);
}

TEST_F(Joy, TheJoyUseSettingSelects) {
  attach(0);
  for (auto [use, sel] : {std::pair{1, 0}, {2, -2}, {0, -1}}) {
    cfg_joy_use_set(use);
    EXPECT_EQ(joy_state().selection, sel) << use;
  }
}

}  // namespace
