// The menu band on a real window under the offscreen driver, used as a player would: clicks and
// keys open its menus and reach the hook as commands, and the band lies above the client area,
// so the game sees the same window with and without it.
#include <optional>

#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/view.h"
#include "host/input.h"
#include "host/present.h"
#include "host/ui.h"
#include "menu/menu_fixture.h"

namespace {

using namespace menu_test;

class MenuBandTest : public MenuTest {
 protected:
  void TearDown() override {
    view_reset();
    present_shutdown();
    page_free_all();
    MenuTest::TearDown();
  }
  // Shows frames (each takes one mouse change) and hands the window's messages to the hook.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) {
      host_window_pump_events();
      SDL_RenderClear(host_window_renderer());
      host_window_present();
    }
    for (const Seen& s : drain()) {
      seen.push_back(s);
      send(s.msg, s.wp, s.lp);
    }
  }
  void push_button(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event b{};
      b.type = type;
      b.button.windowID = window_id();
      b.button.button = SDL_BUTTON_LEFT;
      b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      b.button.clicks = 1;
      b.button.x = x;
      b.button.y = y;
      SDL_PushEvent(&b);
    }
  }
  // Queues a move of the mouse to the middle of a band entry; false when it is not shown.
  bool move_to(const char* label, int* x = nullptr, int* y = nullptr) {
    HostRect r;
    if (!host_ui_menu_item_rect(label, &r)) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    e.motion.x = r.x + r.w / 2;
    e.motion.y = r.y + r.h / 2;
    SDL_PushEvent(&e);
    if (x) *x = e.motion.x;
    if (y) *y = e.motion.y;
    return true;
  }
  void click(const char* label) {
    int x = 0, y = 0;
    ASSERT_TRUE(move_to(label, &x, &y)) << label;
    push_button(x, y);
    frames(4);
  }
  void push_key(SDL_Keycode k, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  // A key pressed and released (with Alt held when alt is set), then two frames.
  void key(SDL_Keycode k, bool alt = false) {
    for (bool down : {true, false}) push_key(k, down, alt ? KMOD_LALT : KMOD_NONE);
    frames(2);
  }
  // Alt alone pressed or released, then one frame.
  void alt(bool down) {
    push_key(SDLK_LALT, down);
    frames(1);
  }
  // True when the hook had a message msg (with that wParam, when one is given).
  bool saw(uint32_t msg, std::optional<WParam> wp = std::nullopt) const {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.msg == msg && (!wp || s.wp == *wp); });
  }
  bool shows(const char* label) { return host_ui_menu_item_rect(label, nullptr); }
  std::vector<Seen> seen;
};

TEST_F(MenuBandTest, AClickOpensTheBandAndSaveReachesTheHookAsItsCommand) {
  start("");
  frames();
  EXPECT_FALSE(host_ui_menu_open());
  EXPECT_FALSE(shows("セーブ(S)")) << "closed menus show no entries";
  click("ファイル/設定(F)");
  EXPECT_TRUE(host_ui_menu_open());
  EXPECT_TRUE(saw(WM_INITMENU));
  EXPECT_TRUE(saw(WM_MENUSELECT));
  EXPECT_FALSE(saw(WM_LBUTTONDOWN)) << "the band's clicks are not the game's";
  click("セーブ(S)");
  EXPECT_EQ(logged(), "req 3");
  EXPECT_FALSE(host_ui_menu_open());
  EXPECT_FALSE(saw(WM_LBUTTONDOWN));

  // A click below the band is the game's, in client coordinates.
  seen.clear();
  push_button(100, 120 + host_ui_menu_height());
  frames(1);
  ASSERT_TRUE(saw(WM_LBUTTONDOWN));
  for (const Seen& s : seen) {
    if (s.msg == WM_LBUTTONDOWN) {
      EXPECT_EQ(s.lp, make_lparam(100, 120));
    }
  }
}

TEST_F(MenuBandTest, TheBandLiesAboveTheClientArea) {
  // Without the band the window is the client area.
  start("PLOVERMENU 1\n");
  frames();
  int cw = 0, ch = 0, pw = 0, ph = 0;
  host_window_client_size(hwnd, &cw, &ch);
  host_window_pixel_size(&pw, &ph);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240);
  EXPECT_EQ(ph, 240);

  start("");
  frames();
  host_window_client_size(hwnd, &cw, &ch);
  host_window_pixel_size(&pw, &ph);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240) << "the client size is the same with the band";
  EXPECT_EQ(pw, 320);
  EXPECT_EQ(ph, 240 + host_ui_menu_height()) << "the window is taller by the band";
  EXPECT_FALSE(saw(WM_SIZE)) << "the engine's client area did not change";

  // The cursor in client coordinates, warped and read back.
  host_cursor_warp(30, 40);
  int x = -1, y = -1;
  cursor_client_pos(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  // Invalid rectangles are client rectangles: the whole client is 320 x 240.
  host_validate(hwnd, nullptr);
  host_invalidate(hwnd, nullptr);
  HostRect u;
  ASSERT_TRUE(host_update_rect(hwnd, &u));
  EXPECT_EQ(u.y, 0);
  EXPECT_EQ(u.h, 240);

  // The screen page's top row is painted just below the band, its bottom row at the window's end.
  TPage* page = page_new32(320, 240, 1);
  TRect top{0, 0, 320, 1}, bottom{0, 239, 320, 1};
  grp_fill_rect(page, &top, 0x0000FF);
  grp_fill_rect(page, &bottom, 0x00FF00);
  view_set_screen_page(page);
  host_invalidate(hwnd, nullptr);
  wnd_pump_messages();
  SDL_Renderer* r = host_window_renderer();
  auto pixel = [&](int px, int py) {
    uint32_t v = 0;
    SDL_Rect one{px, py, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_RGB888, &v, 4), 0) << SDL_GetError();
    return v & 0xFFFFFF;
  };
  int band = host_ui_menu_height();
  EXPECT_EQ(pixel(5, band), 0xFF0000u) << "the page's top row (red) below the band";
  EXPECT_EQ(pixel(5, band + 239), 0x00FF00u) << "its bottom row ends the window";
  EXPECT_NE(pixel(5, band - 1), 0xFF0000u) << "the band's own pixels above it";
  EXPECT_NE(pixel(5, band - 1), 0u);
}

TEST_F(MenuBandTest, AltAloneOrF10GivesTheBandTheKeyboard) {
  start("");
  frames();
  key(SDLK_LALT);
  EXPECT_TRUE(host_ui_menu_open()) << "the band has the keyboard";
  EXPECT_TRUE(saw(WM_INITMENU));
  EXPECT_FALSE(shows("セーブ(S)")) << "with no menu open yet";
  key(SDLK_DOWN);
  EXPECT_TRUE(shows("セーブ(S)")) << "down opens the first menu";
  key(SDLK_ESCAPE);
  EXPECT_FALSE(shows("セーブ(S)"));
  EXPECT_TRUE(host_ui_menu_open()) << "Escape closes the menu, the band keeps the keyboard";
  key(SDLK_RIGHT);
  key(SDLK_RETURN);
  EXPECT_TRUE(shows("フルスクリーン(F)")) << "right, Enter opens the second menu";
  key(SDLK_ESCAPE);
  key(SDLK_ESCAPE);
  EXPECT_FALSE(host_ui_menu_open());
  EXPECT_FALSE(saw(WM_KEYDOWN)) << "keys the band has are not the game's";

  // Alt with another key (Alt+F2) is no menu key.
  for (auto [k, down] : {std::pair{SDLK_LALT, true}, {SDLK_F2, true}, {SDLK_F2, false}, {SDLK_LALT, false}})
    push_key(k, down);
  frames(2);
  EXPECT_FALSE(host_ui_menu_open());
  key(SDLK_F10);
  EXPECT_TRUE(host_ui_menu_open());
  key(SDLK_LALT);
  EXPECT_FALSE(host_ui_menu_open()) << "Alt again leaves the band";
}

TEST_F(MenuBandTest, AccessKeysOpenMenusAndChooseEntries) {
  start("");
  frames();
  // Alt, then the file menu's letter, then its save entry's.
  key(SDLK_LALT);
  key(SDLK_f);
  EXPECT_TRUE(shows("セーブ(S)"));
  key(SDLK_s);
  EXPECT_EQ(logged(), "req 3");
  EXPECT_FALSE(host_ui_menu_open());

  // Alt+S opens the screen menu; S its movie submenu, D the entry in it.
  key(SDLK_s, true);
  EXPECT_TRUE(shows("フルスクリーン(F)"));
  key(SDLK_s);
  EXPECT_TRUE(shows("ムービー禁止(D)"));
  key(SDLK_d);
  EXPECT_EQ(reg("MoviePlayMethod"), 0);
  EXPECT_FALSE(host_ui_menu_open());

  // A greyed entry's key chooses nothing; Alt with a key of no menu is the game's.
  can_save = false;
  menu_refresh();
  calls_log.clear();
  key(SDLK_f, true);
  key(SDLK_s);
  EXPECT_EQ(logged(), "");
  EXPECT_TRUE(host_ui_menu_open());
  key(SDLK_ESCAPE);
  key(SDLK_ESCAPE);
  seen.clear();
  key(SDLK_q, true);
  EXPECT_FALSE(host_ui_menu_open());

  // Alt held through Alt+F: its release, after the menu opened, still reaches the window.
  alt(true);
  key(SDLK_f, true);
  EXPECT_TRUE(shows("セーブ(S)"));
  EXPECT_NE(host_key_state(VK_MENU) & 0x8000, 0);
  alt(false);
  EXPECT_EQ(host_key_state(VK_MENU) & 0x8000, 0);
  EXPECT_TRUE(saw(WM_KEYDOWN, 'Q') || saw(WM_SYSKEYDOWN, 'Q'));
}

TEST_F(MenuBandTest, KeptMenuComesOnAltAndGoesWhenItsMenuCloses) {
  start("PLOVERMENU 1\n");
  frames();
  EXPECT_FALSE(shows("ファイル/設定(F)")) << "no band";
  key(SDLK_LALT);
  EXPECT_TRUE(menu_bar_shown());
  frames(1);
  EXPECT_TRUE(host_ui_menu_open()) << "the band came with the keyboard";
  click("ファイル/設定(F)");
  EXPECT_TRUE(host_ui_menu_open());
  // A click away from the menu closes it, and the bar goes again.
  push_button(300, 230);
  frames(4);
  EXPECT_FALSE(menu_bar_shown());
  EXPECT_EQ(logged(), "");
  int pw = 0, ph = 0;
  host_window_pixel_size(&pw, &ph);
  EXPECT_EQ(ph, 240);
}

TEST_F(MenuBandTest, ACommandOnTheBarItselfIsChosenInsideAMenuOpenAndClose) {
  // A click on a command of the bar: the menu is refreshed first and closed after.
  start("FINCHMENU 1\n");
  frames();
  click("Qロード(L)");
  EXPECT_EQ(logged(), "req 5");
  EXPECT_TRUE(saw(WM_INITMENU));
  ASSERT_TRUE(saw(WM_MENUSELECT));
  const Seen* last = nullptr;
  for (const Seen& s : seen)
    if (s.msg == WM_MENUSELECT) last = &s;
  EXPECT_EQ(last->wp, (WParam)0xFFFF0000u) << "the last menu message is the closing one";
  EXPECT_EQ(last->lp, 0);

  // Kept aside: Alt held brings the bar, Alt+S chooses its quick save at once, and the bar goes.
  start("FINCHMENU 1\nPLOVERMENU 1\n");
  frames();
  alt(true);
  EXPECT_TRUE(menu_bar_shown());
  key(SDLK_s, true);
  EXPECT_EQ(logged(), "req 6");
  alt(false);
  frames(1);
  EXPECT_FALSE(menu_bar_shown()) << "the kept bar goes again once its command is chosen";
}

TEST_F(MenuBandTest, InFullScreenTheBandSlidesOverThePicture) {
  start("");
  frames();
  int pw = 0, ph = 0, cw = 0, ch = 0;
  host_window_pixel_size(&pw, &ph);
  view_fsmenu_set_height(host_ui_menu_height());
  view_fsmenu_enable(1);
  frames();
  EXPECT_FALSE(shows("ファイル/設定(F)")) << "hidden until the view shows it";
  host_window_client_size(hwnd, &cw, &ch);
  EXPECT_EQ(ch, ph) << "the window keeps its size, the client area is all of it";
  view_fsmenu_show(true);
  frames();
  EXPECT_TRUE(shows("ファイル/設定(F)"));
  host_window_client_size(hwnd, &cw, &ch);
  EXPECT_EQ(ch, ph - host_ui_menu_height()) << "the shown band takes the client's top rows";
  EXPECT_EQ(view_page_to_window_y(host_ui_menu_height()), 0) << "the picture keeps its place";
  view_fsmenu_show(false);
  frames();
  EXPECT_FALSE(shows("ファイル/設定(F)"));
}

// The demo's width: the main menu's titles need two rows there.
class MenuBandRowsTest : public MenuBandTest {
 protected:
  MenuBandRowsTest() { client_w = 640; }
  static void watch(int h) { watched = h; }
  // The band's rectangles of the main menu's titles in the last frame, in the menu's order.
  std::vector<HostRect> titles() {
    std::vector<HostRect> out;
    for (const char* t : {"ファイル/設定(F)", "画面設定(S)", "オートプレイ(F6)", "既読スキップ(F7)",
                          "強制スキップ(F8)", "前の選択に戻る(P)", "ヘルプ(H)"}) {
      HostRect r{};
      EXPECT_TRUE(host_ui_menu_item_rect(t, &r)) << t;
      out.push_back(r);
    }
    return out;
  }
  // Every title lies in the band and the window, row after row in the menu's order, and the
  // last one (the right-aligned help) ends the last row at the window's right end.
  void expect_rows(int width, int rows) {
    int band = host_ui_menu_height();
    EXPECT_EQ(band, rows * 22);
    std::vector<HostRect> t = titles();
    for (size_t i = 0; i < t.size(); i++) {
      const HostRect& r = t[i];
      SCOPED_TRACE(i);
      EXPECT_GE(r.x, 0);
      EXPECT_LE(r.x + r.w, width);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.y + r.h, band);
      if (i == 0) continue;
      const HostRect& p = t[i - 1];
      if (r.y / 22 == p.y / 22) EXPECT_GE(r.x, p.x + p.w - 8) << "after the one before, on its row";
      else EXPECT_EQ(r.y / 22, p.y / 22 + 1) << "at the next row";
    }
    EXPECT_EQ(t.back().y / 22, rows - 1);
    EXPECT_GT(t.back().x + t.back().w, width - 40);
  }
  void resize(int w) {
    host_window_set_client_size(hwnd, w, 240);
    frames();
  }
  static inline int watched = 0;
};

TEST_F(MenuBandRowsTest, TitlesWrapToTheRowsTheWidthNeedsAndTheClientSizeStays) {
  start("RETLASTSEL_ENABLE 1\n");
  watched = 0;
  host_ui_menu_height_watch(watch);
  frames();
  expect_rows(640, 2);
  EXPECT_EQ(watched, 44) << "the watcher has the height of both rows";
  int cw = 0, ch = 0, pw = 0, ph = 0;
  host_window_client_size(hwnd, &cw, &ch);
  host_window_pixel_size(&pw, &ph);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 240) << "the client size is what the game asked for";
  EXPECT_EQ(ph, 240 + 44) << "the window grows by both rows";
  EXPECT_FALSE(saw(WM_SIZE));

  // The rows follow the width, the client size kept each time.
  for (auto [width, rows] : {std::pair{1000, 1}, {420, 3}, {640, 2}}) {
    SCOPED_TRACE(width);
    watched = 0;
    resize(width);
    expect_rows(width, rows);
    EXPECT_EQ(watched, rows * 22);
    host_window_client_size(hwnd, &cw, &ch);
    host_window_pixel_size(&pw, &ph);
    EXPECT_EQ(cw, width);
    EXPECT_EQ(ch, 240);
    EXPECT_EQ(ph, 240 + rows * 22);
  }
  host_ui_menu_height_watch(nullptr);
}

TEST_F(MenuBandRowsTest, TheSecondRowTakesClicksAndHoverAndTheKeysWalkAcrossRows) {
  start("");
  frames();
  ASSERT_EQ(host_ui_menu_height(), 44);
  // A click on the second row's popup opens it; its entry reaches the hook.
  click("ヘルプ(H)");
  EXPECT_TRUE(host_ui_menu_open());
  EXPECT_FALSE(saw(WM_LBUTTONDOWN)) << "the band's clicks are not the game's";
  click("バージョン情報(A)...");
  EXPECT_EQ(logged(), "dialog ABOUTDIALOG");
  EXPECT_FALSE(host_ui_menu_open());

  // With a menu of the first row open, the mouse on the second row's title opens that one.
  click("ファイル/設定(F)");
  ASSERT_TRUE(shows("セーブ(S)"));
  ASSERT_TRUE(move_to("ヘルプ(H)"));
  frames(3);
  EXPECT_TRUE(shows("バージョン情報(A)...")) << "the hovered title's menu";
  EXPECT_FALSE(shows("セーブ(S)"));

  // Left and Right move the open menu across the rows, both ways round.
  key(SDLK_RIGHT);
  EXPECT_TRUE(shows("セーブ(S)")) << "Right from the last title is the first";
  key(SDLK_LEFT);
  EXPECT_TRUE(shows("バージョン情報(A)...")) << "and Left from the first the last, on the second row";
  key(SDLK_LEFT);
  EXPECT_FALSE(shows("バージョン情報(A)..."));
  EXPECT_TRUE(host_ui_menu_open()) << "a title without a menu keeps the keyboard";
  seen.clear();
  key(SDLK_RETURN);
  EXPECT_TRUE(saw(WM_COMMAND, 40008)) << "Enter chooses the title the walk reached";
}

}  // namespace
