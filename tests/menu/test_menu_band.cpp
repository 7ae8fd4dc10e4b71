// The menu band on a real window under the offscreen driver, used as a player would: a click
// opens a menu, a click on an entry reaches the hook as its command.
#include "host/ui.h"
#include "menu/menu_fixture.h"

namespace {

using namespace menu_test;

class MenuBandTest : public MenuTest {
 protected:
  // Shows frames (each takes one mouse change) and hands the window's messages to the hook.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) {
      host_window_pump_events();
      SDL_RenderClear(host_window_renderer());
      host_window_present();
    }
    for (const Seen& s : drain()) {
      seen.push_back(s.msg);
      send(s.msg, s.wp, s.lp);
    }
  }
  void click(const char* label) {
    HostRect r;
    ASSERT_TRUE(host_ui_menu_item_rect(label, &r)) << label;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    e.motion.x = r.x + r.w / 2;
    e.motion.y = r.y + r.h / 2;
    SDL_PushEvent(&e);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event b{};
      b.type = type;
      b.button.windowID = window_id();
      b.button.button = SDL_BUTTON_LEFT;
      b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      b.button.clicks = 1;
      b.button.x = e.motion.x;
      b.button.y = e.motion.y;
      SDL_PushEvent(&b);
    }
    frames(4);
  }
  bool saw(uint32_t msg) const { return std::find(seen.begin(), seen.end(), msg) != seen.end(); }
  std::vector<uint32_t> seen;
};

TEST_F(MenuBandTest, AClickOpensTheBandAndSaveReachesTheHookAsItsCommand) {
  start("");
  frames();
  EXPECT_EQ(host_ui_menu_height(), 22);
  EXPECT_FALSE(host_ui_menu_open());
  EXPECT_FALSE(host_ui_menu_item_rect("セーブ(S)", nullptr)) << "closed menus show no entries";
  click("ファイル/設定(F)");
  EXPECT_TRUE(host_ui_menu_open());
  EXPECT_TRUE(saw(WM_INITMENU));
  EXPECT_TRUE(saw(WM_MENUSELECT));
  EXPECT_FALSE(saw(WM_LBUTTONDOWN)) << "the band's clicks are not the game's";
  click("セーブ(S)");
  EXPECT_EQ(logged(), "req 3");
  EXPECT_FALSE(host_ui_menu_open());

  // A click below the band is the game's.
  seen.clear();
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = window_id();
  b.button.button = SDL_BUTTON_LEFT;
  b.button.state = SDL_PRESSED;
  b.button.x = 100;
  b.button.y = 120;
  SDL_PushEvent(&b);
  frames(1);
  EXPECT_TRUE(saw(WM_LBUTTONDOWN));
}

TEST_F(MenuBandTest, AltAloneOrF10GivesTheBandTheKeyboard) {
  start("");
  frames();
  auto key = [&](SDL_Scancode sc, SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  };
  key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  key(SDL_SCANCODE_LALT, SDLK_LALT, false);
  frames(2);
  EXPECT_TRUE(host_ui_menu_open());
  EXPECT_TRUE(host_ui_menu_item_rect("セーブ(S)", nullptr)) << "the first menu is open";
  key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  frames(2);
  key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
  frames(2);
  EXPECT_FALSE(host_ui_menu_open());
  EXPECT_FALSE(saw(WM_KEYDOWN)) << "keys of an open menu are the band's";

  // Alt with another key (Alt+F2) is no menu key.
  key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  key(SDL_SCANCODE_F2, SDLK_F2, true);
  key(SDL_SCANCODE_F2, SDLK_F2, false);
  key(SDL_SCANCODE_LALT, SDLK_LALT, false);
  frames(2);
  EXPECT_FALSE(host_ui_menu_open());
  key(SDL_SCANCODE_F10, SDLK_F10, true);
  key(SDL_SCANCODE_F10, SDLK_F10, false);
  frames(2);
  EXPECT_TRUE(host_ui_menu_open());
}

TEST_F(MenuBandTest, KeptMenuComesOnAltAndGoesWhenItsMenuCloses) {
  start("PLOVERMENU 1\n");
  frames();
  EXPECT_FALSE(host_ui_menu_item_rect("ファイル/設定(F)", nullptr)) << "no band";
  send(WM_SYSKEYDOWN, VK_MENU);
  frames(1);
  EXPECT_TRUE(menu_bar_shown());
  click("ファイル/設定(F)");
  EXPECT_TRUE(host_ui_menu_open());
  // A click away from the menu closes it, and the bar goes again.
  SDL_Event b{};
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    b.type = type;
    b.button.windowID = window_id();
    b.button.button = SDL_BUTTON_LEFT;
    b.button.x = 300;
    b.button.y = 230;
    SDL_PushEvent(&b);
  }
  frames(4);
  EXPECT_FALSE(menu_bar_shown());
  EXPECT_EQ(logged(), "");
}

}  // namespace
