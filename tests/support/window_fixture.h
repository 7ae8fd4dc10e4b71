// A real main window under the offscreen driver, with the hook chain as its procedure.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "host/clock.h"
#include "host/msgbox.h"
#include "host/window_sdl.h"
#include "platform/wnd.h"

// Queues a move to (x, y) of the main window and a press and release of the button there.
inline void push_click(int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint8_t clicks = 1) {
  uint32_t wid = SDL_GetWindowID(host_window_sdl());
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = wid;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
  for (bool down : {true, false}) {
    SDL_Event b{};
    b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    b.button.windowID = wid;
    b.button.button = button;
    b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    b.button.clicks = clicks;
    b.button.x = x;
    b.button.y = y;
    SDL_PushEvent(&b);
  }
}

// Queues a press and release of a key in the main window; `mod` is held while it goes down and
// let go with it.
inline void push_key(SDL_Keycode k, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, uint16_t mod = 0) {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(host_window_sdl());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = down ? mod : 0;
    SDL_PushEvent(&e);
  }
}

struct Seen {
  uint32_t msg;
  WParam wp;
  LParam lp;
};

class WindowTest : public ::testing::Test {
 protected:
  WinHandle hwnd = 0;
  // The window a test asks for (set before SetUp runs, in the fixture's constructor).
  const char* title = "test";
  int client_w = 320, client_h = 240;

  void SetUp() override {
    ASSERT_EQ(host_video_init(), 0);
    hwnd = host_window_create(title, HOST_POS_DEFAULT, HOST_POS_DEFAULT, client_w, client_h, main_wnd_proc);
    ASSERT_NE(hwnd, 0u);
    wnd_set_main_window(hwnd);
    drain();
    host_message_box_clear_presets();
  }

  void TearDown() override {
    while (wnd_hook_at(0)) wnd_hook_remove(wnd_hook_at(0));
    host_window_destroy(hwnd);
    wnd_set_main_window(0);
    drain();   // the quit message that WM_DESTROY posted
    host_clock_use_test(false);
    host_message_box_clear_presets();
  }

  // Takes every waiting message without dispatching it.
  static std::vector<Seen> drain() {
    std::vector<Seen> out;
    HostMsg m;
    while (host_peek_message(&m)) out.push_back(Seen{m.msg, m.wparam, m.lparam});
    return out;
  }

  // Only the messages of the given kinds, in order.
  static std::vector<Seen> only(const std::vector<Seen>& all, std::initializer_list<uint32_t> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : all)
      for (uint32_t k : kinds)
        if (s.msg == k) out.push_back(s);
    return out;
  }

  uint32_t window_id() const { return SDL_GetWindowID(host_window_sdl()); }
};
