// The main window under the offscreen driver with the input hook in its chain, on the test
// clock: keys go through the host's key events and the message pump, mouse messages are sent
// to the window's procedure, and a pass takes the pass copy as the interpreter does.
#pragma once
#include <string>

#include "host/clock.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/wnd.h"
#include "script/clock.h"
#include "script/input.h"
#include "script/skip.h"
#include "support/bind_all.h"
#include "support/config_text.h"
#include "support/window_fixture.h"

namespace input_test {

struct InputTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    bind_all();
    host_clock_use_test(true);
    host_clock_set(1000000);
    vm_clock_reset();
    skip_clear();
    input_init();
    wnd_hook_add(input_wnd_hook);   // the window fixture empties the chain after every test
    input_capslock_set(0);
    input_enable();
    pump();
    // The mouse in use, away from everything the tests click.
    send(WM_MOUSEMOVE, 0, make_lparam(700, 550));
    input_mouse_moved_set(1);
    pass(0);
  }
  void TearDown() override {
    for (uint32_t vk : {VK_SHIFT, VK_CONTROL}) 
      if (host_key_state(vk) & 0x8000) host_key_event(vk, true);
    input_capslock_set(0);
    pump();
    config_text_done();
    WindowTest::TearDown();
  }
  static void load_config(const std::string& text) { config_load_text(text); }
  static void pump() { wnd_pump_messages(); }
  // A key pressed (up false) or released as the player would, handled at once.
  static void key(uint32_t vk, bool up = false) {
    host_key_event(vk, up);
    pump();
  }
  static void tap(uint32_t vk) {
    key(vk);
    key(vk, true);
  }
  void send(uint32_t msg, WParam wp, LParam lp) { host_send_message(hwnd, msg, wp, lp); }
  void click(uint32_t down_msg, int x, int y) {
    send(down_msg, 0, make_lparam(x, y));
    send(down_msg == WM_LBUTTONDBLCLK ? WM_LBUTTONUP : down_msg + 1, 0, make_lparam(x, y));
  }
  // The next pass `ms` later: the clock moves and the pass copy is taken.
  static void pass(uint32_t ms) {
    host_clock_advance(ms);
    vm_clock_pass_start();
    input_snapshot();
  }
  static bool live_down(int k) { return input_live_state().key_down[k] != 0; }
  static int32_t live_time(int k) { return input_live_state().press_time[k]; }
};

}  // namespace input_test
