// SDL events pushed into the queue come out as the window messages the hooks expect; timers
// and the invalid region make WM_TIMER and WM_PAINT.
#include "support/window_fixture.h"

namespace {

// The event starts zeroed and keysym.mod is not filled in, so a key event carries no modifier of
// its own. In the Alt+Enter test the Return event therefore says nothing about Alt; that has to
// come from the LALT press pushed before it.
SDL_Event key(uint32_t wid, bool down, SDL_Scancode sc, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = wid;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  return e;
}

// clicks is SDL's running click count. A plain press passes 1; the second press of a double click
// passes 2, which is what turns it into WM_LBUTTONDBLCLK.
SDL_Event button(uint32_t wid, bool down, uint8_t b, int x, int y, int clicks = 1) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = wid;
  e.button.button = b;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = (uint8_t)clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// SDL_PushEvent returns 1 when queued, 0 when filtered out and a negative value on error. The
// helper has to return void for ASSERT_EQ to compile, and a failure leaves only this helper, not
// the calling test.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

}  // namespace

TEST_F(WindowTest, KeysBecomeKeyMessagesWithVirtualKeys) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint32_t vk;
    bool extended;
  };
  // Digits and letters use their ASCII code as virtual key. Paging and arrow keys and the right
  // Ctrl are extended, keypad 5 is not. Shift and Ctrl arrive as the plain VK_SHIFT and
  // VK_CONTROL, without the side.
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A', false},          {SDL_SCANCODE_7, SDLK_7, '7', false},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN, false},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE, false},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE, false},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, VK_PRIOR, true},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, VK_NEXT, true},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, true},  {SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN, true},
      {SDL_SCANCODE_F1, SDLK_F1, VK_F1, false},       {SDL_SCANCODE_F12, SDLK_F12, VK_F12, false},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, VK_NUMPAD0 + 5, false},
      {SDL_SCANCODE_TAB, SDLK_TAB, VK_TAB, false},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT, false},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, true},
  };
  // Press, auto-repeat and release for each row. The release also leaves the key up, so the next
  // row starts with nothing held.
  for (const Case& c : cases) {
    push(key(window_id(), true, c.sc, c.sym));
    push(key(window_id(), true, c.sc, c.sym, true));
    push(key(window_id(), false, c.sc, c.sym));
    // WM_CHAR is filtered out because keys such as Return add one. WM_SYSKEYDOWN is let through so
    // that a key wrongly taken for a system key shows up in the checks.
    auto seen = only(drain(), {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN});
    ASSERT_EQ(seen.size(), 3u) << c.vk;
    EXPECT_EQ(seen[0].msg, (uint32_t)WM_KEYDOWN);
    EXPECT_EQ(seen[0].wp, c.vk);
    // The low 16 bits of lParam hold the repeat count.
    EXPECT_EQ(seen[0].lp & 0xFFFF, 1);
    EXPECT_EQ((seen[0].lp & KF_EXTENDED_BIT) != 0, c.extended) << c.vk;
    EXPECT_EQ(seen[0].lp & KF_REPEAT_BIT, 0) << "first press";
    EXPECT_NE(seen[1].lp & KF_REPEAT_BIT, 0) << "auto-repeat has the previous-state bit";
    EXPECT_EQ(seen[2].msg, (uint32_t)WM_KEYUP);
    // In Win32 the release flag is the top bit of a 32-bit lParam, so the value is tested as
    // unsigned.
    EXPECT_NE((uint32_t)seen[2].lp & KF_UP_BIT, 0u);
    EXPECT_EQ(host_key_state(c.vk) & 0x8000, 0);
  }
}

TEST_F(WindowTest, AltAndF10AreSystemKeys) {
  // F10 is a system key without Alt being held.
  push(key(window_id(), true, SDL_SCANCODE_F10, SDLK_F10));
  push(key(window_id(), false, SDL_SCANCODE_F10, SDLK_F10));
  push(key(window_id(), true, SDL_SCANCODE_LALT, SDLK_LALT));
  push(key(window_id(), true, SDL_SCANCODE_RETURN, SDLK_RETURN));
  // Return is let go while Alt is still down, so its release is a WM_SYSKEYUP too. In the other
  // order it would test something else.
  push(key(window_id(), false, SDL_SCANCODE_RETURN, SDLK_RETURN));
  push(key(window_id(), false, SDL_SCANCODE_LALT, SDLK_LALT));
  // The ordinary key messages and WM_CHAR are not expected here; they are in the list so that a
  // stray one breaks the count of six.
  auto seen = only(drain(), {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR});
  const uint32_t want_msg[] = {WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYDOWN, WM_SYSKEYDOWN,
                               WM_SYSKEYUP, WM_SYSKEYUP};
  const uint32_t want_vk[] = {VK_F10, VK_F10, VK_MENU, VK_RETURN, VK_RETURN, VK_MENU};
  ASSERT_EQ(seen.size(), 6u) << "no WM_CHAR for system keys";
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(seen[i].msg, want_msg[i]) << i;
    EXPECT_EQ(seen[i].wp, want_vk[i]) << i;
  }
  EXPECT_NE(seen[3].lp & KF_ALTDOWN_BIT, 0) << "Alt+Enter carries the context bit";
}

TEST_F(WindowTest, CharactersFromTextAndControlKeys) {
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window_id();
  // SDL text is UTF-8. The two characters become three WM_CHAR messages, because the second takes
  // two bytes in code page 932: 0x61, 0x82, 0xA0.
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "aあ");
  push(t);
  // No text event goes with these two keys, so their characters must come from the key presses: 13
  // for Return and 8 for Backspace. With the three from the text that makes five.
  push(key(window_id(), true, SDL_SCANCODE_RETURN, SDLK_RETURN));
  push(key(window_id(), true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE));
  auto seen = only(drain(), {WM_CHAR});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].wp, (WParam)'a');
  EXPECT_EQ(seen[1].wp, 0x82u) << "a double-byte character comes as lead byte ...";
  EXPECT_EQ(seen[2].wp, 0xA0u) << "... then trail byte";
  EXPECT_EQ(seen[3].wp, 13u);
  EXPECT_EQ(seen[4].wp, 8u);
  // Lets go of both keys and takes the releases from the queue, so neither stays recorded as held.
  push(key(window_id(), false, SDL_SCANCODE_RETURN, SDLK_RETURN));
  push(key(window_id(), false, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE));
  drain();
}

TEST_F(WindowTest, KeyAndLockStateAreTrackedFromMessages) {
  // Bit 0 is the toggle state and bit 0x8000 means held down. The starting toggle is saved because
  // the checks are relative to it and work with CapsLock on or off.
  int caps0 = host_key_state(VK_CAPITAL) & 1;
  push(key(window_id(), true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  // The state follows the messages, so the queue is drained before each look at it.
  drain();
  EXPECT_NE(host_key_state(VK_SHIFT) & 0x8000, 0);
  EXPECT_NE(host_key_state(VK_LSHIFT) & 0x8000, 0);
  EXPECT_EQ(host_key_state(VK_RSHIFT) & 0x8000, 0);
  // The right Shift goes down before the left one comes up. VK_SHIFT must stay down through the
  // change, since it stands for either side.
  push(key(window_id(), true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT));
  push(key(window_id(), false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  drain();
  EXPECT_NE(host_key_state(VK_SHIFT) & 0x8000, 0) << "still held on the right";
  push(key(window_id(), false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT));
  // A full press and release flips the toggle once; the release must not flip it back.
  push(key(window_id(), true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  push(key(window_id(), false, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  drain();
  EXPECT_EQ(host_key_state(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(host_key_state(VK_CAPITAL) & 1, caps0 ^ 1) << "CapsLock toggles on a press";
  // Synthesised input counts the same and is queued as a message.
  host_key_event(VK_CAPITAL, false);
  // true as the second argument means release. VK_CAPITAL is pressed and released here, while
  // VK_PRIOR stays down until its own release below.
  host_key_event(VK_CAPITAL, true);
  host_key_event(VK_PRIOR, false);
  // Only presses are kept, so VK_CAPITAL and VK_PRIOR give two messages and the CapsLock release
  // is left out.
  auto seen = only(drain(), {WM_KEYDOWN});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].wp, (WParam)VK_PRIOR);
  // The second CapsLock press undoes the first, so the test leaves the toggle as it found it.
  EXPECT_EQ(host_key_state(VK_CAPITAL) & 1, caps0);
  EXPECT_NE(host_key_state(VK_PRIOR) & 0x8000, 0);
  host_key_event(VK_PRIOR, true);
  drain();
}

TEST_F(WindowTest, MouseMessages) {
  SDL_Event mv{};
  mv.type = SDL_MOUSEMOTION;
  mv.motion.windowID = window_id();
  mv.motion.x = 10;
  mv.motion.y = 20;
  push(mv);
  push(button(window_id(), true, SDL_BUTTON_LEFT, 11, 21));
  push(button(window_id(), false, SDL_BUTTON_LEFT, 11, 21));
  // The press with a click count of 2 replaces the ordinary WM_LBUTTONDOWN; its release is still a
  // plain WM_LBUTTONUP.
  push(button(window_id(), true, SDL_BUTTON_LEFT, 11, 21, 2));
  push(button(window_id(), false, SDL_BUTTON_LEFT, 11, 21, 2));
  // Right is held around the whole middle click, so that the middle press has to report both
  // buttons in wParam.
  push(button(window_id(), true, SDL_BUTTON_RIGHT, 5, 6));
  push(button(window_id(), true, SDL_BUTTON_MIDDLE, 5, 6));
  push(button(window_id(), false, SDL_BUTTON_MIDDLE, 5, 6));
  push(button(window_id(), false, SDL_BUTTON_RIGHT, 5, 6));
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.windowID = window_id();
  w.wheel.y = 1;
  push(w);
  w.wheel.y = -2;
  push(w);
  auto seen = only(drain(), {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                             WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP,
                             WM_MOUSEWHEEL});
  const uint32_t want[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                           WM_LBUTTONUP,   WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_MBUTTONUP,
                           WM_RBUTTONUP,   WM_MOUSEWHEEL,  WM_MOUSEWHEEL};
  // Eleven events went in and eleven messages come out, one for one and in the same order.
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) EXPECT_EQ(seen[i].msg, want[i]) << i;
  EXPECT_EQ(lparam_x(seen[0].lp), 10);
  EXPECT_EQ(lparam_y(seen[0].lp), 20);
  EXPECT_EQ(seen[1].wp, (WParam)MK_LBUTTON);
  EXPECT_EQ(seen[6].wp, (WParam)(MK_RBUTTON | MK_MBUTTON)) << "buttons held at the middle press";
  // One wheel notch is 120 in the high word, so 1 gives 120 and -2 gives -240. Without the signed
  // cast -240 would read as 65296.
  EXPECT_EQ((int16_t)hiword(seen[9].wp), 120);
  EXPECT_EQ((int16_t)hiword(seen[10].wp), -240);
  // Each pressed button was released again, so no flag may be left.
  EXPECT_EQ(host_mouse_flags(), 0u);
}

TEST_F(WindowTest, WindowEventsAndDrops) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window_id();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  // The event is copied into the queue, so the same variable can be changed and pushed again.
  push(e);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(e);
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
  e.window.event = SDL_WINDOWEVENT_MOVED;
  e.window.data1 = 30;
  e.window.data2 = 40;
  push(e);
  // A quit from SDL becomes the private WM_APP_TERMINATE, not WM_QUIT.
  SDL_Event q{};
  q.type = SDL_QUIT;
  push(q);
  SDL_Event c{};
  c.type = SDL_CLIPBOARDUPDATE;
  push(c);
  // WM_QUIT is listed although none is wanted, so that one would make the count wrong.
  auto seen = only(drain(), {WM_CLOSE, WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATE, WM_MOVE,
                             WM_DRAWCLIPBOARD, WM_QUIT, WM_APP_TERMINATE});
  // Six events give eight messages: gaining and losing focus each send WM_ACTIVATE first and then
  // the focus message.
  const uint32_t want[] = {WM_CLOSE, WM_ACTIVATE, WM_SETFOCUS, WM_ACTIVATE, WM_KILLFOCUS,
                           WM_MOVE, WM_APP_TERMINATE, WM_DRAWCLIPBOARD};
  ASSERT_EQ(seen.size(), std::size(want)) << "closing is a request, never a quit";
  for (size_t i = 0; i < std::size(want); i++) EXPECT_EQ(seen[i].msg, want[i]) << i;
  EXPECT_EQ(seen[1].wp, (WParam)WA_ACTIVE);
  EXPECT_EQ(seen[3].wp, (WParam)WA_INACTIVE);
  EXPECT_EQ(lparam_x(seen[5].lp), 30);

  // Two files dropped together make one WM_DROPFILES.
  SDL_Event d{};
  // The files between begin and complete are gathered, and the message goes out for the group.
  d.type = SDL_DROPBEGIN;
  d.drop.windowID = window_id();
  push(d);
  for (const char* f : {"/tmp/a.vls", "/tmp/\xe3\x81\x82.txt"}) {
    d.type = SDL_DROPFILE;
    // In SDL2 the receiver of a drop event frees the name with SDL_free, so it must come from
    // SDL's allocator. A string literal here would be freed too.
    d.drop.file = SDL_strdup(f);
    push(d);
  }
  d.type = SDL_DROPCOMPLETE;
  // The last name was handed over with its own event; clearing the pointer keeps it from being
  // sent, and freed, a second time.
  d.drop.file = nullptr;
  push(d);
  auto drops = only(drain(), {WM_DROPFILES});
  ASSERT_EQ(drops.size(), 1u);
  // wParam is the handle under which the list of names is kept until host_drop_finish.
  WParam h = drops[0].wp;
  EXPECT_EQ(host_drop_count(h), 2);
  EXPECT_EQ(host_drop_file(h, 0), "/tmp/a.vls");
  EXPECT_EQ(host_drop_file(h, 1), "/tmp/\x82\xA0.txt") << "paths in the engine's code page";
  // An index past the end gives an empty string.
  EXPECT_EQ(host_drop_file(h, 2), "");
  host_drop_finish(h);
  EXPECT_EQ(host_drop_count(h), 0);
}

TEST_F(WindowTest, ModalStateHoldsInputBack) {
  host_window_modal_enter();
  push(key(window_id(), true, SDL_SCANCODE_A, SDLK_a));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window_id();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  push(e);
  e.window.event = SDL_WINDOWEVENT_MOVED;
  push(e);
  // Drained while the modal state is still on, since that is when input is dropped. The move gets
  // through because it is not input.
  auto seen = drain();
  host_window_modal_leave();
  EXPECT_TRUE(only(seen, {WM_KEYDOWN, WM_CLOSE}).empty());
  EXPECT_EQ(only(seen, {WM_MOVE}).size(), 1u);
  // The dropped press must not count as held either: no release was pushed that could clear it.
  EXPECT_EQ(host_key_state('A') & 0x8000, 0);
}

TEST_F(WindowTest, TimersWithTheTestClock) {
  // With the test clock time moves only when the test advances it, so the limits can be checked to
  // the millisecond.
  host_clock_use_test(true);
  host_clock_set(1000);
  // Set at 1000, the timers are first due at 1100 and 1250.
  ASSERT_EQ(host_set_timer(hwnd, 0x10002, 100), 0);
  ASSERT_EQ(host_set_timer(hwnd, 7, 250), 0);
  EXPECT_TRUE(only(drain(), {WM_TIMER}).empty());
  // 1099, one millisecond before the first timer is due.
  host_clock_advance(99);
  EXPECT_TRUE(only(drain(), {WM_TIMER}).empty());
  host_clock_advance(1);
  auto t = only(drain(), {WM_TIMER});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].wp, 0x10002u);
  host_clock_advance(1000);   // a long stall gives one message per timer, not a backlog
  t = only(drain(), {WM_TIMER});
  // At 2100 the 100 ms timer has missed many turns and the 250 ms one several, yet each gives one
  // message.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].wp, 7u);
  // Posted messages come before timers.
  host_clock_advance(100);
  host_post_message(hwnd, WM_USER, 0, 0);
  auto all = drain();
  // At 2200 only the 100 ms timer is due again, so the queue holds the posted message and one
  // timer.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].msg, (uint32_t)WM_USER);
  EXPECT_EQ(all[1].msg, (uint32_t)WM_TIMER);
  EXPECT_EQ(host_kill_timer(hwnd, 7), 0);
  // Killing a timer that is already gone returns -1.
  EXPECT_EQ(host_kill_timer(hwnd, 7), -1);
  host_clock_advance(500);
  t = only(drain(), {WM_TIMER});
  // 500 ms would have been enough for timer 7 as well, so a single message shows that it is really
  // dead.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].wp, 0x10002u);
  host_kill_timer(hwnd, 0x10002);
}

TEST_F(WindowTest, InvalidRegionGivesOnePaint) {
  // Takes away whatever is pending from before, so that the region starts empty.
  drain();
  HostRect r{10, 10, 20, 20}, r2{100, 50, 10, 10};
  host_invalidate(hwnd, &r);
  host_invalidate(hwnd, &r2);
  HostRect u;
  // The region is kept as one bounding rectangle. The two cover x 10 to 30 and 100 to 110, y 10 to
  // 30 and 50 to 60, so the union runs from 10,10 to 110,60: 100 wide and 50 high.
  ASSERT_TRUE(host_update_rect(hwnd, &u));
  EXPECT_EQ(u.x, 10);
  EXPECT_EQ(u.y, 10);
  EXPECT_EQ(u.w, 100);
  EXPECT_EQ(u.h, 50);
  host_post_message(hwnd, WM_USER, 0, 0);
  auto seen = drain();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, (uint32_t)WM_USER) << "paint waits for the queue";
  EXPECT_EQ(seen[1].msg, (uint32_t)WM_PAINT);
  // The rectangle taken with WM_PAINT stays readable here, although the window's own region is
  // already empty.
  EXPECT_EQ(host_paint_rect().w, 100);
  EXPECT_FALSE(host_update_rect(hwnd, nullptr)) << "taking WM_PAINT validates";
  HostRect out{-50, -50, 10, 10};
  host_invalidate(hwnd, &out);
  EXPECT_FALSE(host_update_rect(hwnd, nullptr)) << "outside the client area";
  // A null rectangle means the whole client area, in both calls. Validating before the queue is
  // read cancels the paint.
  host_invalidate(hwnd, nullptr);
  host_validate(hwnd, nullptr);
  EXPECT_TRUE(drain().empty());
}

TEST_F(WindowTest, ClipboardTextInTheEngineCodePage) {
  // The text must come back byte for byte. The space after \xA0 is needed: a, b and c are hex
  // digits and would otherwise be read as part of the escape.
  ASSERT_EQ(host_clipboard_set_text("\x82\xA0 abc"), 0);
  std::string t;
  ASSERT_TRUE(host_clipboard_get_text(&t));
  EXPECT_EQ(t, "\x82\xA0 abc");
}
