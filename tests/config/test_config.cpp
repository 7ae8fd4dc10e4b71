// Configuration keys: defaults, caching, and the settings computed from the desktop and the
// registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/cp932.h"
#include "host/store.h"
#include "platform/config.h"
#include "platform/shellvalues.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/runmode.h"
#include "support/tree_builder.h"

namespace fs = std::filesystem;

namespace {

// The only text the fake reader hands out. Changing it has no effect on lookups until env_free and
// env_load run again, which load() does.
std::string config_text;
// Ignores the file name and reports success for any of them, so the name passed to env_load in
// these tests picks nothing.
bool config_reader(const char*, std::string& out) {
  out = config_text;
  return true;
}

// Read by the desktop_size lambda when it is called, so a test can change the desktop without
// setting the links again.
int desk_w = 1920, desk_h = 1080;
// menu_enable and menu_check both append here. The order between them is kept, but an entry
// doesn't show which of the two made it.
std::vector<std::pair<int, int>> menu_calls;   // (id, value)
// -1 means the link hasn't been called since the last load().
int joy_mode = -1, view_fit = -1, movie_method = -1;

// Puts recorders in place of the menu, joystick, view and movie modules, and a temporary folder in
// place of the user's settings. The store outlives load(): a registry value written for one table
// row is still there for the next unless the test deletes or overwrites it.
class ConfigTest : public ::testing::Test {
 protected:
  // The reader and the links have to be in place before the closing load(""), which reads through
  // the reader. Each test therefore starts from an empty configuration file.
  void SetUp() override {
    store_set_dir(tmp_.path().c_str());
    env_set_reader(config_reader);
    CfgLinks l;
    l.desktop_size = [](int* w, int* h) { *w = desk_w; *h = desk_h; };
    l.menu_enable = [](int id, int on) { menu_calls.push_back({id, on}); };
    l.menu_check = [](int id, int on) { menu_calls.push_back({id, on}); };
    l.joy_select = [](int m) { joy_mode = m; };
    l.view_fit_set = [](int f) { view_fit = f; };
    l.movie_set_method = [](int m) { movie_method = m; };
    cfg_set_links(l);
    load("");
  }
  // Links, caches, reader and store folder are shared by the whole process, so leaving one set
  // would carry over into later tests. The store lets go of the folder here, before tmp_ is
  // destroyed.
  void TearDown() override {
    cfg_set_links(CfgLinks());
    cfg_reset_caches();
    cfg_shell_values_reset();
    env_free();
    env_set_reader(nullptr);
    store_set_dir(nullptr);
  }
  // A new configuration file and fresh caches (a new process, as far as the settings go).
  void load(const std::string& text, int dw = 1920, int dh = 1080) {
    config_text = text;
    env_free();
    env_load("velmar.env");
    // Without these resets the getters would go on returning values cached from the previous text.
    cfg_reset_caches();
    cfg_shell_values_reset();
    desk_w = dw;
    desk_h = dh;
    // Cleared last, so that calls made while loading don't count as the test's own.
    menu_calls.clear();
    joy_mode = view_fit = movie_method = -1;
  }
  // The key comes from REG_GLOBAL and REG_LOCAL of the loaded file. After a load that changes
  // them, both reg() forms work on a different key.
  void reg(const char* name, int v) { reg_write_int(cfg_reg_global(), cfg_reg_local(), name, v); }
  // No test stores -12345, so a missing value can't be mistaken for a stored 0 or -1.
  int reg(const char* name) { return reg_read_int(cfg_reg_global(), cfg_reg_local(), name, -12345); }
  TempDir tmp_{"velmar-config"};
};

// One row per key: def is what get returns when the file doesn't mention the key.
struct IntGetter {
  const char* key;
  int (*get)();
  int def;
};

// Keys must differ from row to row, since the first entry of a key wins. The FC_ getters take a
// number and need a lambda: 1 reads the key without a suffix, 2 the key ending in 2.
const IntGetter kIntGetters[] = {
    {"CLIENT_WIDTH", cfg_client_width, 640}, {"CLIENT_HEIGHT", cfg_client_height, 480},
    {"SAVETOMYDOC", cfg_save_to_my_doc, 0}, {"FORCEDISTRIBUTE", cfg_force_distribute, 0},
    {"FREEFIXCLIENTAREA", cfg_free_fix_client_area, 0}, {"USEDIRECT3D", cfg_use_direct3d, 0},
    {"DETECTWIDEMONITOR", cfg_detect_wide_monitor, 1}, {"FITTOSCREEN", cfg_fit_to_screen, 0},
    {"IGNORESCREENMODE", cfg_ignore_screen_mode, 0}, {"DISABLEFSMENUMOUSE", cfg_disable_fs_menu_mouse, 0},
    {"MAX_FPS", cfg_max_fps, 1000}, {"AGGSKIP", cfg_agg_skip, 0}, {"MOVIEMETHOD", cfg_movie_method, 1},
    {"LARKMENU", cfg_lark_menu, 0}, {"WRENMENU", cfg_wren_menu, 0}, {"FINCHMENU", cfg_finch_menu, 0},
    {"HERONMENU", cfg_heron_menu, 0}, {"PLOVERMENU", cfg_plover_menu, 0}, {"NOCONFIG", cfg_no_config, 0},
    {"USEEXTRASETUP", cfg_use_extra_setup, 0}, {"GUIEXITDLG", cfg_gui_exit_dlg, 0},
    {"NOSAVEAS", cfg_no_save_as, 0}, {"RETLASTSEL_ENABLE", cfg_ret_last_sel_enable, 0},
    {"FONTSEL", cfg_font_sel, 0}, {"VOICESEL", cfg_voice_sel, 0}, {"WIDEMODEMENU", cfg_wide_mode_menu, 0},
    {"JOYUSE", cfg_joy_use, 0}, {"CAPTUREDISABLE", cfg_capture_disable, 0}, {"FNDISABLE", cfg_fn_disable, 0},
    {"LOADSAVEDISABLE", cfg_load_save_disable, 0},
    {"DELETEREGISTORYATEXIST", cfg_delete_registry_at_exit, 0}, {"CTRLKEYDEF", cfg_ctrl_key_default, 0},
    {"CAPSMODE", cfg_caps_mode, 0}, {"ERASEONSPACE", cfg_erase_on_space, 0},
    {"NOUPDATEONWAIT0", cfg_no_update_on_wait0, 0}, {"VOICESKIPDEF", cfg_voice_skip_default, 0},
    {"SPACEINDENT", cfg_space_indent, 1}, {"NAMEPOPUP", cfg_name_popup, 1}, {"HAMIDEOUT", cfg_hamideout, 1},
    {"INDENTOFFSET", cfg_indent_offset, 0}, {"KINSOKU_TYPE", cfg_kinsoku_type, 0},
    {"TATEGAKI", cfg_tategaki, 0}, {"FONTCACHESMART", cfg_font_cache_smart, 0},
    {"EFFECTSPEED", cfg_effect_speed_default, 1000}, {"MOJISPEED", cfg_moji_speed_default, 1000},
    {"AUTOSPEED", cfg_auto_speed_default, 1000}, {"MUSICVOL", cfg_music_vol_default, 650},
    {"SOUNDVOL", cfg_sound_vol_default, 650}, {"VOICEVOL", cfg_voice_vol_default, 1000},
    {"ISTALKMALE", cfg_talk_male_default, 1}, {"ISTALKFEMALE", cfg_talk_female_default, 1},
    {"ISPLAYMUSIC", cfg_play_music_default, 1}, {"ISPLAYSOUND", cfg_play_sound_default, 1},
    {"ISVOICECONTINUE", cfg_voice_continue_default, 0}, {"ISVOICEPANNING", cfg_voice_panning_default, 0},
    {"GENDERFREE", cfg_gender_free, 0}, {"QUICKLOAD_FAILSAFE", cfg_quickload_failsafe_default, 2},
    {"QUICKSAVE_FAILSAFE", cfg_quicksave_failsafe_default, 0},
    {"FC_HEIGHT", [] { return cfg_fc_height(1); }, 0}, {"FC_WIDTH2", [] { return cfg_fc_width(2); }, 0},
    {"FC_PROPORTIONAL", [] { return cfg_fc_proportional(1); }, 0},
    {"FC_HEIGHT2", [] { return cfg_fc_height(2); }, 0},
};

struct TextGetter {
  const char* key;
  const char* (*get)();
  const char* def;   // UTF-8
};

// The defaults are written in UTF-8 and converted before comparing, because the getters return
// CP932 bytes.
const TextGetter kTextGetters[] = {
    {"TITLEBAR", cfg_title, "ＶＥＬＭＡＲ　スクリプトエンジン"}, {"STARTUP", cfg_startup, "start"},
    {"REG_GLOBAL", cfg_reg_global, "VELMAR_SYSTEM"}, {"REG_LOCAL", cfg_reg_local, "VELMAR_RUNTIME"},
    {"INSTFOL", cfg_inst_fol, "VelmarGames"}, {"INSTTO", cfg_inst_to, "VelmarGames"},
    {"CACHEFOLDER", cfg_cache_folder, "pic_cache"}, {"HELP_FILE", cfg_help_file, "none"},
    {"CAPTURE_NAME", cfg_capture_name, "Capture_"}, {"SUPPORTURL", cfg_support_url, ""},
    {"SUPPORTSTR", cfg_support_str, ""}, {"FC_NAME", [] { return cfg_fc_name(1); }, ""},
    {"FC_NAME2", [] { return cfg_fc_name(2); }, ""},
};

TEST_F(ConfigTest, DefaultsAndValuesOfEveryKey) {
  // Runs on the empty text loaded by SetUp, so what comes back is the built-in default.
  for (const IntGetter& g : kIntGetters) EXPECT_EQ(g.get(), g.def) << g.key;
  for (const TextGetter& g : kTextGetters) EXPECT_EQ(std::string(g.get()), utf8_to_cp932(g.def)) << g.key;
  // Its default is a null pointer, not an empty text. It stays out of the table because building a
  // std::string from null is undefined.
  EXPECT_EQ(cfg_alt_gender(), nullptr);

  // Every key read from the file: ints as 7000 + their place in the table, texts as "v<key>".
  std::string text;
  // A different number for each key exposes a getter that reads its neighbour's key: CLIENT_WIDTH
  // gets 7000, CLIENT_HEIGHT 7001. With one line per key the text must stay within the 400 lines
  // that a load reads.
  for (size_t i = 0; i < std::size(kIntGetters); i++) {
    text += std::string(kIntGetters[i].key) + " " + std::to_string(7000 + i) + "\n";
  }
  for (const TextGetter& g : kTextGetters) text += std::string(g.key) + " v" + g.key + "\n";
  text += "ALTGENDER boys\n";
  // The loops above have filled the caches with defaults; only the reset in load() lets the new
  // values through.
  load(text);
  for (size_t i = 0; i < std::size(kIntGetters); i++) {
    EXPECT_EQ(kIntGetters[i].get(), (int)(7000 + i)) << kIntGetters[i].key;
  }
  for (const TextGetter& g : kTextGetters) EXPECT_EQ(std::string(g.get()), std::string("v") + g.key);
  EXPECT_STREQ(cfg_alt_gender(), "boys");
}

// Each cache uses one value to mean "not read yet". When the file itself gives that value, the
// cache still looks unread and the next call goes back to the file.
TEST_F(ConfigTest, CachesKeepTheirFirstValueUnlessItIsTheStartValue) {
  struct Case {
    const char* key;
    int (*get)();
    int start;
  } cases[] = {
      {"CLIENT_WIDTH", cfg_client_width, 0},
      {"INDENTOFFSET", cfg_indent_offset, -999},
      {"MAX_FPS", cfg_max_fps, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A start value is read again on every call ...
    config_text = std::string(c.key) + " " + std::to_string(c.start) + "\n";
    env_free();
    env_load("velmar.env");
    cfg_reset_caches();
    cfg_shell_values_reset();
    EXPECT_EQ(c.get(), c.start);
    config_text = std::string(c.key) + " 77\n";
    // Only the text is loaded again. load() can't be used here, as it would also reset the cache
    // under test.
    env_free();
    env_load("velmar.env");
    EXPECT_EQ(c.get(), 77);
    // ... any other value is kept.
    config_text = std::string(c.key) + " 88\n";
    env_free();
    env_load("velmar.env");
    // The file now says 88, but 77 isn't the start value, so the cache answers without looking.
    EXPECT_EQ(c.get(), 77);
  }
  // The file holds only MAX_FPS at this point, so without this call the getters would give 640 and
  // 480.
  cfg_client_size_set(1024, 768);
  EXPECT_EQ(cfg_client_width(), 1024);
  EXPECT_EQ(cfg_client_height(), 768);

  EXPECT_EQ(cfg_tategaki_cached(), 0);   // not read yet
  load("TATEGAKI 1\n");
  // The file already says 1, but the _cached form never reads it; it shows 1 only after
  // cfg_tategaki() has run.
  EXPECT_EQ(cfg_tategaki_cached(), 0);
  EXPECT_EQ(cfg_tategaki(), 1);
  EXPECT_EQ(cfg_tategaki_cached(), 1);
}

TEST_F(ConfigTest, AspectOfTheClientAndOfTheDesktop) {
  // As width in percent of height, 640 x 480 is 133, 864 x 640 is 135 and 1280 x 720 is 177. The
  // first two give 1 and the last gives 0, unless DEFAULTISWIDE sets it.
  struct { const char* text; int default_is_wide; } clients[] = {
      {"", 1},                                            // 640 x 480
      {"CLIENT_WIDTH 864\nCLIENT_HEIGHT 640\n", 1},       // 135
      {"CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 0},
      {"CLIENT_WIDTH 1280\nCLIENT_HEIGHT 0\n", 0},        // no aspect: no division by zero
      {"CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\nDEFAULTISWIDE 1\n", 1},
  };
  for (auto& c : clients) {
    load(c.text);
    EXPECT_EQ(cfg_default_is_wide(), c.default_is_wide) << c.text;
  }

  // Class 2 begins at 175 percent: 1400 x 800 is exactly 175, while 1399 x 800 falls just short
  // and stays in class 1 with 1280 x 800 (160). 1280 x 1024 and 1024 x 768 (125 and 133) are class
  // 0, as is a desktop without a size.
  struct { int w, h, cls; } desks[] = {
      {1280, 1024, 0}, {1280, 800, 1}, {1920, 1080, 2}, {1024, 768, 0}, {2560, 1080, 2}, {1400, 800, 2},
      {1399, 800, 1}, {0, 0, 0},
  };
  for (auto& d : desks) {
    load("", d.w, d.h);
    EXPECT_EQ(cfg_wide_class(), d.cls) << d.w << "x" << d.h;
    EXPECT_EQ(cfg_screen_width(), d.w);
    EXPECT_EQ(cfg_screen_height(), d.h);
  }

  // "FullScWide5": a wide game on a wide desktop takes the class; a 4:3 game takes 0; the
  // registry value wins.
  load("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 1920, 1080);
  EXPECT_EQ(cfg_full_sc_wide_get(), 2);
  load("", 1920, 1080);
  EXPECT_EQ(cfg_full_sc_wide_get(), 0);
  // The game is still 640 x 480, for which 0 was computed just above, so the 1 can only come from
  // the registry.
  reg("FullScWide5", 1);
  EXPECT_EQ(cfg_full_sc_wide_get(), 1);
}

TEST_F(ConfigTest, ShrinkModeAndFullScreenSize) {
  // For a client of 1280 the result is the larger of the stored mode and the one the desktop width
  // calls for: 0 at 1920, 1 at 1279, 2 at 1023. So a stored 1 on a 1023 desktop becomes 2, and a
  // stored 3 stays 3.
  struct { int client_w, desk_w, stored; int want; } shrink[] = {
      {1024, 800, 2, 0},     // a client below 1280 never shrinks
      {1280, 1920, 0, 0}, {1280, 1279, 0, 1}, {1280, 1023, 0, 2}, {1280, 1023, 1, 2},
      {1280, 1279, 2, 2}, {1280, 1023, 3, 3}, {1280, 1920, 2, 2},
  };
  for (auto& c : shrink) {
    load("CLIENT_WIDTH " + std::to_string(c.client_w) + "\n", c.desk_w, 1000);
    reg("RegSyukusyou", c.stored);
    EXPECT_EQ(cfg_shrink_mode_get(), c.want) << c.client_w << " " << c.desk_w << " " << c.stored;
  }

  load("");
  EXPECT_EQ(cfg_reg_width_get(), 0);
  EXPECT_EQ(cfg_reg_height_get(), 0);
  // Widths are held to 640..2560 and heights to 480..2560, but 0 and -1 pass through unchanged:
  // 320 x 100 gives 640 x 480, and 0 x 0 stays 0 x 0.
  struct { int stored_w, stored_h, w, h; } sizes[] = {
      {320, 100, 640, 480}, {3000, 3000, 2560, 2560}, {-1, -1, -1, -1}, {0, 0, 0, 0}, {1024, 768, 1024, 768},
  };
  for (auto& c : sizes) {
    reg("RegWidth3", c.stored_w);
    reg("RegHeight3", c.stored_h);
    EXPECT_EQ(cfg_reg_width_get(), c.w) << c.stored_w;
    EXPECT_EQ(cfg_reg_height_get(), c.h) << c.stored_h;
  }
  // The last row left 1024 x 768 stored, which would hide the default. With nothing stored, that
  // default is 0, or -1 under USEDIRECT3D 1.
  store_delete_value(STORE_USER, "Software\\VELMAR_SYSTEM\\VELMAR_RUNTIME", "RegWidth3");
  store_delete_value(STORE_USER, "Software\\VELMAR_SYSTEM\\VELMAR_RUNTIME", "RegHeight3");
  load("USEDIRECT3D 1\n");
  EXPECT_EQ(cfg_reg_width_get(), -1);
  EXPECT_EQ(cfg_reg_height_get(), -1);
}

// After a crash the method moves one step along a fixed path. With MOVIEMETHOD 1 the path is 3, 1,
// 2, 0, so a stored 2 becomes 0; with MOVIEMETHOD 0 it is 3, 2, 1, 0, so a stored 2 becomes 1. The
// rows with 0 and 5 stay where they are.
TEST_F(ConfigTest, MovieMethodAfterAnInterruptedMovie) {
  struct Case {
    int movie_method_key, stored, crashed;
    int want;
  } cases[] = {
      {1, -1, 0, 2}, {0, -1, 0, 1},                   // nothing stored: the defaults
      {1, 2, 1, 0}, {1, 1, 1, 2}, {1, 3, 1, 1}, {1, 0, 1, 0}, {1, 5, 1, 5},
      {0, 2, 1, 1}, {0, 1, 1, 0}, {0, 3, 1, 2},
      {1, 2, 0, 2},                                   // no crash: unchanged
      {1, -1, 1, 1},                                  // crash with nothing stored: 3 -> 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.movie_method_key << " " << c.stored << " " << c.crashed);
    load("MOVIEMETHOD " + std::to_string(c.movie_method_key) + "\n");
    // The store keeps values across load(), so a row with stored -1 needs this to find nothing
    // there.
    store_delete_value(STORE_USER, "Software\\VELMAR_SYSTEM\\VELMAR_RUNTIME", "MoviePlayMethod");
    if (c.stored >= 0) reg("MoviePlayMethod", c.stored);
    // Written even when it is 0, because the previous row ends with the flag at 1.
    reg("AbnormalMovieTerminateFlg", c.crashed);
    EXPECT_EQ(cfg_movie_method_init(), c.want);
    EXPECT_EQ(movie_method, c.want);
    EXPECT_EQ(reg("AbnormalMovieTerminateFlg"), 0 );
    // The repair happens once per process: a later crash flag is left for the next start.
    reg("AbnormalMovieTerminateFlg", 1);
    // A second repair would clear the flag, so finding it still 1 below shows there was none.
    // load() also makes the repair possible again for the next row.
    EXPECT_EQ(cfg_movie_method_init(), c.want);
    EXPECT_EQ(reg("AbnormalMovieTerminateFlg"), 1);
  }
}

TEST_F(ConfigTest, SettingsThatReachOtherModules) {
  // A first read of LOADSAVEDISABLE 1 greys the four save and load entries, once.
  load("LOADSAVEDISABLE 1\n");
  EXPECT_EQ(cfg_load_save_disable(), 1);
  // The second read must add nothing: menu_calls is compared as a whole and has room for one round
  // of four entries.
  EXPECT_EQ(cfg_load_save_disable(), 1);
  std::vector<std::pair<int, int>> greyed = {{40009, 0}, {40010, 0}, {40011, 0}, {40012, 0}};
  EXPECT_EQ(menu_calls, greyed);

  menu_calls.clear();
  // One call stores the mode, passes it to the joystick link and ticks the menu entry. The entry
  // gets only on or off: mode 2 arrives there as 1.
  cfg_joy_use_set(2);
  EXPECT_EQ(reg("JoyUse"), 2);
  EXPECT_EQ(joy_mode, 2);
  EXPECT_EQ(cfg_joy_use_get(), 2);
  cfg_joy_use_set(0);
  std::vector<std::pair<int, int>> checks = {{40039, 1}, {40039, 0}};
  EXPECT_EQ(menu_calls, checks);
  EXPECT_EQ(joy_mode, 0);

  // Without a stored value, FITTOSCREEN 2 gives 1 and FITTOSCREEN 1 gives 0; a stored 3 wins over
  // the key.
  struct { const char* text; int stored; int want; } fits[] = {
      {"", -1, 0}, {"FITTOSCREEN 2\n", -1, 1}, {"FITTOSCREEN 1\n", -1, 0}, {"FITTOSCREEN 2\n", 3, 3},
  };
  for (auto& c : fits) {
    load(c.text);
    // Each call below writes its result back, so the previous row's value must go first.
    store_delete_value(STORE_USER, "Software\\VELMAR_SYSTEM\\VELMAR_RUNTIME", "FullScreenFit");
    if (c.stored >= 0) reg("FullScreenFit", c.stored);
    // -1 sets nothing new: it settles on the stored value or the default, then passes that to the
    // view and the registry.
    EXPECT_EQ(cfg_full_screen_fit_set(-1), c.want) << c.text;
    EXPECT_EQ(view_fit, c.want);
    EXPECT_EQ(reg("FullScreenFit"), c.want);   // written back
  }
  EXPECT_EQ(cfg_full_screen_fit_set(4), 4);
  EXPECT_EQ(cfg_full_screen_fit_get(), 4);
}

TEST_F(ConfigTest, ShellValuesFromTheRegistry) {
  // The store is new for this test, so these are the values used when the registry holds none.
  cfg_shell_values_load();
  EXPECT_EQ(cfg_nanido_get(), 1);
  EXPECT_EQ(cfg_game_speed_get(), 1);
  EXPECT_EQ(cfg_log_no_voice(), 1);
  EXPECT_EQ(cfg_log_no_pic(), 1);
  EXPECT_EQ(cfg_report_no_voice(), 0);
  EXPECT_EQ(cfg_auto_open_error_line(), 1);

  reg("NANIDO", 9);
  reg("GameSpeed", -3);
  reg("FullScFreq", 75);
  reg("FastVoicePlay", 1);
  // Registry values reach the getters through this call. Out-of-range ones are pulled in: 9
  // becomes 4 for NANIDO and -3 becomes 0 for GameSpeed.
  cfg_shell_values_load();
  EXPECT_EQ(cfg_nanido_get(), 4);
  EXPECT_EQ(cfg_game_speed_get(), 0);
  EXPECT_EQ(cfg_full_sc_freq_get(), 75);
  run_mode_set(2);
  // The mode is checked at the time of the call. The stored 1 isn't lost, since mode 0 returns it
  // below without another load.
  EXPECT_EQ(cfg_fast_voice_play(), 0);   // never in distribution
  run_mode_set(0);
  EXPECT_EQ(cfg_fast_voice_play(), 1);
  // SetUp and TearDown don't touch the run mode, so what is set here stays for the tests that
  // follow in this process.
  run_mode_set(-2);

  cfg_report_no_voice_set(1);
  // The setter writes through to the registry at once. The value name has to match the setter's
  // letter for letter.
  EXPECT_EQ(reg("ReprotNoVoice"), 1);
  EXPECT_EQ(cfg_report_no_voice(), 1);

  // The settings key follows REG_GLOBAL and REG_LOCAL.
  load("REG_GLOBAL MAKER\nREG_LOCAL TITLE\n");
  // The default key still holds NANIDO 9, which would read as 4, so the 3 proves that the new key
  // is in use.
  reg_write_int("MAKER", "TITLE", "NANIDO", 3);
  cfg_shell_values_load();
  EXPECT_EQ(cfg_nanido_get(), 3);
}

}  // namespace
