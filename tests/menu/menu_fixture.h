// The main window's menu and hook on a real window under the offscreen driver, with the
// configuration file and the settings store of each test, and every call the commands make
// outside the menu written to one log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/store.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/runmode.h"
#include "platform/shellvalues.h"
#include "shell/menu.h"
#include "support/bind_all.h"
#include "support/config_text.h"
#include "support/tree_builder.h"
#include "support/window_fixture.h"

namespace menu_test {

inline std::vector<std::string> calls_log;
inline bool try_ok = true;       // what request_try answers
inline int current_request = 0;  // the request being carried out
inline bool can_save = true;
inline int answer = 0;           // the closing question's answer
inline void (*during_question)() = nullptr;

inline void note(const std::string& s) { calls_log.push_back(s); }

inline MenuCalls recorders() {
  MenuCalls c;
  c.request_try = [](int) { return try_ok ? 1 : 0; };
  c.request_post = [](int n) { note("req " + std::to_string(n)); };
  c.request_current = [] { return current_request; };
  c.save_allowed = [] { return can_save; };
  c.ask = [](const char*) {
    note("ask");
    if (during_question) during_question();
    return answer;
  };
  c.shutdown = [] { note("shutdown"); };
  c.dialog = [](const char* name) { note(std::string("dialog ") + name); };
  c.capture_screen = [] { note("capture"); };
  c.compiler_run = [](const char* folder) { note(std::string("compile ") + folder); };
  c.open_document = [](const char* t) { note(std::string("open ") + t); };
  c.editor_open = [](const char* f, int line) { note(std::string("editor ") + f + " " + std::to_string(line)); };
  c.open_debug_log = [] { note("debuglog"); };
  return c;
}

// Everything the commands log, joined with ", ".
inline std::string logged() {
  std::string out;
  for (const std::string& s : calls_log) out += (out.empty() ? "" : ", ") + s;
  return out;
}

class MenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    store_set_dir(tmp_.path().c_str());
    bind_all();
    saved_mode_ = run_mode_get();
  }
  void TearDown() override {
    menu_reset();
    config_text_done();
    cfg_shell_values_reset();
    store_set_dir(nullptr);
    run_mode_set(saved_mode_);
    WindowTest::TearDown();
  }

  // A new start with that configuration file: the menu chosen and adjusted as start-up does.
  void start(const std::string& config, bool development = false) {
    config_load_text(config);
    cfg_shell_values_reset();
    run_mode_set(development ? 0 : 2);
    menu_reset();
    static const MenuCalls rec = recorders();
    menu_calls_set(&rec);
    calls_log.clear();
    try_ok = can_save = true;
    current_request = answer = 0;
    during_question = nullptr;
    menu_choose();
    menu_adjust();
    menu_wide_mode_entry();
    if (!development) menu_remove_entry(40037);
    if (cfg_plover_menu()) menu_bar_hide();
    drain();
  }

  int send(uint32_t msg, WParam wp = 0, LParam lp = 0) { return main_wnd_hook(hwnd, msg, wp, lp); }

  void reg(const char* name, int v) { reg_write_int(cfg_reg_global(), cfg_reg_local(), name, v); }
  int reg(const char* name) { return reg_read_int(cfg_reg_global(), cfg_reg_local(), name, -1); }
  std::string reg_text(const char* name) {
    char buf[64];
    reg_read_string(cfg_reg_global(), cfg_reg_local(), name, "", buf, sizeof buf);
    return buf;
  }

  TempDir tmp_{"velmar-menu"};
  int saved_mode_ = 2;
};

}  // namespace menu_test
