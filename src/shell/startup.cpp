// Start-up, the restart loop and shutdown.
//
// The order of start-up is fixed: the run mode comes from the first mounts, the configuration
// file decides everything after it, the single-instance lock and the abnormal-end flag come
// before any data is mounted, the window before the screen page, and "$init@GLOBAL" runs once
// before the restart loop hands control to the interpreter for good.
#include "shell/hddcache.h"
#include "shell/instance.h"
#include "shell/shutdown.h"
#include "shell/startup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "graphics/display.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/clock.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "host/msgbox.h"
#include "host/rng.h"
#include "host/signal.h"
#include "host/sys.h"
#include "host/ui.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/shellvalues.h"
#include "platform/env.h"
#include "platform/hash.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resfs.h"
#include "platform/settings.h"
#include "platform/util.h"
#include "platform/wnd.h"
#include "resources/strings.h"
#include "script/debuglink.h"
#include "script/error.h"
#include "script/event.h"
#include "script/input.h"
#include "script/object.h"
#include "script/reset.h"
#include "script/savedata.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/vm.h"
#include "shell/devtools.h"
#include "shell/menu.h"
#include "shell/module.h"
#include "sound/device.h"
#include "sound/movie.h"
#include "text/glyphcache.h"

namespace {

constexpr uint32_t kStartEvent = 0x38579896;
constexpr uintptr_t kForegroundTimer = 0x10002;
constexpr const char* kMciPath = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions";
constexpr const char* kMciNames[] = {"mpg", "mpeg"};

std::string fast_folder;     // F: the fast-read folder while in force
bool clear_cache = false;    // the archive cache is discarded after an abnormal end
int topmost = 0;
std::string command_line;

const char* reg_g() { return cfg_reg_global(); }
const char* reg_l() { return cfg_reg_local(); }

// Pumps the window's messages while folders are indexed, at most every 50 ms.
void pump_while_indexing() {
  static uint32_t last = 0;
  uint32_t now = host_time_ms();
  if ((int32_t)(now - last) < 50 && last != 0) return;
  last = now;
  wnd_pump_messages();
}

// The current directory as engine text: its absolute path when the code page spells it exactly,
// it fits the root folder and it holds no "\\", else "." (the same folder named relatively: a
// lossy or cut path would name another folder, and a backslash in a host folder's name would
// be read as the engine's separator). Nothing changes the current directory while the game runs.
std::string current_dir() {
  std::string buf = hostfs_cwd();
  if (!buf.empty() && buf.find('\\') == std::string::npos) {
    std::string text = utf8_to_cp932(buf);
    if (text.size() <= APP_ROOT_MAX && cp932_to_utf8(text) == buf) return text;
  }
  return ".";
}

// Whether a folder name holds a ".." level, which would lead out of the folder it is put under.
bool leads_upward(const char* name) {
  std::string level;
  for (const char* p = name;; p++) {
    if (*p && cp932_is_lead((unsigned char)*p) && p[1]) {
      level.append(p, 2);
      p++;
      continue;
    }
    if (!*p || *p == '\\' || *p == '/') {
      if (level == "..") return true;
      level.clear();
      if (!*p) return false;
      continue;
    }
    level.push_back(*p);
  }
}

void mount_run_mode_groups() {
  run_mode_set(-2);
  for (const char* g : {"update", "fastdata"}) {
    for (int i = 12; i >= 0; i--) {
      std::string name = i ? std::string(g) + std::to_string(i) : std::string(g);
      int kind = fs_mount(name.c_str(), 0);
      if (kind == FS_KIND_FOLDER) run_mode_set(0);
      else if (kind == FS_KIND_ARC64) run_mode_set(2);
    }
  }
  if (run_mode_get() == -2) run_mode_set(2);
}

// "fastread.inf", else "fastread.txt", in the current directory; empty when neither is there.
std::vector<std::string> fastread_read() {
  for (const char* name : {"fastread.inf", "fastread.txt"}) {
    FILE* f = hostfs_fopen(name, "rb");
    if (!f) continue;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
    std::fclose(f);
    return fastread_parse(text);
  }
  return {};
}

void root_and_base_folder() {
  app_root_set("");
  fast_folder.clear();
  fs_set_base_folder("");
  if (run_mode_get() != 1) {
    std::vector<std::string> lines = fastread_read();
    if (!lines.empty()) fast_folder = lines[0];
  }
  if (!fast_folder.empty()) {
    make_dirs_2((fast_folder + "\\savedata").c_str());
    app_root_set(fast_folder.c_str());
    // The drive-letter test of the platform the engine was made for: the same file system.
    if (hostfs_same_device(fast_folder.c_str(), ".")) fast_folder.clear();
    else fs_set_base_folder(fast_folder.c_str());
  }
  if (!app_root_get()[0]) {
    std::string cwd = current_dir();
    app_root_set(cwd.c_str());
    fs_set_base_folder(cwd.c_str());
  }
  if (cfg_save_to_my_doc() == 1) {
    char docs[260];
    if (leads_upward(cfg_inst_fol()) || leads_upward(cfg_inst_to())) {
      // The saves belong below the documents folder; a name that leads out of it keeps them
      // in the game's own folder instead.
      std::fprintf(stderr, "velmar: SAVETOMYDOC ignored: INSTFOL or INSTTO leads out of the documents folder\n");
    } else if (sys_special_folder_path(SYS_FOLDER_DOCUMENTS, docs)) {
      std::string root = std::string(docs) + "\\" + cfg_inst_fol() + "\\" + cfg_inst_to();
      make_dirs(root.c_str());
      app_root_set(root.c_str());
    }
  }
}

// Ctrl+C before the single-instance lock is held: nothing of the game's is this process's yet
// (a second copy must not touch the running one's settings), so the end is at once.
[[noreturn]] void end_before_the_lock() { std::exit(0); }

void single_instance(const char* title) {
  int r = instance_acquire(title);
  if (r < 0) {
    std::fprintf(stderr, "velmar: the single-instance lock %s cannot be made\n",
                 instance_lock_path(title).c_str());
    std::exit(0);
  }
  if (r == 0) {
    host_message_box(cp932_text("既に起動中です"), title, MB_OK | MB_ICONERROR);
    std::exit(0);
  }
}

void abnormal_end_check() {
  if (reg_read_int(reg_g(), reg_l(), "AbnormalTerminateFlg", 0) != 0 && run_mode_get() == 0) {
    const char* q = cp932_text(
        "前回のプログラム実行時に異常終了が確認されました。\n"
        "繰り返し異常終了が確認される場合はＨＤＤキャッシュの破損が考えられます。\n\n"
        "ＨＤＤキャッシュを破棄しますか？（推奨）\n");
    if (host_message_box(q, cp932_text("異常終了の検出"), MB_YESNO | MB_ICONWARNING) == IDYES)
      clear_cache = true;
  }
  reg_write_string_flush(reg_g(), reg_l(), "AbnormalTerminateFlg", "1");
}

void mci_ext_set() {
  mci_ext_restore();
  for (const char* name : kMciNames) {
    char value[512];
    reg_read_key_string(REG_ROOT_MACHINE, kMciPath, name, "", value, sizeof value);
    reg_write_string(reg_g(), reg_l(), name, value);
    reg_write_key_string(REG_ROOT_MACHINE, kMciPath, name, "MPEGVideo", 0);
  }
}

void mount_data_groups() {
  struct Group {
    const char* name;
    int sound;
    bool cache;
  };
  static const Group groups[] = {
      {"scenario", 0, false}, {"data", 0, true}, {"slowdata", 0, true},
      {"stream", 1, true},    {"voice", 1, true},
  };
  for (const Group& g : groups) {
    for (int i = 12; i >= 0; i--) {
      std::string name = i ? std::string(g.name) + std::to_string(i) : std::string(g.name);
      if (g.cache && !fast_folder.empty()) hdd_cache_sync(name.c_str(), fast_folder.c_str(), clear_cache);
      fs_mount(name.c_str(), g.sound);
    }
  }
  fs_mount(cfg_cache_folder(), 0);
}

// The first function of that key among the loaded objects, newest first; null when none has it.
uint8_t* find_function(uint32_t key) {
  for (TScriptObject* o = object_list_head(); o; o = o->next)
    for (uint32_t i = 0; i < o->func_count; i++)
      if (o->funcs[i].key == key) return o->code + o->funcs[i].offset;
  return nullptr;
}

// Loads the object each round of the restart loop starts with (the restart target, else the
// start object) and points the main frame at its entry. An object without an entry is reported;
// its frame then returns at once, so the main thread ends and the loop starts over instead of
// running from a wrong address.
void enter_start_object() {
  std::string target = vm_restart_target_get();
  TScriptObject* obj;
  const char* shown;
  if (target.empty()) {
    LoadObject(cfg_startup());
    obj = object_read(cfg_startup());
    shown = "start.vls";
  } else {
    obj = object_read(target.c_str());
    shown = target.c_str();
  }
  if (obj->entry < 0) object_no_entry_error(shown);
  if (!target.empty()) vm_restart_target_clear();
  current_frame->ip = obj->entry >= 0 ? obj->code + obj->entry : nullptr;
}

void fire_start_event(int msgwin_flag, int loaded) {
  stack_push_int(msgwin_flag);
  stack_push_string("");
  stack_push_int(loaded);
  hook_fire(kStartEvent, 3, 0);
}

void restart_loop() {
  for (;;) {
    vm_reset();
    int loaded = 0, msgwin = 0;
    enter_start_object();
    int r;
    for (;;) {
      fire_start_event(msgwin, loaded);
      r = vm_run();
      frame_screen_map_release();
      movie_stop_all();
      if (r != VM_LOAD) break;
      vm_reset();
      // A save that cannot be loaded leaves no frames to run: start over from the start object.
      if (save_file_load() != 0) break;
      save_state_restore();
      loaded = 1;
      msgwin = save_loaded_msgwin_flag();
    }
    if (r != VM_RESTART && r != VM_LOAD) return;
  }
}

}  // namespace

std::vector<std::string> fastread_parse(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Lines are read in pieces of 511 bytes, as the reader's buffer holds.
    for (size_t at = 0; at < line.size() || at == 0; at += 511) {
      std::string piece = line.substr(at, 511);
      size_t cut = piece.find(';');
      if (cut != std::string::npos) piece.resize(cut);
      cut = piece.find("//");
      if (cut != std::string::npos) piece.resize(cut);
      size_t b = 0, e = piece.size();
      while (b < e && (unsigned char)piece[b] <= 0x20) b++;
      while (e > b && (unsigned char)piece[e - 1] <= 0x20) e--;
      if (e > b) out.push_back(piece.substr(b, e - b));
      if (line.size() <= 511) break;
    }
  }
  return out;
}

bool app_window_position(int win_x, int win_y, int cw, int ch, const AppDesktop& d, int* x, int* y) {
  int64_t wx = win_x, wy = win_y;
  bool def = wx < (int64_t)d.left - 4 * (int64_t)cw / 5 || wx > (int64_t)d.right - cw / 5;
  if (wy <= d.top) wy = d.top;
  else if (wy >= (int64_t)d.bottom - ch / 3) wy = (int64_t)d.bottom - ch / 3;
  *x = (int)wx;
  *y = (int)wy;
  return !def;
}

int make_dirs(const char* path) {
  if (!path || !*path) return 0;
  int levels = 0;
  for (const char* p = path; *p; p++) {
    if (cp932_is_lead((unsigned char)*p) && p[1]) { p++; continue; }
    if (*p == '\\' || *p == '/') levels++;
  }
  if (levels > 998) return 1;
  return hostfs_mkdirs(path) == 0 ? 0 : 1;
}
int make_dirs_2(const char* path) { return make_dirs(path); }

void notify_startup_window(const char*) {}

void app_atexit() { host_video_quit(); }

int wnd_topmost_set(int on) {
  int prev = topmost;
  if (on >= 0) {
    topmost = on != 0;
    if (WinHandle w = wnd_get_main_window()) host_window_set_topmost(w, topmost != 0);
  }
  return prev;
}
int wnd_topmost_get() { return topmost; }

void app_request_window_mode() { fullscreen_switch(0); }
void app_request_full_screen() { fullscreen_switch(1); }

void mci_ext_restore() {
  for (const char* name : kMciNames) {
    char saved[512];
    reg_read_string(reg_g(), reg_l(), name, "", saved, sizeof saved);
    if (saved[0]) reg_write_key_string(REG_ROOT_MACHINE, kMciPath, name, saved, 0);
  }
  for (const char* name : kMciNames) reg_write_string(reg_g(), reg_l(), name, "");
}

void app_state_save() {
  if (reg_read_int(reg_g(), reg_l(), "AbnormalTerminateFlg", 0) == 0) return;
  bool fs = disp_is_fullscreen();
  reg_write_int(reg_g(), reg_l(), "WinStat", fs ? 1 : 0);
  reg_write_int(reg_g(), reg_l(), "NANIDO", cfg_nanido_get());
  reg_write_int(reg_g(), reg_l(), "GameSpeed", cfg_game_speed_get());
  reg_write_int(reg_g(), reg_l(), "TOPMOST", topmost);
  reg_write_int(reg_g(), reg_l(), "FullScFreq", cfg_full_sc_freq_get());
  reg_write_int(reg_g(), reg_l(), "FullScBits", cfg_full_sc_bits_get());
  int x, y;
  if (!fs && host_window_position(wnd_get_main_window(), &x, &y)) {
    reg_write_int(reg_g(), reg_l(), "WinPosX", x);
    reg_write_int(reg_g(), reg_l(), "WinPosY", y);
  }
  reg_write_string_flush(reg_g(), reg_l(), "AbnormalTerminateFlg", "0");
  mci_ext_restore();
  if (cfg_delete_registry_at_exit()) {
    reg_delete_keys(reg_g(), reg_l());
    reg_delete_keys_machine(reg_g(), reg_l());
  }
}

void app_cleanup() {
  vm_shutdown();
  bool titles = run_mode_get() == 0 && !skip_to_choice_active();
  WinHandle w = wnd_get_main_window();
  if (titles && w) host_window_set_title(w, "KATAZUKE");
  disp_fullscreen_set(0);
  view_release_screen_page();
  if (titles && w) host_window_set_title(w, "KATAZUKE - END");
}

[[noreturn]] void app_shutdown() {
  app_state_save();
  app_cleanup();
  // The quit message's end at once: messages still queued behind it would reach hooks whose
  // engine is already shut down.
  std::exit(0);
}

void app_exit_hook() {
  reg_write_string_flush(reg_g(), reg_l(), "AbnormalTerminateFlg", "0");
  mci_ext_restore();
  app_cleanup();
  host_post_quit(0);
}

void app_main(int argc, char** argv) {
  for (int i = 0; i < argc; i++) {
    if (i) command_line += ' ';
    command_line += argv[i];
  }

  // Ctrl+C and the terminate signal end the game in order at any point from here on; the
  // window system (in place of COM and the common controls), the exit handler, the random seed.
  host_signals_install();
  host_end_set_handler(end_before_the_lock);
  host_video_init();
  std::atexit(app_atexit);
  clear_cache = false;
  rng_seed((uint32_t)std::time(nullptr));
  fs_set_pump_hook(pump_while_indexing);
  modules_install_all();

  // Run mode, processor, configuration file (once more from the executable's folder).
  const char* env_name = resource_string(IDS_ENV_FILE);
  if (!env_name || (unsigned char)env_name[0] <= 0x20) env_name = "velmar.env";
  for (int attempt = 0;; attempt++) {
    // Until the root and base folders are fixed, loose files are looked for in the current
    // directory, so that the configuration file beside the game is found.
    fs_set_base_folder(current_dir().c_str());
    mount_run_mode_groups();
    if (!cpu_has_mmx()) {
      error_box("%s", cp932_text("システム要件を満たしていません。\nＭＭＸ対応ＣＰＵが必須となっております。"));
      std::exit(-1);
    }
    if (fs_exists(env_name)) break;
    std::string dir = attempt == 0 ? sys_exe_dir() : std::string();
    if (dir.empty() || hostfs_chdir(dir.c_str()) != 0) {
      error_box("%s", cp932_text("起動に必要なファイルが不足しています。\n"
                                 "インストールの異常終了、起動するフォルダ異常、等を確認してください。\n"
                                 "ショートカットからの起動は作業フォルダの設定をご確認ください。"));
      std::exit(-1);
    }
    hostfs_invalidate();
  }
  env_load(env_name);

  // Root and base folder.
  root_and_base_folder();

  // Start-up notice.
  const char* title = cfg_title();
  char notice[600];
  std::snprintf(notice, sizeof notice, cp932_text("%s スタートアップ"), title);
  notify_startup_window(notice);

  // Single instance, abnormal end, media handler values. From the lock on, the game's state
  // in the settings is this process's own, and an end the session asks for saves it.
  single_instance(title);
  host_end_set_handler(app_shutdown);
  abnormal_end_check();
  mci_ext_set();

  // Data mounts.
  disp_free_fix_set(cfg_free_fix_client_area());
  bool dev = run_mode_get() == 0;
  if (dev) wait_dlg_open("NAMECACHE");
  mount_data_groups();
  wait_dlg_close();
  disp_topmost_callback_set(wnd_topmost_set);

  // The main window's class, hook, screen page and input.
  int cw = cfg_client_width(), ch = cfg_client_height();
  menu_choose();
  wnd_hook_add(main_wnd_hook);
  view_set_screen_page(nullptr);
  std::atexit(page_free_all);
  input_init();
  input_capslock_set(0);

  // Desktop bounds.
  AppDesktop desk{0, 0, cfg_screen_width(), cfg_screen_height()};

  // Registry values of the shell.
  cfg_shell_values_load();
  char text[1024];
  reg_read_string(reg_g(), reg_l(), "WatchList", "", text, sizeof text);
  watch_list_set(text);
  reg_read_string(reg_g(), reg_l(), "Editor", "none", text, sizeof text);
  editor_set(text);
  topmost = reg_read_int(reg_g(), reg_l(), "TOPMOST", 0) != 0;
  int win_stat = reg_read_int(reg_g(), reg_l(), "WinStat", 0);
  reg_write_string_flush(reg_g(), reg_l(), "WinStat", "0");
  int win_x = reg_read_int(reg_g(), reg_l(), "WinPosX", -9999);
  int win_y = reg_read_int(reg_g(), reg_l(), "WinPosY", -9999);

  // Development: the installed editor.
  if (dev && std::strcmp(editor_get(), "none") == 0) {
    editor_set("");
    const char* found = editor_probe();
    if (found[0]) editor_set(found);
  }

  // The main window.
  int x, y;
  bool at_saved = app_window_position(win_x, win_y, cw, ch, desk, &x, &y);
  if (!at_saved) win_stat = 0;
  if (!at_saved || !cfg_save_screen_pos()) x = y = HOST_POS_DEFAULT;
  WinHandle hwnd = host_window_create(title, x, y, cw, ch, main_wnd_proc);
  if (!hwnd) {
    std::fprintf(stderr, "velmar: the main window cannot be created\n");
    std::exit(-1);
  }
  wnd_set_main_window(hwnd);

  // Status bar, menu, glyph caches, sound, debugger link, showing the window.
  if (dev && !cfg_force_distribute()) status_bar_create();
  menu_adjust();
  cfg_movie_method_init();
  menu_wide_mode_entry();
  cfg_full_screen_fit_set(-1);
  if (!dev) menu_remove_entry(40037);
  cfg_tategaki();
  if (cfg_load_save_disable() == 0) glyph_cache_build();
  dsound_init();  // a failure warns once; the game then runs without sound
  debugger_connect(command_line.c_str());
  if (cfg_plover_menu()) menu_bar_hide();
  host_window_show(hwnd, true);
  menu_refresh();

  // Display set-up.
  DispSetup ds{};
  ds.wide_class = cfg_wide_class();
  ds.shrink_mode = cfg_shrink_mode_get();
  ds.aspect_pref = cfg_detect_wide_monitor() ? ds.wide_class : 0;
  ds.fs_width = cfg_reg_width_get();
  ds.fs_height = cfg_reg_height_get();
  ds.client_width = cw;
  ds.client_height = ch;
  ds.development = dev;
  ds.direct3d = cfg_use_direct3d();
  ds.refresh = cfg_full_sc_freq_get();
  ds.bits = cfg_full_sc_bits_get();
  disp_setup(ds);

  // Hooks, input method, window state, the foreground timer.
  wnd_set_error_hook(app_request_window_mode);
  wnd_set_exit_hook(app_exit_hook);
  disp_toggle_hooks_set(app_request_window_mode, app_request_full_screen);
  ime_disable();
  menu_fullscreen_key_set(cfg_wren_menu() ? VK_F2 : VK_F4);
  host_invalidate(hwnd, nullptr);
  wnd_topmost_set(topmost);
  host_ui_menu_height_watch(view_menu_band_height_set);   // the band's rows follow the window's width
  host_set_timer(hwnd, kForegroundTimer, 100);
  input_space_mode_set(cfg_erase_on_space());

  // Development: the editor template of "fastread.inf".
  if (dev) {
    std::vector<std::string> lines = fastread_read();
    if (lines.size() >= 3 && !editor_get()[0]) editor_set(lines[2].c_str());
  }

  // User settings and the decoded-image budget.
  user_settings_load();
  image_cache_set_budget(image_cache_clamp_budget(mem_available() / 2));

  // The screen page.
  TPage* screen = page_new32(cw, ch, 1);
  if (!screen) {
    std::fprintf(stderr, "velmar: no screen page of CLIENT_WIDTH %d x CLIENT_HEIGHT %d can be made\n", cw, ch);
    std::exit(-1);
  }
  view_set_screen_page(screen);
  disp_apply();

  // The engine, the start object and "$init@GLOBAL".
  vm_reset();
  LoadObject(cfg_startup());
  object_read(cfg_startup());
  uint8_t* init = find_function(crc32_string("$init@GLOBAL"));
  if (!init) {
    error_box("%s", cp932_text("[start.vsl]に $init@GLOBAL 関数がありません"));
  } else {
    current_frame->ip = init;
    hook_lock_set(1);
    vm_run();
    sprite_keep_all();
    page_keep_all();
    hook_keep_all();
    hook_lock_set(0);

    // Full screen at start.
    bool tall = ch > cfg_screen_height();
    int want = (!cfg_free_fix_client_area() && tall) ? 1 : win_stat;
    if (cfg_free_fix_client_area() && tall) disp_window_halve();
    if (!cfg_ignore_screen_mode() && want && cfg_save_screen_pos()) disp_fullscreen_set(1);
    disp_apply();

    restart_loop();
  }

  // The shutdown tail.
  app_shutdown();
}
