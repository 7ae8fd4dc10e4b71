// The hook chain, the class procedure and the pump.
#include <string>
#include <thread>
#include <utility>

#include "support/window_fixture.h"

namespace {

// The lettered hooks add their letter on each call, so the string shows who was called and in what
// order. Tests clear it before the dispatch they check.
std::string trace;
// The result hook_a sets. With 0 it handles the message without setting any.
LResult set_a = 0;

// A hook returns 1 for a handled message and 0 otherwise. Either way the chain goes on to the next
// hook.
int hook_a(WinHandle, uint32_t msg, WParam, LParam) {
  trace += "a";
  if (msg == WM_USER + 1 || msg == WM_USER + 2) {
    if (set_a) wnd_hook_set_result(set_a);
    return 1;
  }
  return 0;
}
int hook_b(WinHandle, uint32_t msg, WParam, LParam) {
  trace += "b";
  if (msg == WM_USER + 1) {
    wnd_hook_set_result(22);
    return 1;
  }
  return 0;
}
int hook_c(WinHandle, uint32_t, WParam, LParam) {
  trace += "c";
  return 0;
}
int hook_d(WinHandle, uint32_t, WParam, LParam) {
  trace += "d";
  return 0;
}
int hook_e(WinHandle, uint32_t, WParam, LParam) {
  trace += "e";
  return 0;
}
// Changes the chain from inside its own call, which shifts the hooks behind it while the dispatch
// is still running.
int self_removing(WinHandle, uint32_t, WParam, LParam) {
  trace += "r";
  wnd_hook_remove(self_removing);
  return 0;
}
int removes_c(WinHandle, uint32_t, WParam, LParam) {
  trace += "x";
  wnd_hook_remove(hook_c);
  return 0;
}
// Handles WM_USER+5, sets its result, then pumps a message that another hook handles with a
// result of its own before returning.
int nesting(WinHandle h, uint32_t msg, WParam, LParam) {
  if (msg == WM_USER + 5) {
    // Set before the inner pump on purpose: the inner message sets 22, which would replace 55 if
    // both dispatches shared one result.
    wnd_hook_set_result(55);
    host_post_message(h, WM_USER + 1, 0, 0);
    // This hook sees the inner message as well, but ignores WM_USER+1, so the nesting stops at one
    // level.
    wnd_pump_messages();
    return 1;
  }
  return 0;
}

}  // namespace

TEST_F(WindowTest, ChainResultsAsTable) {
  struct Case {
    const char* name;
    uint32_t msg;
    LResult set_by_a;
    LResult expect;
  };
  // In the first row hook_a sets 11 and hook_b then sets 22, so 22 is returned. In the second,
  // hook_a handles the message with no result, which gives 0.
  const Case cases[] = {
      {"two handlers: the later one's result", WM_USER + 1, 11, 22},
      {"handled without result gives 0", WM_USER + 2, 0, 0},
      {"handled with result", WM_USER + 2, 7, 7},
      {"nobody handles: default procedure (hit test)", WM_NCHITTEST, 0, HTCLIENT},
      {"nobody handles: default procedure (other)", WM_USER + 3, 0, 0},
  };
  ASSERT_EQ(wnd_hook_add(hook_a), 0);
  ASSERT_EQ(wnd_hook_add(hook_b), 0);
  ASSERT_EQ(wnd_hook_add(hook_c), 0);
  for (const Case& c : cases) {
    trace.clear();
    set_a = c.set_by_a;
    EXPECT_EQ(main_wnd_proc(hwnd, c.msg, 0, 0), c.expect) << c.name;
    EXPECT_EQ(trace, "abc") << c.name << ": every hook sees every message";
  }
  set_a = 0;
}

TEST_F(WindowTest, AddAndRemoveKeepSlotsDense) {
  WndHook five[] = {hook_a, hook_b, hook_c, hook_d, hook_e};
  for (WndHook h : five) ASSERT_EQ(wnd_hook_add(h), 0);
  EXPECT_EQ(wnd_hook_add(hook_c), 1) << "already present";
  EXPECT_EQ(wnd_hook_remove(hook_c), 0);
  EXPECT_EQ(wnd_hook_remove(hook_c), 1) << "not found";
  // Removing slot 2 moves hook_d from 3 to 2 and hook_e from 4 to 3, and slot 4 becomes empty.
  // Added again, hook_c goes to the end and not to its old place.
  EXPECT_EQ(wnd_hook_at(2), hook_d);
  EXPECT_EQ(wnd_hook_at(3), hook_e);
  EXPECT_EQ(wnd_hook_at(4), nullptr);
  EXPECT_EQ(wnd_hook_add(hook_c), 0);
  EXPECT_EQ(wnd_hook_at(4), hook_c);
}

// Each N makes a separate function. The table refuses a hook it already holds, so filling it takes
// that many different ones.
template <int N>
int numbered_hook(WinHandle, uint32_t, WParam, LParam) { return 0; }

template <int... N>
std::vector<WndHook> numbered_hooks(std::integer_sequence<int, N...>) {
  return {numbered_hook<N>...};
}

TEST_F(WindowTest, FullTableRefusesMore) {
  // One hook more than the table holds; the extra one is tried on the full table and again after a
  // slot is freed.
  std::vector<WndHook> many = numbered_hooks(std::make_integer_sequence<int, WND_HOOK_MAX + 1>());
  for (int i = 0; i < WND_HOOK_MAX; i++) ASSERT_EQ(wnd_hook_add(many[(size_t)i]), 0) << i;
  EXPECT_EQ(wnd_hook_add(many[WND_HOOK_MAX]), 1) << "table full";
  EXPECT_EQ(wnd_hook_at(WND_HOOK_MAX - 1), many[WND_HOOK_MAX - 1]);
  EXPECT_EQ(wnd_hook_remove(many[0]), 0);
  EXPECT_EQ(wnd_hook_at(WND_HOOK_MAX - 1), nullptr) << "the last slot becomes empty";
  EXPECT_EQ(wnd_hook_add(many[WND_HOOK_MAX]), 0);
  EXPECT_EQ(wnd_hook_add(nullptr), 1);
}

TEST_F(WindowTest, RemovalDuringDispatchSkipsNobody) {
  trace.clear();
  wnd_hook_add(hook_a);
  wnd_hook_add(self_removing);
  wnd_hook_add(hook_c);
  wnd_hook_add(hook_d);
  // No hook handles WM_USER+3, so the trace depends on the chain alone.
  main_wnd_proc(hwnd, WM_USER + 3, 0, 0);
  EXPECT_EQ(trace, "arcd") << "the hook after a self-removing one still sees the message";
  // hook_c has moved into the slot of the removed hook. A plain walk by index would have gone on
  // to slot 2 and missed it.
  EXPECT_EQ(wnd_hook_at(1), hook_c);

  trace.clear();
  // self_removing is already gone, so these three calls empty the table for the second case.
  wnd_hook_remove(hook_a);
  wnd_hook_remove(hook_c);
  wnd_hook_remove(hook_d);
  wnd_hook_add(removes_c);
  wnd_hook_add(hook_c);
  wnd_hook_add(hook_d);
  main_wnd_proc(hwnd, WM_USER + 3, 0, 0);
  // hook_d moved forward one slot when hook_c was removed, and must still be called once.
  EXPECT_EQ(trace, "xd") << "a hook removed earlier in the same message is not called";
}

TEST_F(WindowTest, NestedPumpKeepsTheOuterResult) {
  wnd_hook_add(nesting);
  // Needed to give the inner WM_USER+1 a result of its own, 22, which must not reach the outer
  // caller.
  wnd_hook_add(hook_b);
  trace.clear();
  EXPECT_EQ(main_wnd_proc(hwnd, WM_USER + 5, 0, 0), 55);
  EXPECT_NE(trace.find('b'), std::string::npos) << "the nested message was dispatched";
}

TEST_F(WindowTest, PumpCountsAndDestroyPostsQuit) {
  for (int i = 0; i < 3; i++) host_post_message(hwnd, WM_USER + 9, (WParam)i, 0);
  // The pump returns the number of messages it took: three, then none from the empty queue.
  EXPECT_EQ(wnd_pump_messages(), 3);
  EXPECT_EQ(wnd_pump_messages(), 0);
  // WM_DESTROY is seen by no hook and posts the quit message with code 0.
  wnd_hook_add(hook_c);
  trace.clear();
  // hook_c is in the chain, so the empty trace below shows that the procedure answers WM_DESTROY
  // before it gets to the hooks.
  EXPECT_EQ(main_wnd_proc(hwnd, WM_DESTROY, 0, 0), 1);
  EXPECT_EQ(trace, "");
  auto seen = drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg, (uint32_t)WM_QUIT);
  EXPECT_EQ(seen[0].wp, 0u);
}

TEST_F(WindowTest, QuitEndsTheProcessWithItsCode) {
  // In this style the child process runs the test program again from the start instead of going on
  // from a fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        host_post_quit(7);
        wnd_pump_messages();
        std::exit(99);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure) {
  // No hook handles WM_CLOSE: the default procedure destroys the window, which quits.
  host_post_message(hwnd, WM_CLOSE, 0, 0);
  // Messages are taken one by one here, because wnd_pump_messages would end the test process on
  // the WM_QUIT that follows.
  HostMsg m;
  ASSERT_TRUE(host_peek_message(&m));
  host_dispatch_message(m);
  EXPECT_FALSE(host_window_exists(hwnd));
  ASSERT_TRUE(host_peek_message(&m));
  EXPECT_EQ(m.msg, (uint32_t)WM_QUIT);
  // A fresh window for the tear-down.
  hwnd = host_window_create("test", 0, 0, 64, 64, main_wnd_proc);
  ASSERT_NE(hwnd, 0u);
}

TEST_F(WindowTest, PostingFromOtherThreads) {
  std::vector<std::thread> ts;
  // t is captured by value, so each thread keeps its own number, sent as wParam, while the loop
  // goes on.
  for (int t = 0; t < 4; t++)
    ts.emplace_back([this, t] {
      for (int i = 0; i < 250; i++) host_post_message(hwnd, WM_USER + 20, (WParam)t, i);
    });
  // All threads are joined before the queue is read, so the full 4 x 250 = 1000 messages are in
  // it.
  for (auto& t : ts) t.join();
  auto seen = only(drain(), {WM_USER + 20});
  ASSERT_EQ(seen.size(), 1000u);
  // Starting at -1 makes 0 the first number expected from each thread. Messages of different
  // threads may mix freely; only the order within a thread is checked.
  int last[4] = {-1, -1, -1, -1};
  for (const Seen& s : seen) {
    EXPECT_EQ(s.lp, last[s.wp] + 1) << "one thread's messages keep their order";
    last[s.wp] = (int)s.lp;
  }
}

TEST_F(WindowTest, TitleIsCutToTheBuffer) {
  std::string long_title(300, 'T');
  long_title[258] = (char)0x82;   // a double-byte character across the 259-byte limit
  long_title[259] = (char)0xA0;
  host_window_set_title(hwnd, long_title.c_str());
  // 259 bytes would take in the lead byte at index 258 without its trail byte, so the cut moves
  // back to 258.
  EXPECT_EQ(std::string(wnd_get_title()), std::string(258, 'T'));
  host_window_set_title(hwnd, "\x83\x65\x83\x58\x83\x67");   // テスト
  EXPECT_STREQ(wnd_get_title(), "\x83\x65\x83\x58\x83\x67");
}
