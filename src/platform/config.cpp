// Configuration keys (see config.h).
#include "platform/config.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "host/sys.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/shellvalues.h"

namespace {

// Answers each configuration query by looking the key up in the loaded list of env.h on first use
// and keeping the result in a file-level record. The getters are thin: they pass their record to
// cached, which compares the cache with a "not read yet" marker and calls env_get_int or
// env_get_string on a match. The configuration must therefore be loaded before the first getter
// runs, or the built-in default is cached and stays. A few getters add a step, such as a computed
// default or a menu update, and cfg_reset_caches puts every record back to unread.
constexpr int kStringCache = 2048;   // bytes of a cached text, terminator included

// One integer setting. While cache equals start the key counts as unread, so start should be a
// number the key is unlikely to hold, and both fields must begin equal or the first read is
// skipped.
struct IntKey {
  const char* key;
  int def;
  int start;
  int cache;
};

// One text setting. It needs no start field because an empty cache is the unread mark.
struct TextKey {
  const char* key;
  const char* def;   // UTF-8 source text (cp932_text converts it once)
  std::string cache;
};

// The record is taken by reference so that the value read stays in it. A configured value equal to
// start is still returned correctly; it just costs a list search on each call. A value without
// digits reads as 0, not as the default: MAX_FPS set to "fast" gives 0, not 1000.
int cached(IntKey& k) {
  if (k.cache == k.start) k.cache = env_get_int(k.key, k.def);
  return k.cache;
}

// The pointer returned is into the record's own string, so callers don't free it, and one that
// needs the text beyond cfg_reset_caches must copy it.
const char* cached(TextKey& k) {
  if (k.cache.empty()) {
    char buf[kStringCache];
    // At most 2047 bytes and a terminator reach buf, well above the 511 bytes env_load stores for
    // a value. A key written without a value is not stored at all, so it gets the default here.
    env_get_string(k.key, buf, kStringCache, cp932_text(k.def));
    k.cache = buf;
  }
  return k.cache.c_str();
}

// Start and cache are both -1, which suits switches, volumes and speeds. The semicolon is part of
// the macro, so the lines using it carry none.
#define INT_KEY(var, key, def) IntKey var{key, def, -1, -1};
#define TEXT_KEY(var, key, def) TextKey var{key, def, std::string()};

// Written out because the unread mark is 0 here: a size of 0 is not kept and sends the next call
// back to the configuration.
IntKey k_client_width{"CLIENT_WIDTH", 640, 0, 0};
IntKey k_client_height{"CLIENT_HEIGHT", 480, 0, 0};
// The mark is -999 so that small negative offsets, -1 among them, can be cached like other values.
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
// cfg_reset_caches walks this table and int_keys, so a new key must be added to one of them as
// well, or its old value survives a reset.
TextKey* const text_keys[] = {
    &k_title, &k_startup, &k_reg_global, &k_reg_local, &k_inst_fol, &k_inst_to, &k_cache_folder,
    &k_help_file, &k_capture_name, &k_alt_gender, &k_support_url, &k_support_str, &k_fc_name,
    &k_fc_name2,
};

}  // namespace

// ---- configuration keys ----
int cfg_client_width() { return cached(k_client_width); }
int cfg_client_height() { return cached(k_client_height); }
// Overwrites the caches directly, so after a call with 800 and 600 the getters return those
// without consulting the file. Passing 0 for a side makes its getter read the key again. A wide
// default that is already cached does not follow the new size.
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

// Does the work of cached itself because the fallback depends on the client size at the time of
// the first read; the 0 in the key's record is not used.
int cfg_default_is_wide() {
  if (k_default_is_wide.cache == k_default_is_wide.start) {
    // A client height of 0 has no aspect: it counts as wider than any limit instead of
    // dividing by zero.
    int w = cfg_client_width(), h = cfg_client_height();
    int def = 0;
    // Aspect times 100, with the fraction dropped: 640 by 480 gives 133 and so 1, 1280 by 720
    // gives 177 and so 0. A ratio such as 1.358 becomes 135 and still passes. The 64-bit product
    // keeps a large width from overflowing.
    if (h != 0) def = ((int64_t)w * 100 / h <= 135) ? 1 : 0;
    // A DEFAULTISWIDE entry in the file overrides the computed value.
    k_default_is_wide.cache = env_get_int(k_default_is_wide.key, def);
  }
  return k_default_is_wide.cache;
}

int cfg_fit_to_screen() { return cached(k_fit_to_screen); }
int cfg_ignore_screen_mode() { return cached(k_ignore_screen_mode); }
int cfg_disable_fs_menu_mouse() { return cached(k_disable_fs_menu_mouse); }
// No getter here checks a range: MAX_FPS 0 comes back as 0, so a caller that divides by it has to
// test first.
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
  // Must be taken before cached runs, since that call fills the cache and would make the first
  // read look like a later one.
  bool first = k_load_save_disable.cache == k_load_save_disable.start;
  int v = cached(k_load_save_disable);
  const CfgLinks& links = cfg_links();
  // Only the exact value 1 triggers the menu change, and only on the call that reads it. The
  // menu_enable link has to be in place by then, because later calls find the value cached and
  // skip this step.
  if (first && v == 1 && links.menu_enable) {
    // Disables four consecutive ids, 40009 to 40012, both ends included.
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
// Looks at the cache without filling it, so calling this first neither reads the file nor fixes
// the value that cfg_tategaki will find.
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
// The default is "-" too, so an absent key also gives null, and callers must test for it before
// using the text.
const char* cfg_alt_gender() {
  const char* v = cached(k_alt_gender);
  return std::strcmp(v, "-") == 0 ? nullptr : v;
}
int cfg_quickload_failsafe_default() { return cached(k_quickload_failsafe); }
int cfg_quicksave_failsafe_default() { return cached(k_quicksave_failsafe); }
// The value 2 selects the second font and every other number the first. Both operands are named
// records of one type, so the conditional yields the record itself and cached fills the real
// cache, not a copy.
const char* cfg_fc_name(int which) { return cached(which == 2 ? k_fc_name2 : k_fc_name); }
int cfg_fc_height(int which) { return cached(which == 2 ? k_fc_height2 : k_fc_height); }
int cfg_fc_width(int which) { return cached(which == 2 ? k_fc_width2 : k_fc_width); }
int cfg_fc_proportional(int which) { return cached(which == 2 ? k_fc_proportional2 : k_fc_proportional); }
const char* cfg_support_url() { return cached(k_support_url); }
const char* cfg_support_str() { return cached(k_support_str); }

// Discards a size given to cfg_client_size_set along with the values read, and ends the life of
// text pointers handed out earlier. The loaded list is left alone, so the next reads see new
// values only if the configuration was loaded again.
void cfg_reset_caches() {
  for (IntKey* k : int_keys) k->cache = k->start;
  for (TextKey* k : text_keys) k->cache.clear();
}
