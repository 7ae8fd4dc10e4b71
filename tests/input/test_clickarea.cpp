// Click areas polled by small scripts: hover, clicks, arrow navigation, hot keys, areas of a
// deeper call level; and the mouse gestures of mouse_events_poll.
#include "script_fixture.h"

#include <vector>

#include "host/input.h"
#include "script/request.h"

using namespace input_test;

namespace {

struct Area {
  int id, x, y, w, h, hot;
};

// click_area_add for one area with the logging callbacks $en (1x), $lv (2x) and $ck (3x).
std::string add(const Area& a) {
  std::string s;
  s += " push.i " + std::to_string(a.hot) + "\n";
  for (const char* f : {"$ck@GLOBAL", "$lv@GLOBAL", "$en@GLOBAL"}) s += " push.i " + ScriptTest::key(f) + "\n";
  for (int v : {a.h, a.w, a.y, a.x, a.id}) s += " push.i " + std::to_string(v) + "\n";
  return s + " bcalld click_area_add 9\n";
}

const std::string kCallbacks = ScriptTest::logger("$en@GLOBAL", 1) + ScriptTest::logger("$lv@GLOBAL", 2) +
                               ScriptTest::logger("$ck@GLOBAL", 3);

// A script that adds the areas and polls them once a pass.
std::string poller(const std::vector<Area>& areas) {
  std::string s = ".entry\n line 1\n push.i 0\n setd.i @log@GLOBAL\n";
  for (const Area& a : areas) s += add(a);
  return s + "loop:\n bcalld click_area_poll 0\n push.i 1\n bcalld time_wait 1\n jmp loop\n" + kCallbacks;
}

struct Areas : ScriptTest {
  void move(int x, int y) { send(WM_MOUSEMOVE, 0, make_lparam(x, y)); }
  void lclick(int x, int y) { click(WM_LBUTTONDOWN, x, y); }
};

TEST_F(Areas, TheMouseEntersClicksAndLeaves) {
  start(poller({{1, 10, 10, 100, 50, 0}, {2, 10, 100, 100, 50, 0}}));
  passes(2);
  move(20, 20);
  passes(3);
  EXPECT_EQ(geti("@log@GLOBAL"), 11);
  lclick(20, 20);
  passes(2);
  EXPECT_EQ(geti("@log@GLOBAL"), 1131);
  move(20, 120);   // one event per poll: first the leave, then the enter
  passes(1);
  passes(1);
  EXPECT_EQ(geti("@log@GLOBAL"), 113121);
  passes(1);
  EXPECT_EQ(geti("@log@GLOBAL"), 11312112);
}

TEST_F(Areas, ArrowsSkipAreasWithoutAHotKeyAndRestWhileTheMouseIsUsed) {
  start(poller({{1, 10, 10, 100, 50, -1}, {2, 10, 100, 100, 50, 0}, {3, 10, 200, 100, 50, 'C'}}));
  passes(2);
  tap(VK_DOWN);   // the keyboard is in use: the default area is selected
  passes(2);
  EXPECT_EQ(input_mouse_x(), 60);
  EXPECT_EQ(input_mouse_y(), 35);
  tap(VK_DOWN);
  passes(1);
  EXPECT_EQ(input_mouse_y(), 225);   // area 3, past area 2
  tap(VK_NUMPAD0 + 8);   // up, but the mouse moves before the next poll
  move(300, 301);
  passes(2);
  EXPECT_EQ(input_mouse_y(), 301);
}

TEST_F(Areas, TheSecondPassLooksMoreThan16PixelsBeyond) {
  for (int dx : {16, 17}) {
    threads_free_all();
    thread_switch(nullptr);
    object_list_clear();
    interp_call_cache_clear();
    hostfs_invalidate();
    start(poller({{1, 0, 0, 50, 20, -1}, {2, dx, 30, 50, 20, 1}}));   // no vertical overlap
    tap(VK_RIGHT);
    passes(2);
    EXPECT_EQ(input_mouse_x(), 25) << dx;
    tap(VK_RIGHT);
    passes(2);
    EXPECT_EQ(input_mouse_x(), dx == 17 ? dx + 25 : 25) << dx;
  }
}

TEST_F(Areas, AHotKeySelectsThenEntersThenClicks) {
  start(poller({{1, 10, 10, 100, 50, 'K'}, {2, 10, 100, 100, 50, 'L'}}));
  passes(2);
  tap('L');
  passes(1);
  EXPECT_EQ(geti("@log@GLOBAL"), 0);   // selected: the position is stored
  EXPECT_EQ(input_mouse_y(), 125);
  passes(1);
  EXPECT_EQ(geti("@log@GLOBAL"), 12);
  passes(1);
  EXPECT_EQ(geti("@log@GLOBAL"), 1232);
}

TEST_F(Areas, AreasOfADeeperCallLevelAloneAreActive) {
  // Area 1's click runs a loop of its own with area 2; area 3 is the outer level's.
  std::string s = ".entry\n line 1\n push.i 0\n setd.i @log@GLOBAL\n push.i 0\n setd.i @stop@GLOBAL\n";
  s += "push.i 0\n push.i " + key("$sub@GLOBAL") + "\n push.i 0\n push.i 0\n push.i 50\n push.i 100\n push.i 10\n"
       " push.i 10\n push.i 1\n bcalld click_area_add 9\n";
  s += add({3, 10, 200, 100, 50, 0});
  s += "loop:\n bcalld click_area_poll 0\n push.i 1\n bcalld time_wait 1\n jmp loop\n";
  s += ".func $sub@GLOBAL\n" + add({2, 10, 100, 100, 50, 0}) +
       "sub:\n bcalld click_area_poll 0\n push.i 1\n bcalld time_wait 1\n load.i @stop@GLOBAL\n jf sub\n ret\n";
  start(s + kCallbacks);
  passes(2);
  move(20, 20);
  passes(2);
  lclick(20, 20);
  passes(2);   // area 1 entered without a callback, then clicked: $sub runs
  move(20, 120);
  passes(3);   // area 1 is left (it has no callback), area 2 entered
  EXPECT_EQ(geti("@log@GLOBAL"), 12);
  move(20, 220);
  passes(4);   // area 2 left; area 3 belongs to the outer level
  EXPECT_EQ(geti("@log@GLOBAL"), 1222);
  seti("@stop@GLOBAL", 1);
  passes(3);
  EXPECT_EQ(geti("@log@GLOBAL"), 122213);
}

// A script menu section puts the thread's areas aside: while it is open only the areas the menu
// adds are polled; its end frees those and gives the thread its own back.
TEST_F(Areas, AMenuSectionPutsTheAreasAsideAndGivesThemBack) {
  std::string s = ".entry\n line 1\n push.i 0\n setd.i @log@GLOBAL\n push.i 0\n setd.i @menu@GLOBAL\n";
  s += add({1, 10, 10, 100, 50, 0});
  s += "loop:\n bcalld click_area_poll 0\n push.i 1\n bcalld time_wait 1\n load.i @menu@GLOBAL\n jf loop\n";
  s += " bcalld sysmenu_begin 0\n" + add({2, 10, 100, 100, 50, 0});
  s += "menu:\n bcalld click_area_poll 0\n push.i 1\n bcalld time_wait 1\n load.i @menu@GLOBAL\n jt menu\n";
  s += " bcalld sysmenu_end 0\n jmp loop\n";
  start(s + kCallbacks);
  passes(2);
  seti("@menu@GLOBAL", 1);
  passes(3);
  move(20, 20);    // area 1 is put aside
  passes(3);
  move(20, 120);   // area 2 is the menu's
  passes(3);
  EXPECT_EQ(geti("@log@GLOBAL"), 12);
  seti("@menu@GLOBAL", 0);
  move(20, 20);
  passes(4);       // the menu's area is gone, area 1 is back
  EXPECT_EQ(geti("@log@GLOBAL"), 1211);
  move(20, 120);
  passes(3);
  EXPECT_EQ(geti("@log@GLOBAL"), 121121);
  // The thread ends with a section open: a load that begins frees the areas put aside, which
  // have no thread to go back to.
  seti("@menu@GLOBAL", 1);
  passes(3);
  ASSERT_NE(request_section(), 0);
  threads_free_all();
  thread_switch(nullptr);
  request_section_clear();
  EXPECT_EQ(request_section(), 0);
}

// ---- mouse events

std::string gestures() {
  std::string s = ".entry\n line 1\n push.i 0\n setd.i @log@GLOBAL\n";
  s += " bcalld mouse_events_begin 0\n";
  const char* names[] = {"$g1@GLOBAL", "$g2@GLOBAL", "$g3@GLOBAL", "$g4@GLOBAL", "$g5@GLOBAL", "$g6@GLOBAL", "$g7@GLOBAL"};
  for (int i = 6; i >= 0; i--) s += " push.i " + ScriptTest::key(names[i]) + "\n";
  s += " bcalld mouse_left_handlers 7\n";
  s += "loop:\n bcalld mouse_events_poll 0\n push.i 1\n bcalld time_wait 1\n jmp loop\n";
  // Each callback logs its code alone (code * 10 plus nothing): the first argument is dropped.
  for (int i = 0; i < 7; i++)
    s += std::string(".func ") + names[i] + "\n load.i @log@GLOBAL\n push.i 10\n mul.i\n push.i " +
         std::to_string(i + 1) + "\n add.i\n setd.i @log@GLOBAL\n ret\n";
  return s;
}

struct Gestures : Areas {
  static std::string log() { return std::to_string(geti("@log@GLOBAL")); }
  void SetUp() override {
    Areas::SetUp();
    // The cursor where the presses are: the poll reads the cursor itself.
    host_window_show(hwnd, true);
    host_cursor_warp(30, 30);
    pump();
    int x, y;
    cursor_client_pos(&x, &y);
    ASSERT_EQ(x, 30);
    ASSERT_EQ(y, 30);
  }
};

TEST_F(Gestures, AShortPressIsAClickAfter250Ms) {
  start(gestures());
  passes(1);
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(30, 30));
  passes(1, 50);
  EXPECT_EQ(geti("@log@GLOBAL"), 1);   // the press
  passes(1, 50);
  send(WM_LBUTTONUP, 0, make_lparam(30, 30));
  passes(2, 50);   // 200 ms after the press
  EXPECT_EQ(geti("@log@GLOBAL"), 1);
  passes(2, 50);
  EXPECT_EQ(geti("@log@GLOBAL"), 12);
}

TEST_F(Gestures, AHeldPressStartsADragAndTheOtherButtonEndsItInAChord) {
  start(gestures());
  passes(1);
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(30, 30));
  passes(4, 50);   // 200 ms: a press, no drag yet
  EXPECT_EQ(log(), "1");
  passes(4, 50);   // past 250 ms: the drag starts at the press, then moves every poll
  EXPECT_EQ(log().substr(0, 3), "145");
  EXPECT_EQ(log().find_first_not_of("145"), std::string::npos) << log();
  send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, make_lparam(30, 30));
  passes(1, 50);
  std::string chord = log();
  EXPECT_EQ(chord.back(), '7');
  passes(3, 50);
  EXPECT_EQ(log(), chord);   // both buttons count as released
  send(WM_RBUTTONUP, 0, make_lparam(30, 30));
  send(WM_LBUTTONUP, 0, make_lparam(30, 30));
  passes(2, 50);
  EXPECT_EQ(log(), chord);
}

TEST_F(Gestures, ADragEndsWithTheRelease) {
  start(gestures());
  passes(1);
  send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(30, 30));
  passes(8, 50);
  send(WM_LBUTTONUP, 0, make_lparam(30, 30));
  passes(3, 50);
  std::string l = log();
  EXPECT_EQ(l.substr(0, 3), "145") << l;
  EXPECT_EQ(l.substr(l.size() - 2), "56") << l;   // the last move, then the end
}

}  // namespace
