// The engine's message boxes: flags, text cut, caption, clipboard, hooks and answers; and one
// box in the real window answered by a mouse click on its button.
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "host/signal.h"
#include "host/ui.h"
#include "platform/msgbox.h"
#include "support/window_fixture.h"

namespace {

int error_hook_calls = 0;
void count_error_hook() { error_hook_calls++; }
void exit_hook_says() { std::fputs("exit hook ran\n", stderr); }

std::string clip() {
  char buf[8192];
  clipboard_get_text(buf, sizeof buf);
  return buf;
}

}  // namespace

TEST_F(WindowTest, BoxFlagsClipboardAndErrorHook) {
  struct Case {
    const char* name;
    void (*show)();
    unsigned flags;
    bool clipboard;
    bool error_hook;
  };
  const Case cases[] = {
      {"error_box_retry", [] { host_message_box_preset(IDRETRY); error_box_retry("m%d", 1); },
       0x40015, true, true},
      {"error_box", [] { error_box("m%d", 2); }, 0x40010, true, true},
      {"warning_box", [] { warning_box("m%d", 3); }, 0x40030, true, false},
      {"info_box", [] { info_box("m%d", 4); }, 0x40000, false, false},
      {"question_box", [] { question_box("m%d", 5); }, 0x24, false, false},
  };
  host_window_set_title(hwnd, "\x83\x5E\x83\x43\x83\x67\x83\x8B");   // タイトル
  wnd_set_error_hook(count_error_hook);
  int n = 0;
  for (const Case& c : cases) {
    n++;
    host_clipboard_set_text("before");
    error_hook_calls = 0;
    c.show();
    EXPECT_EQ(host_message_box_last_flags(), c.flags) << c.name;
    EXPECT_EQ(std::string(host_message_box_last_text()), "m" + std::to_string(n)) << c.name;
    EXPECT_STREQ(host_message_box_last_caption(), "\x83\x5E\x83\x43\x83\x67\x83\x8B") << c.name;
    EXPECT_EQ(clip() != "before", c.clipboard) << c.name;
    EXPECT_EQ(error_hook_calls > 0, c.error_hook) << c.name;
  }
  wnd_set_error_hook(nullptr);
}

TEST_F(WindowTest, QuestionAnswers) {
  host_message_box_preset(IDYES);
  EXPECT_EQ(question_box("q"), 1);
  host_message_box_preset(IDNO);
  EXPECT_EQ(question_box("q"), 0);
  EXPECT_EQ(question_box("q"), 0) << "headless default is No";
}

TEST_F(WindowTest, RetryReturnsCancelEndsWithMinusOne) {
  host_message_box_preset(IDRETRY);
  error_box_retry("retry me");   // returns
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wnd_set_exit_hook(exit_hook_says);
  EXPECT_EXIT(error_box_retry("headless default is Cancel"), ::testing::ExitedWithCode(255),
              "exit hook ran");
  wnd_set_exit_hook(nullptr);
}

TEST_F(WindowTest, TextIsCutAt1023OnACharacterBoundary) {
  struct Case {
    size_t ascii_before;   // ASCII bytes before a run of double-byte characters
    size_t expect;
  };
  // 1022 ASCII + "あ" would end at 1024: the character goes whole. 1021 + "あ" fits at 1023.
  const Case cases[] = {{1022, 1022}, {1021, 1023}, {0, 1022}, {1, 1023}, {2000, 1023}};
  for (const Case& c : cases) {
    std::string s(c.ascii_before, 'x');
    for (int i = 0; i < 600; i++) s += "\x82\xA0";
    host_message_box_preset(IDOK);
    info_box("%s", s.c_str());
    size_t len = std::strlen(host_message_box_last_text());
    EXPECT_EQ(len, c.expect) << c.ascii_before;
    // never half a character
    const char* t = host_message_box_last_text();
    size_t i = 0;
    while (i < len) i += cp932_is_lead((unsigned char)t[i]) ? 2 : 1;
    EXPECT_EQ(i, len);
  }
  // a "%" in an argument is only text
  host_message_box_preset(IDOK);
  info_box("%s", "100%d");
  EXPECT_STREQ(host_message_box_last_text(), "100%d");
}

TEST_F(WindowTest, ClipboardAppendsOnceAfterTheEnginesOwnText) {
  ASSERT_EQ(clipboard_set_text("trace\n"), 0);
  error_box("first");
  EXPECT_EQ(clip(), "trace\nfirst") << "appended to the engine's own text";
  error_box("second");
  EXPECT_EQ(clip(), "second") << "then replaced";
  // Too long to append: the message alone.
  std::string big(4090, 'b');
  clipboard_set_text(big.c_str());
  warning_box("0123456789");
  EXPECT_EQ(clip(), "0123456789");
  // clipboard_get_text cuts to the buffer
  clipboard_set_text("abcdef");
  char small[4];
  EXPECT_EQ(clipboard_get_text(small, sizeof small), 3);
  EXPECT_STREQ(small, "abc");
}

TEST_F(WindowTest, BoxFromAnotherThreadSkipsWindowSteps) {
  wnd_set_error_hook(count_error_hook);
  error_hook_calls = 0;
  host_clipboard_set_text("kept");
  std::thread t([] { error_box("from the stream thread"); });
  t.join();
  EXPECT_EQ(error_hook_calls, 0);
  EXPECT_EQ(clip(), "kept");
  EXPECT_STREQ(host_message_box_last_text(), "from the stream thread");
  wnd_set_error_hook(nullptr);
}

// The real box: drawn in the offscreen window, answered by a synthetic click on "いいえ".
namespace {

struct Clicker {
  const char* label;
  int frames = 0;
  bool clicked = false;
  bool found = false;
};

void click_on(void* user) {
  Clicker* c = static_cast<Clicker*>(user);
  c->frames++;
  HostRect r;
  if (c->clicked || c->frames < 2 || !host_ui_button_rect(c->label, &r)) {
    if (c->frames > 300) {   // give up: press Escape-free default by closing nothing
      SDL_Event k{};
      k.type = SDL_KEYDOWN;
      k.key.windowID = SDL_GetWindowID(host_window_sdl());
      k.key.keysym.sym = SDLK_RETURN;
      SDL_PushEvent(&k);
    }
    return;
  }
  c->found = true;
  c->clicked = true;
  push_click(r.x + r.w / 2, r.y + r.h / 2);
}

int paints = 0;
int count_paint(WinHandle, uint32_t msg, WParam, LParam) {
  if (msg == WM_PAINT) {
    paints++;
    SDL_Renderer* r = host_window_renderer();
    SDL_SetRenderDrawColor(r, 30, 60, 90, 255);
    SDL_RenderClear(r);
    host_window_present();
  }
  return 0;
}

}  // namespace

TEST_F(WindowTest, RealBoxAnsweredByAClick) {
  EXPECT_FALSE(host_ui_font_path().empty()) << "an IPA font through fontconfig";
  wnd_hook_add(count_paint);
  host_message_box_force_interactive(true);
  Clicker c{"いいえ"};
  host_ui_set_frame_hook(click_on, &c);
  paints = 0;
  int answer = question_box("%s", "\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x82\xE6\x82\xEB\x82\xB5\x82\xA2"
                                  "\x82\xC5\x82\xB7\x82\xA9\x81\x48");   // 終了してよろしいですか？
  host_ui_set_frame_hook(nullptr, nullptr);
  host_message_box_force_interactive(false);
  EXPECT_TRUE(c.found) << "the button was drawn";
  EXPECT_EQ(answer, 0) << "No was clicked";
  EXPECT_GT(paints, 0) << "the window kept painting under the box";
  EXPECT_FALSE(host_ui_box_active());

  // And Yes, by its label too.
  Clicker y{"はい"};
  host_message_box_force_interactive(true);
  host_ui_set_frame_hook(click_on, &y);
  answer = question_box("again?");
  host_ui_set_frame_hook(nullptr, nullptr);
  host_message_box_force_interactive(false);
  EXPECT_TRUE(y.found);
  EXPECT_EQ(answer, 1);
}

// Before the main window exists a box has a window of its own, drawn as in the main window:
// it takes the player's answer, says its text on stderr too and carries "velmar" while no
// configuration was read. Ctrl+C while it is up ends the program through the end handler.
namespace {

struct Presser {
  int frames = 0;
  bool end_instead = false;   // asks for the end in place of pressing Return
};

void press_return_or_end(void* user) {
  Presser* p = static_cast<Presser*>(user);
  if (++p->frames != 3) return;
  if (p->end_instead) {
    host_end_request();
    return;
  }
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_RETURN;
  SDL_PushEvent(&k);
}

int end_handler_runs = 0;
void count_end() { end_handler_runs++; }

int terminate_seen = 0;
int answer_on_terminate(WinHandle, uint32_t msg, WParam, LParam) {
  if (msg != WM_APP_TERMINATE) return 0;
  terminate_seen++;
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_RETURN;
  SDL_PushEvent(&k);
  return 1;
}

}  // namespace

TEST(BoxBeforeWindow, OwnWindowAnswersAndEndRequestRunsTheEndHandler) {
  ASSERT_EQ(host_video_init(), 0);
  ASSERT_EQ(host_window_current(), 0u);
  host_message_box_clear_presets();
  host_message_box_force_interactive(true);
  Presser p;
  host_ui_set_frame_hook(press_return_or_end, &p);
  testing::internal::CaptureStderr();
  int answer = question_box("start anyway?");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 1) << "Return took Yes; a box nobody sees answers No";
  EXPECT_GE(p.frames, 3);
  EXPECT_NE(err.find("[velmar] start anyway?"), std::string::npos) << err;
  EXPECT_STREQ(host_message_box_last_caption(), "velmar");

  Presser e{0, true};
  host_ui_set_frame_hook(press_return_or_end, &e);
  host_end_set_handler(count_end);
  end_handler_runs = 0;
  answer = question_box("stuck?");
  host_end_set_handler(nullptr);
  host_end_clear();
  EXPECT_EQ(end_handler_runs, 1);
  EXPECT_EQ(answer, 0) << "without an end the box takes No";
  host_ui_set_frame_hook(nullptr, nullptr);
  host_message_box_force_interactive(false);
  EXPECT_FALSE(host_ui_box_active());
  host_video_quit();
}

// In the main window the end goes out once as the private end message, which the window's hooks
// see while the box is up.
TEST_F(WindowTest, EndRequestDuringABoxPostsTheEndMessageOnce) {
  wnd_hook_add(answer_on_terminate);
  host_message_box_force_interactive(true);
  Presser e{0, true};
  host_ui_set_frame_hook(press_return_or_end, &e);
  terminate_seen = 0;
  question_box("stuck?");
  for (int i = 0; i < 3; i++) wnd_pump_messages();
  host_end_clear();
  host_ui_set_frame_hook(nullptr, nullptr);
  host_message_box_force_interactive(false);
  EXPECT_EQ(terminate_seen, 1);
}
