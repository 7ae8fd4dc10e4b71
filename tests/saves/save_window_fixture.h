// Saves and their dialogs in a real main window under the offscreen driver, with a settings
// store of the test's own: for dialogs tried as a player would.
#pragma once
#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "host/store.h"
#include "host/ui.h"
#include "platform/wnd.h"
#include "save_fixture.h"
#include "support/window_fixture.h"

struct SaveWindowTest : SaveTest {
  TempDir store{"velmar-store"};
  WinHandle hwnd = 0;
  void SetUp() override {
    SaveTest::SetUp();
    store_set_dir(store.path().c_str());
    ASSERT_EQ(host_video_init(), 0);
    hwnd = host_window_create("dialogs", HOST_POS_DEFAULT, HOST_POS_DEFAULT, 800, 600, main_wnd_proc);
    ASSERT_NE(hwnd, 0u);
    wnd_set_main_window(hwnd);
    drop_messages();
  }
  void TearDown() override {
    host_ui_set_frame_hook(nullptr, nullptr);
    host_window_destroy(hwnd);
    wnd_set_main_window(0);
    drop_messages();
    store_set_dir(nullptr);
    SaveTest::TearDown();
  }
  // Takes every waiting message without dispatching it.
  static void drop_messages() {
    HostMsg m;
    while (host_peek_message(&m)) {
    }
  }
};

// What a player does in a dialog, one step a few frames after the other, each once its item is
// drawn: "type:<text>" types text (or commits what the input method composed), "compose:<text>"
// shows the input method's composition ("compose:" closes it), "ctrl+a" selects the whole text
// field, "enter" and "escape" press their keys, "double:<label>" double-clicks the item of that
// label (host_ui_button_rect), "right:<label>" right-clicks it, and any other step clicks it.
struct DialogPlayer {
  explicit DialogPlayer(std::vector<std::string> s) : steps(std::move(s)) {}
  std::vector<std::string> steps;
  size_t next = 0;
  int frames = 0, wait = 0;

  // Called once per frame of the dialog: takes the next step when `gap` frames have passed since
  // the last. After `limit` frames it answers No to a question or presses Escape, so that no
  // test hangs.
  void frame(int gap = 3, int limit = 600) {
    if (++frames > limit) {
      HostRect no{};
      if (host_ui_button_rect("いいえ", &no)) push_click(no.x + no.w / 2, no.y + no.h / 2);
      else push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
      return;
    }
    if (next >= steps.size() || ++wait < gap) return;
    const std::string& step = steps[next];
    if (step.rfind("type:", 0) == 0) {
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      e.text.windowID = SDL_GetWindowID(host_window_sdl());
      step.copy(e.text.text, sizeof e.text.text - 1, 5);
      SDL_PushEvent(&e);
    } else if (step.rfind("compose:", 0) == 0) {
      // As SDL gives a composition: in pieces of whole characters that fill an event, each with
      // its offset and its length in characters.
      size_t at = 8, chars = 0;
      do {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = SDL_GetWindowID(host_window_sdl());
        size_t n = SDL_utf8strlcpy(e.edit.text, step.c_str() + at, sizeof e.edit.text);
        e.edit.start = (Sint32)chars;
        e.edit.length = (Sint32)SDL_utf8strlen(e.edit.text);
        SDL_PushEvent(&e);
        at += n;
        chars += (size_t)e.edit.length;
      } while (at < step.size());
    } else if (step == "ctrl+a") {
      push_key(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    } else if (step == "enter") {
      push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    } else if (step == "escape") {
      push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    } else {
      bool dbl = step.rfind("double:", 0) == 0, right = step.rfind("right:", 0) == 0;
      std::string label = dbl ? step.substr(7) : right ? step.substr(6) : step;
      HostRect r{};
      if (!host_ui_button_rect(label.c_str(), &r)) return;
      int x = r.x + r.w / 2, y = r.y + r.h / 2;
      push_click(x, y, right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT, 1);
      if (dbl) push_click(x, y, SDL_BUTTON_LEFT, 2);
    }
    next++;
    wait = 0;
  }
};
