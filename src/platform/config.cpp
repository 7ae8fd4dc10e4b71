// Configuration keys, shell registry values and computed settings.
#include "platform/config.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "host/sys.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/runmode.h"

namespace {

constexpr int kStringCache = 2048;   // bytes of a cached text, terminator included

struct IntKey {
  const char* key;
  int def;
  int start;
  int cache;
};

struct TextKey {
  const char* key;
  const char* def;   // UTF-8 source text; converted to CP932 once
  std::string cache;
  std::string def_cp932;
  bool def_ready;
};

int cached(IntKey& k) {
  if (k.cache == k.start) k.cache = env_get_int(k.key, k.def);
  return k.cache;
}

const char* cached(TextKey& k) {
  if (k.cache.empty()) {
    if (!k.def_ready) {
      k.def_cp932 = utf8_to_cp932(k.def);
      k.def_ready = true;
    }
    char buf[kStringCache];
    env_get_string(k.key, buf, kStringCache, k.def_cp932.c_str());
    k.cache = buf;
  }
  return k.cache.c_str();
}

#define INT_KEY(var, key, def) IntKey var{key, def, -1, -1};
#define TEXT_KEY(var, key, def) TextKey var{key, def, std::string(), std::string(), false};

IntKey k_client_width{"CLIENT_WIDTH", 640, 0, 0};
IntKey k_client_height{"CLIENT_HEIGHT", 480, 0, 0};
IntKey k_indent_offset{"INDENTOFFSET", 0, -999, -999};
INT_KEY(k_save_to_my_doc, "SAVETOMYDOC", 0)
INT_KEY(k_force_distribute, "FORCEDISTRIBUTE", 0)
INT_KEY(k_free_fix_client_area, "FREEFIXCLIENTAREA", 0)
INT_KEY(k_use_direct3d, "USEDIRECT3D", 0)
INT_KEY(k_detect_wide_monitor, "DETECTWIDEMONITOR", 1)
INT_KEY(k_default_is_wide, "DEFAULTISWIDE", 0)   // default computed at the read
INT_KEY(k_fit_to_screen, "FITTOSCREEN", 0)
INT_KEY(k_ignore_screen_mode, "IGNORESCREENMODE", 0)
INT_KEY(k_disable_fs_menu_mouse, "DISABLEFSMENUMOUSE", 0)
INT_KEY(k_max_fps, "MAX_FPS", 1000)
INT_KEY(k_agg_skip, "AGGSKIP", 0)
INT_KEY(k_movie_method, "MOVIEMETHOD", 1)
INT_KEY(k_lark_menu, "LARKMENU", 0)
INT_KEY(k_wren_menu, "WRENMENU", 0)
INT_KEY(k_finch_menu, "FINCHMENU", 0)
INT_KEY(k_heron_menu, "HERONMENU", 0)
INT_KEY(k_plover_menu, "PLOVERMENU", 0)
INT_KEY(k_no_config, "NOCONFIG", 0)
INT_KEY(k_use_extra_setup, "USEEXTRASETUP", 0)
INT_KEY(k_gui_exit_dlg, "GUIEXITDLG", 0)
INT_KEY(k_no_save_as, "NOSAVEAS", 0)
INT_KEY(k_ret_last_sel_enable, "RETLASTSEL_ENABLE", 0)
INT_KEY(k_font_sel, "FONTSEL", 0)
INT_KEY(k_voice_sel, "VOICESEL", 0)
INT_KEY(k_wide_mode_menu, "WIDEMODEMENU", 0)
INT_KEY(k_joy_use, "JOYUSE", 0)
INT_KEY(k_capture_disable, "CAPTUREDISABLE", 0)
INT_KEY(k_fn_disable, "FNDISABLE", 0)
INT_KEY(k_load_save_disable, "LOADSAVEDISABLE", 0)
INT_KEY(k_delete_registry_at_exit, "DELETEREGISTORYATEXIST", 0)
INT_KEY(k_ctrl_key_default, "CTRLKEYDEF", 0)
INT_KEY(k_caps_mode, "CAPSMODE", 0)
INT_KEY(k_erase_on_space, "ERASEONSPACE", 0)
INT_KEY(k_no_update_on_wait0, "NOUPDATEONWAIT0", 0)
INT_KEY(k_voice_skip_default, "VOICESKIPDEF", 0)
INT_KEY(k_space_indent, "SPACEINDENT", 1)
INT_KEY(k_name_popup, "NAMEPOPUP", 1)
INT_KEY(k_hamideout, "HAMIDEOUT", 1)
INT_KEY(k_kinsoku_type, "KINSOKU_TYPE", 0)
INT_KEY(k_tategaki, "TATEGAKI", 0)
INT_KEY(k_font_cache_smart, "FONTCACHESMART", 0)
INT_KEY(k_effect_speed, "EFFECTSPEED", 1000)
INT_KEY(k_moji_speed, "MOJISPEED", 1000)
INT_KEY(k_auto_speed, "AUTOSPEED", 1000)
INT_KEY(k_music_vol, "MUSICVOL", 650)
INT_KEY(k_sound_vol, "SOUNDVOL", 650)
INT_KEY(k_voice_vol, "VOICEVOL", 1000)
INT_KEY(k_talk_male, "ISTALKMALE", 1)
INT_KEY(k_talk_female, "ISTALKFEMALE", 1)
INT_KEY(k_play_music, "ISPLAYMUSIC", 1)
INT_KEY(k_play_sound, "ISPLAYSOUND", 1)
INT_KEY(k_voice_continue, "ISVOICECONTINUE", 0)
INT_KEY(k_voice_panning, "ISVOICEPANNING", 0)
INT_KEY(k_gender_free, "GENDERFREE", 0)
INT_KEY(k_quickload_failsafe, "QUICKLOAD_FAILSAFE", 2)
INT_KEY(k_quicksave_failsafe, "QUICKSAVE_FAILSAFE", 0)
INT_KEY(k_fc_height, "FC_HEIGHT", 0)
INT_KEY(k_fc_width, "FC_WIDTH", 0)
INT_KEY(k_fc_proportional, "FC_PROPORTIONAL", 0)
INT_KEY(k_fc_height2, "FC_HEIGHT2", 0)
INT_KEY(k_fc_width2, "FC_WIDTH2", 0)
INT_KEY(k_fc_proportional2, "FC_PROPORTIONAL2", 0)

TEXT_KEY(k_title, "TITLEBAR", "ＶＥＬＭＡＲ　スクリプトエンジン")
TEXT_KEY(k_startup, "STARTUP", "start")
TEXT_KEY(k_reg_global, "REG_GLOBAL", "VELMAR_SYSTEM")
TEXT_KEY(k_reg_local, "REG_LOCAL", "VELMAR_RUNTIME")
TEXT_KEY(k_inst_fol, "INSTFOL", "VelmarGames")
TEXT_KEY(k_inst_to, "INSTTO", "VelmarGames")
TEXT_KEY(k_cache_folder, "CACHEFOLDER", "pic_cache")
TEXT_KEY(k_help_file, "HELP_FILE", "none")
TEXT_KEY(k_capture_name, "CAPTURE_NAME", "Capture_")
TEXT_KEY(k_alt_gender, "ALTGENDER", "-")
TEXT_KEY(k_support_url, "SUPPORTURL", "")
TEXT_KEY(k_support_str, "SUPPORTSTR", "")
TEXT_KEY(k_fc_name, "FC_NAME", "")
TEXT_KEY(k_fc_name2, "FC_NAME2", "")

IntKey* const int_keys[] = {
    &k_client_width, &k_client_height, &k_indent_offset, &k_save_to_my_doc, &k_force_distribute,
    &k_free_fix_client_area, &k_use_direct3d, &k_detect_wide_monitor, &k_default_is_wide,
    &k_fit_to_screen, &k_ignore_screen_mode, &k_disable_fs_menu_mouse, &k_max_fps, &k_agg_skip,
    &k_movie_method, &k_lark_menu, &k_wren_menu, &k_finch_menu, &k_heron_menu, &k_plover_menu,
    &k_no_config, &k_use_extra_setup, &k_gui_exit_dlg, &k_no_save_as, &k_ret_last_sel_enable,
    &k_font_sel, &k_voice_sel, &k_wide_mode_menu, &k_joy_use, &k_capture_disable, &k_fn_disable,
    &k_load_save_disable, &k_delete_registry_at_exit, &k_ctrl_key_default, &k_caps_mode,
    &k_erase_on_space, &k_no_update_on_wait0, &k_voice_skip_default, &k_space_indent,
    &k_name_popup, &k_hamideout, &k_kinsoku_type, &k_tategaki, &k_font_cache_smart,
    &k_effect_speed, &k_moji_speed, &k_auto_speed, &k_music_vol, &k_sound_vol, &k_voice_vol,
    &k_talk_male, &k_talk_female, &k_play_music, &k_play_sound, &k_voice_continue,
    &k_voice_panning, &k_gender_free, &k_quickload_failsafe, &k_quicksave_failsafe,
    &k_fc_height, &k_fc_width, &k_fc_proportional, &k_fc_height2, &k_fc_width2, &k_fc_proportional2,
};
TextKey* const text_keys[] = {
    &k_title, &k_startup, &k_reg_global, &k_reg_local, &k_inst_fol, &k_inst_to, &k_cache_folder,
    &k_help_file, &k_capture_name, &k_alt_gender, &k_support_url, &k_support_str, &k_fc_name,
    &k_fc_name2,
};

CfgLinks links;

// Desktop facts, read once. Unknown (0 x 0) until the video runs: class 0, no shrinking.
bool desktop_known = false;
int desk_w = 0, desk_h = 0, wide_class = 0;

// Registry values the shell keeps in memory.
int nanido = 1, game_speed = 1, full_sc_freq = 0, full_sc_bits = 0;
int log_no_voice = 1, log_no_pic = 1, report_no_voice = 0, report_no_pic = 0;
int auto_open_error_line = 1, fast_voice_play = 0;
int joy_use = 0, full_screen_fit = 0;
bool movie_repair_done = false;


int reg_get(const char* name, int def) { return reg_read_int(cfg_reg_global(), cfg_reg_local(), name, def); }
void reg_put(const char* name, int v) { reg_write_int(cfg_reg_global(), cfg_reg_local(), name, v); }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void desktop_read() {
  if (desktop_known) return;
  desktop_known = true;
  desk_w = desk_h = 0;
  if (links.desktop_size) {
    links.desktop_size(&desk_w, &desk_h);
  } else if (sys_screen_size(&desk_w, &desk_h) != 0) {
    desk_w = desk_h = 0;
  }
  wide_class = 0;
  if (desk_h > 0) {
    int64_t r = (int64_t)desk_w * 100 / desk_h;
    wide_class = r <= 135 ? 0 : r < 175 ? 1 : 2;
  }
}

bool distribution() { return run_mode_get() == 1; }

}  // namespace

// ---- configuration keys ----
int cfg_client_width() { return cached(k_client_width); }
int cfg_client_height() { return cached(k_client_height); }
void cfg_client_size_set(int w, int h) {
  k_client_width.cache = w;
  k_client_height.cache = h;
}
const char* cfg_title() { return cached(k_title); }
const char* cfg_startup() { return cached(k_startup); }
const char* cfg_reg_global() { return cached(k_reg_global); }
const char* cfg_reg_local() { return cached(k_reg_local); }
int cfg_save_to_my_doc() { return cached(k_save_to_my_doc); }
const char* cfg_inst_fol() { return cached(k_inst_fol); }
const char* cfg_inst_to() { return cached(k_inst_to); }
const char* cfg_cache_folder() { return cached(k_cache_folder); }
int cfg_force_distribute() { return cached(k_force_distribute); }
int cfg_free_fix_client_area() { return cached(k_free_fix_client_area); }
int cfg_use_direct3d() { return cached(k_use_direct3d); }
int cfg_detect_wide_monitor() { return cached(k_detect_wide_monitor); }

int cfg_default_is_wide() {
  if (k_default_is_wide.cache == k_default_is_wide.start) {
    // A client height of 0 has no aspect: it counts as wider than any limit instead of
    // dividing by zero.
    int w = cfg_client_width(), h = cfg_client_height();
    int def = 0;
    if (h != 0) def = ((int64_t)w * 100 / h <= 135) ? 1 : 0;
    k_default_is_wide.cache = env_get_int(k_default_is_wide.key, def);
  }
  return k_default_is_wide.cache;
}

int cfg_fit_to_screen() { return cached(k_fit_to_screen); }
int cfg_ignore_screen_mode() { return cached(k_ignore_screen_mode); }
int cfg_disable_fs_menu_mouse() { return cached(k_disable_fs_menu_mouse); }
int cfg_max_fps() { return cached(k_max_fps); }
int cfg_agg_skip() { return cached(k_agg_skip); }
int cfg_movie_method() { return cached(k_movie_method); }
int cfg_lark_menu() { return cached(k_lark_menu); }
int cfg_wren_menu() { return cached(k_wren_menu); }
int cfg_finch_menu() { return cached(k_finch_menu); }
int cfg_heron_menu() { return cached(k_heron_menu); }
int cfg_plover_menu() { return cached(k_plover_menu); }
int cfg_no_config() { return cached(k_no_config); }
int cfg_use_extra_setup() { return cached(k_use_extra_setup); }
const char* cfg_help_file() { return cached(k_help_file); }
int cfg_gui_exit_dlg() { return cached(k_gui_exit_dlg); }
int cfg_no_save_as() { return cached(k_no_save_as); }
int cfg_ret_last_sel_enable() { return cached(k_ret_last_sel_enable); }
int cfg_font_sel() { return cached(k_font_sel); }
int cfg_voice_sel() { return cached(k_voice_sel); }
int cfg_wide_mode_menu() { return cached(k_wide_mode_menu); }
int cfg_joy_use() { return cached(k_joy_use); }
int cfg_capture_disable() { return cached(k_capture_disable); }
int cfg_fn_disable() { return cached(k_fn_disable); }

int cfg_load_save_disable() {
  bool first = k_load_save_disable.cache == k_load_save_disable.start;
  int v = cached(k_load_save_disable);
  if (first && v == 1 && links.menu_enable) {
    for (int id = 40009; id <= 40012; id++) links.menu_enable(id, 0);
  }
  return v;
}

const char* cfg_capture_name() { return cached(k_capture_name); }
int cfg_delete_registry_at_exit() { return cached(k_delete_registry_at_exit); }
int cfg_ctrl_key_default() { return cached(k_ctrl_key_default); }
int cfg_caps_mode() { return cached(k_caps_mode); }
int cfg_erase_on_space() { return cached(k_erase_on_space); }
int cfg_no_update_on_wait0() { return cached(k_no_update_on_wait0); }
int cfg_voice_skip_default() { return cached(k_voice_skip_default); }
int cfg_space_indent() { return cached(k_space_indent); }
int cfg_name_popup() { return cached(k_name_popup); }
int cfg_hamideout() { return cached(k_hamideout); }
int cfg_indent_offset() { return cached(k_indent_offset); }
int cfg_kinsoku_type() { return cached(k_kinsoku_type); }
int cfg_tategaki() { return cached(k_tategaki); }
int cfg_tategaki_cached() { return k_tategaki.cache == k_tategaki.start ? 0 : k_tategaki.cache; }
int cfg_font_cache_smart() { return cached(k_font_cache_smart); }
int cfg_effect_speed_default() { return cached(k_effect_speed); }
int cfg_moji_speed_default() { return cached(k_moji_speed); }
int cfg_auto_speed_default() { return cached(k_auto_speed); }
int cfg_music_vol_default() { return cached(k_music_vol); }
int cfg_sound_vol_default() { return cached(k_sound_vol); }
int cfg_voice_vol_default() { return cached(k_voice_vol); }
int cfg_talk_male_default() { return cached(k_talk_male); }
int cfg_talk_female_default() { return cached(k_talk_female); }
int cfg_play_music_default() { return cached(k_play_music); }
int cfg_play_sound_default() { return cached(k_play_sound); }
int cfg_voice_continue_default() { return cached(k_voice_continue); }
int cfg_voice_panning_default() { return cached(k_voice_panning); }
int cfg_gender_free() { return cached(k_gender_free); }
const char* cfg_alt_gender() {
  const char* v = cached(k_alt_gender);
  return std::strcmp(v, "-") == 0 ? nullptr : v;
}
int cfg_quickload_failsafe_default() { return cached(k_quickload_failsafe); }
int cfg_quicksave_failsafe_default() { return cached(k_quicksave_failsafe); }
const char* cfg_fc_name(int which) { return cached(which == 2 ? k_fc_name2 : k_fc_name); }
int cfg_fc_height(int which) { return cached(which == 2 ? k_fc_height2 : k_fc_height); }
int cfg_fc_width(int which) { return cached(which == 2 ? k_fc_width2 : k_fc_width); }
int cfg_fc_proportional(int which) { return cached(which == 2 ? k_fc_proportional2 : k_fc_proportional); }
const char* cfg_support_url() { return cached(k_support_url); }
const char* cfg_support_str() { return cached(k_support_str); }

// ---- desktop and computed settings ----
int cfg_wide_class() {
  desktop_read();
  return wide_class;
}
int cfg_screen_width() {
  desktop_read();
  return desk_w;
}
int cfg_screen_height() {
  desktop_read();
  return desk_h;
}

int cfg_full_sc_wide_get() {
  int def = cfg_wide_class();
  if (def != 0 && cfg_default_is_wide() != 0) def = 0;
  return reg_get("FullScWide5", def);
}

int cfg_shrink_mode_get() {
  if (cfg_client_width() < 1280) return 0;
  int v = reg_get("RegSyukusyou", 0);
  int dw = cfg_screen_width();
  if (dw > 0) {   // an unknown desktop asks for no shrinking
    if (dw < 1280 && v <= 1) v = 1;
    if (dw < 1024 && v <= 2) v = 2;
  }
  return v;
}

int cfg_reg_width_get() {
  int v = reg_get("RegWidth3", cfg_use_direct3d() ? -1 : 0);
  return v <= 0 ? v : clamp(v, 640, 2560);
}

int cfg_reg_height_get() {
  int v = reg_get("RegHeight3", cfg_use_direct3d() ? -1 : 0);
  return v <= 0 ? v : clamp(v, 480, 2560);
}

int cfg_movie_method_init() {
  bool show = cfg_movie_method() != 0;
  if (!movie_repair_done) {
    movie_repair_done = true;
    if (reg_get("AbnormalMovieTerminateFlg", 0) != 0) {
      // The last window movie did not end: step down to a method that did not crash.
      int m = reg_get("MoviePlayMethod", 3);
      static const int with_show[4] = {0, 2, 0, 1};
      static const int without_show[4] = {0, 0, 1, 2};
      if (m >= 0 && m <= 3) m = show ? with_show[m] : without_show[m];
      reg_put("MoviePlayMethod", m);
      reg_put("AbnormalMovieTerminateFlg", 0);
    }
  }
  int method = reg_get("MoviePlayMethod", show ? 2 : 1);
  if (links.movie_set_method) links.movie_set_method(method);
  return method;
}

// ---- registry values the shell keeps ----
void cfg_shell_values_load() {
  nanido = clamp(reg_get("NANIDO", 1), 0, 4);
  game_speed = clamp(reg_get("GameSpeed", 1), 0, 3);
  full_sc_freq = reg_get("FullScFreq", 0);
  full_sc_bits = reg_get("FullScBits", 0);
  log_no_voice = reg_get("LogNoVoice", 1);
  log_no_pic = reg_get("LogNoPic", 1);
  report_no_voice = reg_get("ReprotNoVoice", 0);
  report_no_pic = reg_get("ReprotNoPic", 0);
  auto_open_error_line = reg_get("AutoOpenErrorLine", 1);
  fast_voice_play = reg_get("FastVoicePlay", 0);
}

int cfg_nanido_get() { return nanido; }
void cfg_nanido_set(int v) { nanido = v; }
int cfg_game_speed_get() { return game_speed; }
void cfg_game_speed_set(int v) { game_speed = v; }
int cfg_full_sc_freq_get() { return full_sc_freq; }
void cfg_full_sc_freq_set(int v) { full_sc_freq = v; }
int cfg_full_sc_bits_get() { return full_sc_bits; }
void cfg_full_sc_bits_set(int v) { full_sc_bits = v; }

int cfg_log_no_voice() { return log_no_voice; }
int cfg_log_no_pic() { return log_no_pic; }
int cfg_report_no_voice() { return report_no_voice; }
int cfg_report_no_pic() { return report_no_pic; }
int cfg_auto_open_error_line() { return auto_open_error_line; }
int cfg_fast_voice_play() { return distribution() ? 0 : fast_voice_play; }

void cfg_log_no_voice_set(int v) { reg_put("LogNoVoice", log_no_voice = v); }
void cfg_log_no_pic_set(int v) { reg_put("LogNoPic", log_no_pic = v); }
void cfg_report_no_voice_set(int v) { reg_put("ReprotNoVoice", report_no_voice = v); }
void cfg_report_no_pic_set(int v) { reg_put("ReprotNoPic", report_no_pic = v); }
void cfg_auto_open_error_line_set(int v) { reg_put("AutoOpenErrorLine", auto_open_error_line = v); }
void cfg_fast_voice_play_set(int v) { reg_put("FastVoicePlay", fast_voice_play = v); }

void cfg_joy_use_set(int mode) {
  joy_use = mode;
  reg_put("JoyUse", mode);
  if (links.menu_check) links.menu_check(40039, mode != 0);
  if (links.joy_select) links.joy_select(mode);
}

int cfg_joy_use_get() { return joy_use; }

int cfg_full_screen_fit_set(int fit) {
  if (fit == -1) fit = reg_get("FullScreenFit", cfg_fit_to_screen() == 2 ? 1 : 0);
  full_screen_fit = fit;
  reg_put("FullScreenFit", fit);
  if (links.view_fit_set) links.view_fit_set(fit);
  return fit;
}

int cfg_full_screen_fit_get() { return full_screen_fit; }

// ---- links ----
void cfg_set_links(const CfgLinks& l) { links = l; }
const CfgLinks& cfg_links() { return links; }

void cfg_reset_caches() {
  for (IntKey* k : int_keys) k->cache = k->start;
  for (TextKey* k : text_keys) k->cache.clear();
  desktop_known = false;
  movie_repair_done = false;
  nanido = 1;
  game_speed = 1;
  full_sc_freq = full_sc_bits = 0;
  log_no_voice = log_no_pic = 1;
  report_no_voice = report_no_pic = 0;
  auto_open_error_line = 1;
  fast_voice_play = 0;
  joy_use = 0;
  full_screen_fit = 0;
}
