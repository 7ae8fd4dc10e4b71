// The main window's menus and its hook (see menu.h).
#include "shell/menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/display.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "host/sys.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/runmode.h"
#include "platform/shellvalues.h"
#include "platform/wnd.h"
#include "resources/menus.h"
#include "script/hooks.h"
#include "script/input.h"
#include "script/request.h"
#include "script/savedata.h"
#include "script/skip.h"
#include "script/vm.h"
#include "shell/aboutdlg.h"
#include "shell/configdlg.h"
#include "shell/devtools.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "shell/sysbuiltins.h"

namespace {

// Builds the main window's menu as a tree of items and answers the messages that reach the
// window's hook. main_wnd_hook passes commands, keys, dropped files and compile results to
// helpers, which post numbered requests or go through the replaceable functions in calls.
// menu_choose must come first, because it rebuilds the tree that menu_adjust and
// menu_wide_mode_entry then trim to the configuration. menu_refresh renews check marks and enabled
// states when a menu is about to open. Edits touch only the tree; redraw hands it to the window.
constexpr uintptr_t kForegroundTimer = 0x10002;
constexpr uint32_t kMsgCompiled = 0x9002;
constexpr uint32_t kMsgCompileFailed = 0x9003;

const char* reg_g() { return cfg_reg_global(); }
const char* reg_l() { return cfg_reg_local(); }

// ---- the real operations behind MenuCalls ----

int real_ask(const char* text) { return question_box("%s", text); }
void real_shutdown() { app_shutdown(); }

void real_dialog(const char* name) {
  struct Dialog {
    const char* name;
    void (*open)();
  };
  static const Dialog dialogs[] = {
      {"speed_config_dialog", speed_config_dialog},   {"volume_config_dialog", volume_config_dialog},
      {"voice_setup_dialog", voice_setup_dialog},     {"select_font_dialog", select_font_dialog},
      {"extra_setup_dialog", extra_setup_dialog},
  };
  for (const Dialog& d : dialogs)
    if (std::strcmp(d.name, name) == 0) return d.open();
  // Names are compared by prefix here, so ABOUTDIALOG_DEBUG and SCREENOPTION_USEDX arrive too, and
  // the full name is passed on for the dialog to tell the variants apart. An unknown name opens
  // nothing.
  if (std::strncmp(name, "ABOUTDIALOG", 11) == 0) about_dialog(name);
  else if (std::strcmp(name, "USERSUPPORT") == 0) user_support_dialog();
  else if (std::strncmp(name, "SCREENOPTION", 12) == 0) screen_option_dialog(name);
}

void real_open_document(const char* target) {
  std::string t = target;
  // The scheme in any case, as the host's opener takes it.
  auto scheme = [&](const char* p) {
    size_t n = std::strlen(p);
    // A bare scheme with nothing after it is not an address and is treated as a file name.
    if (t.size() <= n) return false;
    for (size_t i = 0; i < n; i++)
      if (std::tolower((unsigned char)t[i]) != p[i]) return false;
    return true;
  };
  bool address = scheme("http://") || scheme("https://");
  // An address is only converted to UTF-8; a file name has to be mapped from the engine's naming
  // to a host path.
  std::string host = address ? cp932_to_utf8(t) : hostfs_path(target);
  if (sys_open_document(host.c_str()) != 0)
    std::fprintf(stderr, "velmar: %s is not opened: no existing document or http(s) address\n", host.c_str());
}

MenuCalls defaults() {
  MenuCalls c;
  c.request_try = request_try;
  c.request_post = request_post;
  c.request_current = request_current;
  c.save_allowed = save_allowed;
  c.ask = real_ask;
  c.shutdown = real_shutdown;
  c.dialog = real_dialog;
  c.capture_screen = capture_screen;
  c.compiler_run = compiler_run;
  c.open_document = real_open_document;
  c.editor_open = editor_open;
  c.open_debug_log = open_debug_log;
  return c;
}

MenuCalls calls = defaults();

// ---- the menu ----

std::vector<HostMenuItem> tree;
const char* resource_name = "VELMAR_MAIN";
bool kept = false;        // the menu is kept aside (no bar) and shown only on Alt or F10
bool on_window = true;    // the bar is on the window
uint32_t fullscreen_key = VK_F4;
bool wren = false;        // the edition that remaps the function keys (fixed at the choice)

bool asking = false;      // the closing question is up
bool drop_compile = false;
bool compile_done = false;
int clipboard_count = 0;
bool saver_held = false;  // the screen saver is held off
char drop_path[260];

void build(std::vector<HostMenuItem>& out, std::span<const MenuRes> res) {
  for (const MenuRes& r : res) {
    // A spliced block adds its items at the current level, whereas a popup gets a list of its own
    // below.
    if (r.splice) {
      build(out, std::span<const MenuRes>(r.items, (size_t)r.count));
      continue;
    }
    HostMenuItem it;
    if (!r.label) {
      it.separator = true;
    } else {
      it.label = r.label;
      it.id = r.id;
      it.right = r.right;
      if (r.items) {
        it.popup = true;
        build(it.items, std::span<const MenuRes>(r.items, (size_t)r.count));
      }
    }
    out.push_back(std::move(it));
  }
}

// Every entry of that command id (an id may stand in a popup and on the bar at once).
template <class Fn>
void each_entry(std::vector<HostMenuItem>& items, int id, Fn fn) {
  // A popup's own id is never compared, only those of the entries inside it. fn receives a
  // reference into the vector, so it must not add or erase items.
  for (HostMenuItem& it : items) {
    if (it.popup) each_entry(it.items, id, fn);
    else if (!it.separator && it.id == id) fn(it);
  }
}

void remove_entries(std::vector<HostMenuItem>& items, int id) {
  // The index stays put after an erase because the next item has moved into its place; advancing
  // would skip it. A popup stays even when its last entry is removed.
  for (size_t i = 0; i < items.size();) {
    HostMenuItem& it = items[i];
    if (it.popup) remove_entries(it.items, id);
    if (!it.popup && !it.separator && it.id == id) items.erase(items.begin() + (long)i);
    else i++;
  }
}

void set_enabled(int id, bool on) { each_entry(tree, id, [&](HostMenuItem& it) { it.enabled = on; }); }
void set_checked(int id, bool on) { each_entry(tree, id, [&](HostMenuItem& it) { it.checked = on; }); }

// Hands the menu to the band (nothing while it is off the window).
void redraw() {
  // Off the window, an empty list is handed over and tree is left alone, so the bar can come back
  // with its checks and enabled states without a rebuild.
  static const std::vector<HostMenuItem> none;
  host_ui_menu_set(on_window ? tree : none);
}

void request(int code) {
  // Nothing is posted when request_try returns zero, so callers need not test for that themselves.
  if (calls.request_try(code)) calls.request_post(code);
}

// The help document of "HELP_FILE", read once; "none" (any case) is no document.
std::string help_name;
bool help_read = false;

const char* help_file() {
  std::string& file = help_name;
  bool& read = help_read;
  // A separate flag marks the name as read, because an empty name is a possible result and would
  // otherwise be fetched again on each call.
  if (!read) {
    read = true;
    file = cfg_help_file();
  }
  return file.c_str();
}
bool no_help() { return cp932_casecmp(help_file(), "none") == 0; }

void open_help() {
  if (no_help()) return;
  wnd_call_error_hook();
  calls.open_document(help_file());
}

void movie_method(int m) {
  reg_write_int(reg_g(), reg_l(), "MoviePlayMethod", m);
  // The setting is stored even when no link is installed; the link is optional and has to be
  // tested before the call.
  if (cfg_links().movie_set_method) cfg_links().movie_set_method(m);
}

void skip_by_menu(int mode) {
  input_press_middle();
  skip_set_mode(mode);
}

void about(WinHandle hwnd) {
  if (run_mode_get() != 0) {
    calls.dialog("ABOUTDIALOG");
    return;
  }
  script_pos_remember();
  // The title is left alone while a skip to the next choice is active; the debug dialog opens
  // either way.
  if (!skip_to_choice_active()) {
    char title[300];
    std::snprintf(title, sizeof title, "%s(%d)", script_pos_file(), script_pos_line());
    host_window_set_title(hwnd, title);
  }
  calls.dialog("ABOUTDIALOG_DEBUG");
}

// A menu command; 1 when the id is one of the menu's.
int command(WinHandle hwnd, int id) {
  // The ids run in step with the values: 40018 to 40022 set 0 to 4, so 40020 sets 2. menu_refresh
  // uses the same offset to place the check mark.
  if (id >= 40018 && id <= 40022) {
    cfg_nanido_set(id - 40018);
    return 1;
  }
  if (id >= 40023 && id <= 40026) {
    cfg_game_speed_set(id - 40023);
    return 1;
  }
  switch (id) {
    // Posted, not called, so closing takes the same path through WM_CLOSE and its question as the
    // window's close button.
    case 40001: host_post_message(hwnd, WM_CLOSE, 0, 0); break;
    case 40002: fullscreen_switch(1); break;
    case 40003: fullscreen_switch(0); break;
    case 40004: about(hwnd); break;
    case 40005: calls.dialog("speed_config_dialog"); break;
    case 40006: calls.dialog("volume_config_dialog"); break;
    case 40007: calls.capture_screen(); break;
    case 40008: skip_by_menu(4); break;
    case 40009: request(3); break;
    case 40010:
      // Skipped while request 1 is already the current one.
      if (calls.request_current() != 1) request(1);
      break;
    case 40011: request(4); break;
    case 40012: request(2); break;
    case 40013: skip_by_menu(2); break;
    case 40014: skip_by_menu(3); break;
    case 40015:
      host_key_event(VK_PRIOR, false);
      host_key_event(VK_PRIOR, true);
      break;
    case 40017: return_to_title(); break;
    case 40028: help_open(); break;
    case 40029: wnd_topmost_set(!wnd_topmost_get()); break;
    case 40030:
      if (cfg_no_config()) request(99);
      break;
    case 40034:
      wnd_call_error_hook();
      calls.dialog(cfg_use_direct3d() ? "SCREENOPTION_USEDX" : "SCREENOPTION");
      wnd_topmost_set(wnd_topmost_get());
      break;
    case 40035: calls.dialog("select_font_dialog"); break;
    case 40037: calls.open_debug_log(); break;
    case 40038: calls.dialog("voice_setup_dialog"); break;
    // Switches between off and the configured kind: with cfg_joy_use() at 2, the value alternates
    // between 0 and 2.
    case 40039: cfg_joy_use_set(cfg_joy_use_get() ? 0 : cfg_joy_use()); break;
    case 40040: movie_method(0); break;
    case 40041: calls.dialog("USERSUPPORT"); break;
    case 40042: request(98); break;
    case 40045: request(6); break;
    case 40046: request(5); break;
    case 40047: request(97); break;
    case 40048: request(96); break;
    case 40049: {
      // From 0 the stored value becomes 1 and the entry is checked, from 1 it becomes 0 and the
      // check goes. The setting is written before request 94 is posted, so whoever handles the
      // request finds the new value.
      int old = reg_read_int(reg_g(), reg_l(), "WideMode", 0);
      reg_write_int(reg_g(), reg_l(), "WideMode", 1 - old);
      menu_check(40049, old != 1);
      request(94);
      break;
    }
    case 40050: calls.dialog("extra_setup_dialog"); break;
    case 40052: movie_method(1); break;
    case 40053: movie_method(2); break;
    default: return 0;
  }
  return 1;
}

// The edition's remap of the function keys: F1 to F12, F2 to F4, F3 to F9, F4 to F2, F5 to F3,
// F10 and F12 to F10. F9 is taken before (0: the key was used up).
uint32_t wren_key(uint32_t vk) {
  // One lookup, not a chain: F2 becomes F4 and stays so, although F4 itself becomes F2.
  switch (vk) {
    case VK_F1: return VK_F12;
    case VK_F2: return VK_F4;
    case VK_F3: return VK_F9;
    case VK_F4: return VK_F2;
    case VK_F5: return VK_F3;
    case VK_F12: return VK_F10;
    default: return vk;
  }
}

void key_down(uint32_t vk) {
  if (wren) {
    if (vk == VK_F9) {
      request(97);
      return;
    }
    // From here on the switch sees the remapped key: pressing F4 saves as F2 does, and pressing F1
    // posts request 98 as F12 does.
    vk = wren_key(vk);
  }
  switch (vk) {
    case VK_F1: open_help(); break;
    case VK_F2:
      // Keys bypass the menu, so a greyed entry does not hold them back and the permission is
      // asked again here.
      if (calls.save_allowed()) request(3);
      break;
    case VK_F3: request(1); break;
    case VK_F5:
      if (!cfg_capture_disable()) calls.capture_screen();
      break;
    case VK_F6:
    case VK_F7:
    case VK_F8:
      // The modes match the menu commands: F6 gives 3 like 40014, F7 gives 2 like 40013 and F8
      // gives 4 like 40008.
      if (!cfg_fn_disable()) skip_by_menu(vk == VK_F6 ? 3 : vk == VK_F7 ? 2 : 4);
      break;
    case VK_F9:
      if (!cfg_fn_disable() && cfg_no_config()) request(99);
      break;
    case VK_F11:
      if (run_mode_get() == 0) {
        calls.editor_open(script_pos_file(), script_pos_line());
      } else {
        request(91);
      }
      break;
    case VK_F12: request(98); break;
    case 'C':
      if (run_mode_get() == 0) text_capture_blank_line_copy();
      break;
    default: break;
  }
}

// Alt or F10 with the bar kept aside shows it (or is swallowed); otherwise Alt+F2 and Alt+F3.
int sys_key_down(uint32_t vk) {
  // With DisableMenuPopup set, returning 1 uses the key up. Otherwise the bar is put on the window
  // before 0 lets the key go on; WM_MENUSELECT takes it off again when the menu closes.
  if (kept && (vk == VK_MENU || vk == VK_F10)) {
    if (reg_read_int(reg_g(), reg_l(), "DisableMenuPopup", 0) != 0) return 1;
    on_window = true;
    redraw();
    return 0;
  }
  // These editions have no Alt+F2 and Alt+F3, which elsewhere post the same requests as the
  // entries 40011 and 40012.
  if (cfg_lark_menu() || cfg_wren_menu() || cfg_no_save_as() || cfg_finch_menu()) return 0;
  if (vk == VK_F2) request(4);
  else if (vk == VK_F3) request(2);
  return 0;
}

int close_window() {
  if (cfg_gui_exit_dlg()) {
    request(95);
    return 1;
  }
  // The question box handles messages while it is up, so another WM_CLOSE can arrive; it is used
  // up here and no second box opens.
  if (asking) return 1;
  asking = true;
  if (calls.ask(cp932_text("終了してよろしいですか？"))) calls.shutdown();
  // Reached when the answer is no, and after a yes only if the shutdown call returns.
  reg_write_string_flush(reg_g(), reg_l(), "AbnormalTerminateFlg", "1");
  reg_write_string_flush(reg_g(), reg_l(), "WinStat", "0");
  asking = false;
  return 1;
}

// A dropped file is a host path in the engine's code page: "/" is its only separator (it is never
// the second byte of a character, while "\" may be).
bool compile_source(const std::string& path) {
  // The second test rejects a dot in a folder name: in "/data.old/main" a "/" follows the last
  // dot, so the file has no extension. "/src/main.VLS" passes, since case is ignored.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot);
  return cp932_casecmp(ext.c_str(), ".vls") == 0 || cp932_casecmp(ext.c_str(), ".txt") == 0;
}

void drop_files(WParam drop) {
  if (host_drop_count(drop) > 0) {
    std::string path = host_drop_file(drop, 0);
    wnd_drop_path_set(path.c_str());
    // drop_path is tested because wnd_drop_path_set leaves it empty for a path that does not fit;
    // such a file is not compiled.
    if (drop_path[0] && compile_source(path)) {
      sound_hooks().movie_stop_all();
      // "/game/src/a.vls" gives the folder "/game/src"; a name without a separator gives an empty
      // folder.
      size_t cut = path.rfind('/');
      std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
      // Set before the compiler starts, so that its end message is recognised as belonging to a
      // drop.
      drop_compile = true;
      calls.compiler_run(folder.c_str());
    } else {
      wnd_drop_path_clear();
    }
  }
  // Runs on every path, also when the drop held no file, so the drop handle is always given back.
  host_drop_finish(drop);
}

// The screen saver stays off while auto mode runs or the joystick is used.
void screen_saver_follow() {
  bool hold = auto_mode_active() || cfg_joy_use_get() != 0;
  // The timer calls this again and again; the host is told only when the answer changes.
  if (hold == saver_held) return;
  saver_held = hold;
  host_screen_saver_allow(!hold);
}

}  // namespace

int main_wnd_hook(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_KEYDOWN: key_down((uint32_t)wparam); return 0;
    case WM_SYSKEYDOWN: return sys_key_down((uint32_t)wparam);
    case WM_COMMAND: return command(hwnd, (int)loword(wparam));
    case WM_CLOSE: return close_window();
    case WM_NCHITTEST:
      // The default answer is worked out here and returned as the hook's result, and the 1 marks
      // the message as handled.
      wnd_hook_set_result(host_def_window_proc(hwnd, msg, wparam, lparam));
      return 1;
    case WM_SYSCOMMAND: {
      // Windows keeps the low four bits of a system command for its own use, so they are masked
      // off before comparing.
      uint32_t sc = (uint32_t)wparam & 0xFFF0;
      if ((sc == SC_SCREENSAVE || sc == SC_MONITORPOWER) && (auto_mode_active() || cfg_joy_use_get())) {
        wnd_hook_set_result(1);
        return 1;
      }
      return 0;
    }
    case WM_TIMER:
      // Linux shows a program no other program's windows: no foreground window is remembered.
      if (wparam == kForegroundTimer) screen_saver_follow();
      return 0;
    case WM_INITMENU: menu_refresh(); return 0;
    case WM_MENUSELECT:
      // A menu closed (no menu): a bar kept aside goes away again.
      if (lparam == 0 && hiword(wparam) == 0xFFFF && kept && on_window) {
        on_window = false;
        redraw();
      }
      return 0;
    case WM_DROPFILES: drop_files(wparam); return 0;
    case WM_DRAWCLIPBOARD: clipboard_count++; return 0;
    case kMsgCompiled:
      compile_done = true;
      // Scripts are ended only for a compile that began with a drop, and only in accept mode 2.
      // Any other finished compile just sets the flag that wnd_compile_done_get reports.
      if (drop_accept_get() == 2 && drop_path[0] && drop_compile) {
        threads_end_all();
        sound_hooks().movie_stop_all();
      }
      drop_compile = false;
      return 0;
    case kMsgCompileFailed:
      // The path is dropped so that a failed compile leaves no file for wnd_drop_path_get to
      // report.
      wnd_drop_path_clear();
      compile_done = true;
      drop_compile = false;
      return 0;
    case WM_APP_TERMINATE:
      calls.shutdown();
      return 1;
    default: return 0;
  }
}

void menu_choose() {
  struct Edition {
    int (*key)();
    const char* name;
  };
  static const Edition editions[] = {
      {cfg_lark_menu, "VELMAR_MAIN_LARK"},   {cfg_wren_menu, "VELMAR_MAIN_WREN"},
      {cfg_finch_menu, "VELMAR_MAIN_FINCH"}, {cfg_heron_menu, "VELMAR_MAIN_HERON"},
      {cfg_no_config, "VELMAR_MAIN_NOCONFIG"}, {cfg_use_extra_setup, "VELMAR_MAIN_EXTRAMENU"},
  };
  resource_name = "VELMAR_MAIN";
  wren = cfg_wren_menu() != 0;
  // The table's order is the priority: the first key that is set wins, so with the lark and finch
  // keys both set the lark menu is built. With none set the plain menu stays.
  for (const Edition& e : editions) {
    if (e.key()) {
      resource_name = e.name;
      break;
    }
  }
  tree.clear();
  build(tree, menu_resource(resource_name));
  // The new tree starts with a visible bar. Nothing is redrawn here; the window gets the menu with
  // the next redraw, such as the one that ends menu_adjust.
  kept = false;
  on_window = true;
}

void menu_adjust() {
  if (no_help()) {
    menu_remove_entry(40028);
    menu_remove_entry(40042);
  }
  if (cfg_load_save_disable() == 1)
    for (int id : {40009, 40011, 40010, 40012}) set_enabled(id, false);
  if (cfg_no_save_as() == 1) {
    menu_remove_entry(40011);
    menu_remove_entry(40012);
  }
  if (!cfg_finch_menu() && !cfg_ret_last_sel_enable()) menu_remove_entry(40047);
  if (!cfg_font_sel()) menu_remove_entry(40035);
  if (!cfg_voice_sel()) menu_remove_entry(40038);
  // A stored JoyUse counts only as on or off: a stored 1 with cfg_joy_use() at 2 turns on 2.
  // Without joystick support the entry goes and the setting is not touched.
  if (!cfg_joy_use()) menu_remove_entry(40039);
  else cfg_joy_use_set(reg_read_int(reg_g(), reg_l(), "JoyUse", 0) ? cfg_joy_use() : 0);
  if (cfg_capture_disable() == 1) set_enabled(40007, false);
  if (cfg_fn_disable() == 1)
    for (int id : {40014, 40013, 40008, 40030}) menu_remove_entry(id);
  // Needed even when no entry was removed, because set_enabled changes only the tree.
  redraw();
}

void menu_wide_mode_entry() {
  if (!cfg_wide_mode_menu()) menu_remove_entry(40049);
  else set_checked(40049, reg_read_int(reg_g(), reg_l(), "WideMode", 0) != 0);
  redraw();
}

void menu_remove_entry(int id) {
  remove_entries(tree, id);
  redraw();
}

void menu_bar_hide() {
  // kept makes the hiding temporary: it lets Alt or F10 bring the bar up and tells the hook to
  // take it off afterwards. Clearing on_window alone would leave no key to show it.
  kept = true;
  on_window = false;
  redraw();
}

void menu_refresh() {
  bool fs = disp_is_fullscreen();
  set_checked(40002, fs);
  set_checked(40003, !fs);
  bool can_save = calls.save_allowed() && !input_is_disabled();
  for (int id : {40009, 40011, 40045}) set_enabled(id, can_save);
  set_checked(40029, wnd_topmost_get() != 0);
  set_enabled(40048, next_choice_available());
  set_enabled(40047, prev_choice_available());
  // A setting that was never stored reads as 2, so 40053 is checked by default.
  int method = reg_read_int(reg_g(), reg_l(), "MoviePlayMethod", 2);
  set_checked(40040, method == 0);
  set_checked(40052, method == 1);
  set_checked(40053, method == 2);
  // Each entry is set in turn, so the old mark goes as the new one comes; a value outside 0 to 4
  // leaves all five unchecked.
  for (int i = 0; i <= 4; i++) set_checked(40018 + i, cfg_nanido_get() == i);
  for (int i = 0; i <= 3; i++) set_checked(40023 + i, cfg_game_speed_get() == i);
  redraw();
}

void menu_fullscreen_key_set(uint32_t vk) { fullscreen_key = vk; }

void help_open() {
  // The entries may still be present if menu_adjust has not run; choosing one then removes both.
  // The F1 key goes straight to open_help, which does nothing in that case.
  if (no_help()) {
    menu_remove_entry(40028);
    menu_remove_entry(40042);
    return;
  }
  open_help();
}

void menu_enable(int id, int enabled) {
  set_enabled(id, enabled != 0);
  redraw();
}
void menu_check(int id, int checked) {
  set_checked(id, checked != 0);
  redraw();
}

const std::vector<HostMenuItem>& menu_tree() { return tree; }
const char* menu_resource_name() { return resource_name; }
bool menu_bar_shown() { return on_window; }

const HostMenuItem* menu_find(int id) {
  // The first match in menu order is kept, with popups searched where they stand; null means no
  // such entry. The pointer leads into the tree and is invalid once entries are removed or the
  // menu is rebuilt.
  const HostMenuItem* found = nullptr;
  each_entry(tree, id, [&](HostMenuItem& it) {
    if (!found) found = &it;
  });
  return found;
}

void wnd_drop_path_set(const char* path) {
  // Null, an empty string and a path of 260 bytes or more all end as an empty drop path; 259 bytes
  // plus the terminator just fit.
  size_t n = path ? std::strlen(path) : 0;
  if (n > sizeof drop_path - 1) n = 0;   // a path that does not fit is no drop path
  if (n) std::memcpy(drop_path, path, n);
  drop_path[n] = '\0';
}
const char* wnd_drop_path_get() { return drop_path; }
void wnd_drop_path_clear() { drop_path[0] = '\0'; }

int wnd_clipboard_count_take() {
  // Reading also clears the count, so each clipboard change is reported once.
  int n = clipboard_count;
  clipboard_count = 0;
  return n;
}
bool wnd_compile_done_get() { return compile_done; }
void wnd_compile_done_clear() { compile_done = false; }

// The whole set is replaced by a copy, so the caller's structure may go away, but each function
// the menu can reach must be filled in. Null restores the real operations.
void menu_calls_set(const MenuCalls* c) { calls = c ? *c : defaults(); }

void menu_reset() {
  calls = defaults();
  tree.clear();
  resource_name = "VELMAR_MAIN";
  wren = false;
  kept = false;
  on_window = true;
  asking = drop_compile = compile_done = false;
  clipboard_count = 0;
  drop_path[0] = '\0';
  // Clearing the flag is enough: the next help_file call overwrites the old name.
  help_read = false;
  redraw();
}
