// Small scripts through the interpreter with the message window on a 640 x 480 screen page, the
// font double (single-byte characters `width` wide, double-byte ones twice that) at scale 1 so
// that advances are exact, a configuration text of the test's own, and every event the message
// layer raises recorded.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/view.h"
#include "host/font.h"
#include "interp/harness.h"
#include "platform/config.h"
#include "platform/env.h"
#include "script/event.h"
#include "script/hooks.h"
#include "text/backlog.h"
#include "text/font.h"
#include "text/message.h"
#include "text/module.h"

// Event keys the tests look for.
enum : uint32_t {
  EV_OPEN = 0xF7A4C8D8, EV_CLOSE = 0x0D9B7F0E, EV_NAME = 0x44A4FF72, EV_CLEAR = 0x93B38A0B,
  EV_HIDDEN = 0x1A95282E, EV_DRAWN = 0x47BB540C, EV_G = 0xD3CA70E5, EV_X = 0xEC771B85,
  EV_NEWLINE = 0x04AE36BD, EV_PAGE_WAIT = 0x20CE505D, EV_REPLAY_WAIT = 0x7EE67053,
};

// One raised event: its arguments in order (strings in `text`, numbers in `ints`).
struct RaisedEvent {
  uint32_t key;
  std::vector<int32_t> ints;
  std::string text;
};

inline std::vector<RaisedEvent> raised;
inline std::string message_config;

struct MessageTest : InterpTest {
  TPage* screen = nullptr;

  void SetUp() override {
    InterpTest::SetUp();
    text_hooks_install();
    text_builtins_bind();
    env_set_reader([](const char*, std::string& out) {
      out = message_config;
      return true;
    });
    host_font_double_on(HostFontDouble{});
    font_antialias_set(0);
    configure("");
    idle_thread();
    message_set_event_observer([](uint32_t key, const TValue* args, int n) {
      RaisedEvent e{key, {}, {}};
      for (int i = n - 1; i >= 0; i--) {
        if (args[i].type == VT_STRING) e.text = args[i].v.s->text();
        else e.ints.push_back(args[i].v.i);
      }
      raised.push_back(e);
    });
  }
  void TearDown() override {
    message_reset();
    message_replaying_set(0);
    message_set_event_observer(nullptr);
    raised.clear();
    std::memset(backlog_buffer(), 0, BACKLOG_SIZE);
    view_reset();
    page_free_all();
    host_font_double_off();
    font_antialias_set(1);
    env_free();
    env_set_reader(nullptr);
    cfg_reset_caches();
    InterpTest::TearDown();
  }
  // A new configuration text (lines "KEY value"), a fresh screen page and a fresh message
  // state: size 20, width 10, pitch 25, area (0, 0, 200, 100) on the screen page, window open.
  void configure(const std::string& text) {
    message_config = text;
    env_free();
    env_load("velmar.env");
    cfg_reset_caches();
    view_reset();
    page_free_all();
    screen = page_new32(640, 480, 1);
    view_set_screen_page(screen);
    message_reset();
    message_run_record("w", 0);   // empties the page and line texts and the voice lines
    std::memset(backlog_buffer(), 0, BACKLOG_SIZE);
    area(0, 0, 200, 100);
    open_window();
    raised.clear();
  }
  static TFontState& ms() { return *message_state(); }
  void area(int x, int y, int w, int h) {
    TFontState s = font_state_new();
    s.page = screen->handle;
    s.area_x = s.x = x;
    s.area_y = s.y = y;
    s.area_w = w;
    s.area_h = h;
    ms() = s;
  }
  // Opens the window without an event.
  void open_window() {
    message_replaying_set(1);
    call_text("bcalld message_window_open 0\n");
    message_replaying_set(0);
  }
  // Runs the lines as the main thread's entry until the script ends.
  void call_text(const std::string& body) {
    static int serial = 0;
    threads_free_all();
    thread_switch(nullptr);
    start(".entry\n" + body + "ret\n", "m" + std::to_string(++serial));
    run();
    idle_thread();
  }
  // A main thread with nothing to run, for records and events raised from the test itself.
  static void idle_thread() {
    threads_free_all();
    thread_switch(nullptr);
    thread_switch(thread_create(0));
  }
  static std::vector<RaisedEvent> of(uint32_t key) {
    std::vector<RaisedEvent> out;
    for (const RaisedEvent& e : raised)
      if (e.key == key) out.push_back(e);
    return out;
  }
  static std::string sj(const char* utf8) { return utf8_to_cp932(utf8); }
  // The x of each drawn line with the number of characters' worth of width it took.
  static std::vector<std::vector<int32_t>> drawn() {
    std::vector<std::vector<int32_t>> out;
    for (const RaisedEvent& e : of(EV_DRAWN)) out.push_back(e.ints);
    return out;
  }
};
