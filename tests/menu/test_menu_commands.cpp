// Menu commands, function keys, system keys, closing, drops and the private messages of the
// main window's hook, against the requests and calls they make.
#include <cstdio>
#include <filesystem>

#include "menu/menu_fixture.h"
#include "script/input.h"
#include "script/skip.h"
#include "shell/startup.h"

namespace {

using namespace menu_test;

// Each row starts the fixture afresh with its own configuration, sends one command to the hook and
// compares the whole log, so an extra call fails a row just as a missing one does.
TEST_F(MenuTest, CommandsPostTheirRequestsAndOpenTheirDialogs) {
  struct Case {
    const char* config;
    int id;
    const char* log;
  };
  // An id listed twice depends on the configuration: 40030 logs nothing by itself but "req 99"
  // under NOCONFIG, and 40034 opens SCREENOPTION or, with USEDIRECT3D, SCREENOPTION_USEDX.
  const Case cases[] = {
      {"", 40009, "req 3"},  {"", 40010, "req 1"},  {"", 40011, "req 4"},  {"", 40012, "req 2"},
      {"", 40042, "req 98"}, {"", 40045, "req 6"},  {"", 40046, "req 5"},  {"", 40047, "req 97"},
      {"", 40048, "req 96"}, {"", 40049, "req 94"}, {"", 40030, ""},       {"NOCONFIG 1\n", 40030, "req 99"},
      {"", 40005, "dialog speed_config_dialog"},     {"", 40006, "dialog volume_config_dialog"},
      {"", 40035, "dialog select_font_dialog"},      {"", 40038, "dialog voice_setup_dialog"},
      {"", 40050, "dialog extra_setup_dialog"},      {"", 40041, "dialog USERSUPPORT"},
      {"", 40004, "dialog ABOUTDIALOG"},             {"", 40034, "dialog SCREENOPTION"},
      {"USEDIRECT3D 1\n", 40034, "dialog SCREENOPTION_USEDX"},
      {"", 40007, "capture"},  {"", 40037, "debuglog"},
      {"", 40028, ""},         {"HELP_FILE manual.html\n", 40028, "open manual.html"},
      {"", 40016, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + std::to_string(c.id));
    start(c.config);
    // An empty log does not show whether the hook took the command. The result does: 40028 without
    // a help file is handled and returns 1, while 40016 returns 0.
    EXPECT_EQ(send(WM_COMMAND, (WParam)c.id), c.id == 40016 ? 0 : 1);
    EXPECT_EQ(logged(), c.log);
  }

  // A request that may not be posted now is dropped; loading is refused while a load runs.
  start("");
  // The table has 40009 logging "req 3" under this same empty configuration, so the silence here
  // comes from try_ok alone.
  try_ok = false;
  send(WM_COMMAND, 40009);
  EXPECT_EQ(logged(), "");
  try_ok = true;
  // 1 is the request that 40010 itself posts. With try_ok true again, only the running request can
  // hold it back.
  current_request = 1;
  send(WM_COMMAND, 40010);
  EXPECT_EQ(logged(), "");
}

TEST_F(MenuTest, CommandsChangeTheSettingsTheyName) {
  // Both lines are needed for the lookups below: without them the tree has no 40049 or 40039, and
  // menu_find would return null.
  start("WIDEMODEMENU 1\nJOYUSE 2\n");
  send(WM_COMMAND, 40049);
  EXPECT_EQ(reg("WideMode"), 1);
  EXPECT_TRUE(menu_find(40049)->checked);
  send(WM_COMMAND, 40049);
  EXPECT_EQ(reg("WideMode"), 0);
  EXPECT_FALSE(menu_find(40049)->checked);

  send(WM_COMMAND, 40039);
  // Switching the joystick on stores 2, not 1; switching it off stores 0.
  EXPECT_EQ(cfg_joy_use_get(), 2);
  EXPECT_TRUE(menu_find(40039)->checked);
  send(WM_COMMAND, 40039);
  EXPECT_EQ(cfg_joy_use_get(), 0);
  EXPECT_FALSE(menu_find(40039)->checked);

  // The ids do not run on with the value: 40040 stores 0, 40052 stores 1 and 40053 stores 2.
  for (int m : {0, 1, 2}) {
    send(WM_COMMAND, (WParam)(m == 0 ? 40040 : m == 1 ? 40052 : 40053));
    EXPECT_EQ(reg("MoviePlayMethod"), m);
  }
  send(WM_COMMAND, 40020);
  EXPECT_EQ(cfg_nanido_get(), 2);
  send(WM_COMMAND, 40026);
  EXPECT_EQ(cfg_game_speed_get(), 3);

  // The starting state is read rather than assumed, and the command is sent a second time to
  // toggle the window back for whatever runs next.
  int top = wnd_topmost_get();
  send(WM_COMMAND, 40029);
  EXPECT_EQ(wnd_topmost_get(), !top);
  send(WM_COMMAND, 40029);

  struct Skip {
    int id;
    bool autom, read, all;
  };
  for (Skip s : {Skip{40014, true, false, false}, Skip{40013, false, true, false}, Skip{40008, false, false, true}}) {
    // Flags are cleared and the input count is read anew on each pass, so neither a flag nor an
    // input event from the previous command can satisfy the checks.
    skip_clear();
    int before = input_event_count();
    send(WM_COMMAND, (WParam)s.id);
    EXPECT_EQ(skip_auto_flag(), s.autom) << s.id;
    EXPECT_EQ(skip_read_flag(), s.read) << s.id;
    EXPECT_EQ(skip_all_flag(), s.all) << s.id;
    EXPECT_GT(input_event_count(), before) << "a middle press first";
  }
  skip_clear();

  // Empties the queue of what the earlier commands left, because the checks below go by position.
  drain();
  send(WM_COMMAND, 40001);
  send(WM_COMMAND, 40015);
  // These two commands act through queued messages: 40001 queues the close, then 40015 a Page Up
  // press and its release, three messages in that order.
  auto seen = only(drain(), {WM_CLOSE, WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].msg, (uint32_t)WM_CLOSE);
  EXPECT_EQ(seen[1].msg, (uint32_t)WM_KEYDOWN);
  EXPECT_EQ(seen[1].wp, (WParam)VK_PRIOR);
  EXPECT_EQ(seen[2].msg, (uint32_t)WM_KEYUP);
}

TEST_F(MenuTest, FunctionKeysByEdition) {
  struct Case {
    const char* config;
    bool development;
    uint32_t vk;
    const char* log;
  };
  // The WRENMENU rows show each key taking another's action: F1 that of F12, F4 that of F2, F5
  // that of F3, F3 that of F9. Applied twice, the remap would carry F5 on through F3 to F9, which
  // logs nothing without NOCONFIG, instead of "req 1".
  const Case cases[] = {
      {"", false, VK_F1, ""},
      {"HELP_FILE http://example.org/help\n", false, VK_F1, "open http://example.org/help"},
      {"", false, VK_F2, "req 3"},
      {"", false, VK_F3, "req 1"},
      {"", false, VK_F4, ""},
      {"", false, VK_F5, "capture"},
      {"CAPTUREDISABLE 1\n", false, VK_F5, ""},
      {"", false, VK_F9, ""},
      {"NOCONFIG 1\n", false, VK_F9, "req 99"},
      {"NOCONFIG 1\nFNDISABLE 1\n", false, VK_F9, ""},
      {"", false, VK_F10, ""},
      {"", false, VK_F11, "req 91"},
      {"", true, VK_F11, "editor  0"},
      {"", false, VK_F12, "req 98"},
      // The edition's remap, applied once.
      {"WRENMENU 1\n", false, VK_F1, "req 98"},
      {"WRENMENU 1\n", false, VK_F4, "req 3"},
      {"WRENMENU 1\n", false, VK_F5, "req 1"},
      {"WRENMENU 1\n", false, VK_F3, ""},
      {"WRENMENU 1\nNOCONFIG 1\n", false, VK_F3, "req 99"},
      {"WRENMENU 1\nNOCONFIG 1\n", false, VK_F9, "req 97"},
      {"WRENMENU 1\n", false, VK_F2, ""},
      {"WRENMENU 1\n", false, VK_F12, ""},
  };
  for (const Case& c : cases) {
    // The codes of the function keys are consecutive, so VK_F11 - VK_F1 + 1 prints as F11.
    SCOPED_TRACE(std::string(c.config) + "F" + std::to_string(c.vk - VK_F1 + 1));
    start(c.config, c.development);
    // The hook returns 0 even for keys that posted a request, unlike most commands, so the log is
    // the only evidence of what a key did.
    EXPECT_EQ(send(WM_KEYDOWN, c.vk), 0);
    EXPECT_EQ(logged(), c.log);
  }

  start("");
  can_save = false;
  send(WM_KEYDOWN, VK_F2);
  EXPECT_EQ(logged(), "") << "no save request while no save is possible";

  // F6 and F8 set skip flags instead of logging a call, so they are checked apart from the table.
  // The closing skip_clear keeps the flags out of later tests.
  for (bool disabled : {false, true}) {
    start(disabled ? "FNDISABLE 1\n" : "");
    skip_clear();
    send(WM_KEYDOWN, VK_F6);
    EXPECT_EQ(skip_auto_flag(), !disabled);
    send(WM_KEYDOWN, VK_F8);
    EXPECT_EQ(skip_all_flag(), !disabled);
    skip_clear();
  }
}

TEST_F(MenuTest, AltF2AndAltF3ExceptForTheEditionsThatSayNo) {
  struct Case {
    const char* config;
    const char* log;
  };
  // Both keys go into one log in the order sent: Alt+F2 gives request 4, the one 40011 posts, and
  // Alt+F3 gives request 2, the one 40012 posts.
  const Case cases[] = {
      {"", "req 4, req 2"},       {"HERONMENU 1\n", "req 4, req 2"}, {"NOSAVEAS 1\n", ""},
      {"LARKMENU 1\n", ""},       {"WRENMENU 1\n", ""},              {"FINCHMENU 1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    start(c.config);
    send(WM_SYSKEYDOWN, VK_F2);
    send(WM_SYSKEYDOWN, VK_F3);
    EXPECT_EQ(logged(), c.log);
  }
}

TEST_F(MenuTest, ClosingAsksOnceAndNoKeepsTheAbnormalEndFlag) {
  start("");
  // Both values start as the opposite of what is expected after the close, so the checks cannot
  // pass on values nobody wrote.
  reg("AbnormalTerminateFlg", 0);
  reg("WinStat", 1);
  // A second close while the question is up asks nothing more.
  during_question = [] {
    // Runs while the first question is still waiting for its answer, so the hook is re-entered.
    // Without its guard the log would read "ask, ask".
    main_wnd_hook(wnd_get_main_window(), WM_CLOSE, 0, 0);
    during_question = nullptr;
  };
  // The result is 1 although the answer was no: the message is consumed, so default handling does
  // not go on to close the window.
  EXPECT_EQ(send(WM_CLOSE), 1);
  EXPECT_EQ(logged(), "ask");
  EXPECT_EQ(reg_text("AbnormalTerminateFlg"), "1");
  EXPECT_EQ(reg_text("WinStat"), "0");
  calls_log.clear();
  send(WM_CLOSE);
  EXPECT_EQ(logged(), "ask") << "asked again once the first question was answered";

  calls_log.clear();
  answer = 1;
  send(WM_CLOSE);
  EXPECT_EQ(logged(), "ask, shutdown");

  // With GUIEXITDLG the close becomes request 95, and neither the question nor the shutdown is
  // logged.
  start("GUIEXITDLG 1\n");
  EXPECT_EQ(send(WM_CLOSE), 1);
  EXPECT_EQ(logged(), "req 95");

  start("");
  EXPECT_EQ(send(WM_APP_TERMINATE), 1);
  EXPECT_EQ(logged(), "shutdown") << "the end message asks nothing";
}

TEST_F(MenuTest, DroppedSourcesStartTheCompilerOnTheirFolder) {
  start("");
  auto drop = [&](const char* file) {
    SDL_Event d{};
    d.type = SDL_DROPFILE;
    d.drop.windowID = window_id();
    // SDL expects the receiver of a drop event to free the file name with SDL_free, so it must be
    // a copy from SDL's own allocator, not the literal.
    d.drop.file = SDL_strdup(file);
    SDL_PushEvent(&d);
    for (const Seen& s : only(drain(), {WM_DROPFILES})) send(s.msg, s.wp, s.lp);
  };
  // The extension matches in capitals too. The compiler gets only the folder, while the stored
  // path keeps the full name as it was dropped.
  drop("/games/demo/scene.VLS");
  EXPECT_EQ(logged(), "compile /games/demo");
  EXPECT_STREQ(wnd_drop_path_get(), "/games/demo/scene.VLS");
  // "表" ends in the byte of "\" in the engine's code page: it is no separator.
  calls_log.clear();
  drop("/games/demo/表.vls");
  EXPECT_EQ(logged(), "compile /games/demo");

  calls_log.clear();
  // A file of another type also empties the stored path, so the earlier drop does not linger.
  drop("/games/demo/picture.png");
  EXPECT_EQ(logged(), "");
  EXPECT_STREQ(wnd_drop_path_get(), "");
  drop("/games/demo.txt/picture");
  EXPECT_STREQ(wnd_drop_path_get(), "") << "the extension is the file name's";

  drop("/games/demo/notes.txt");
  EXPECT_FALSE(wnd_compile_done_get());
  // 0x9003 reports a failed compile and 0x9002 a successful one. Both set the done flag, so it
  // means finished, not succeeded; the kept or emptied path tells them apart.
  send(0x9003);
  EXPECT_TRUE(wnd_compile_done_get());
  EXPECT_STREQ(wnd_drop_path_get(), "") << "a failed compile forgets the drop";
  // Without this the flag would still be set from the failure, and the check after 0x9002 would
  // prove nothing.
  wnd_compile_done_clear();
  drop("/games/demo/notes.txt");
  send(0x9002);
  EXPECT_TRUE(wnd_compile_done_get());
  EXPECT_STREQ(wnd_drop_path_get(), "/games/demo/notes.txt");
}

TEST_F(MenuTest, OtherMessagesOfTheHook) {
  start("");
  send(WM_DRAWCLIPBOARD);
  send(WM_DRAWCLIPBOARD);
  // Taking the count also resets it, hence 2 and then 0.
  EXPECT_EQ(wnd_clipboard_count_take(), 2);
  EXPECT_EQ(wnd_clipboard_count_take(), 0);

  // Some messages below go through main_wnd_proc instead of send, so the hook is registered first.
  wnd_hook_add(main_wnd_hook);
  EXPECT_EQ(main_wnd_proc(hwnd, WM_NCHITTEST, 0, 0), (LResult)HTCLIENT);
  // The screen saver is swallowed only while auto mode runs or the joystick is used.
  EXPECT_EQ(send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
  // The joystick setting is what turns the result from 0 to 1 for these system commands; the timer
  // message returns 0 with it on or off.
  cfg_joy_use_set(1);
  EXPECT_EQ(main_wnd_proc(hwnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
  EXPECT_EQ(send(WM_TIMER, 0x10002), 0);
  cfg_joy_use_set(0);
  EXPECT_EQ(send(WM_TIMER, 0x10002), 0);
}

}  // namespace
