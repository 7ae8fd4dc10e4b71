// Settings of the game: the configuration-file keys with their defaults, read once and cached,
// the values the shell keeps in the settings key of the registry, and the few settings computed
// from the desktop or from other settings.
//
// A cached getter reads its key on the first call and keeps the value; while the value equals
// the cache's start value (-1; -999 for the indent offset; 0 for the client size; an empty text)
// the key is read again on each call. Texts are CP932.
#pragma once

// ---- configuration keys (value, or the default when the key is absent) ----
int cfg_client_width();              // "CLIENT_WIDTH" 640
int cfg_client_height();             // "CLIENT_HEIGHT" 480
void cfg_client_size_set(int w, int h);   // the script gave the screen page another size
const char* cfg_title();             // "TITLEBAR"
const char* cfg_startup();           // "STARTUP" "start"
const char* cfg_reg_global();        // "REG_GLOBAL" "VELMAR_SYSTEM"
const char* cfg_reg_local();         // "REG_LOCAL" "VELMAR_RUNTIME"
int cfg_save_to_my_doc();            // "SAVETOMYDOC" 0
const char* cfg_inst_fol();          // "INSTFOL" "VelmarGames"
const char* cfg_inst_to();           // "INSTTO" "VelmarGames"
const char* cfg_cache_folder();      // "CACHEFOLDER" "pic_cache"
int cfg_force_distribute();          // "FORCEDISTRIBUTE" 0
int cfg_free_fix_client_area();      // "FREEFIXCLIENTAREA" 0
int cfg_use_direct3d();              // "USEDIRECT3D" 0
int cfg_detect_wide_monitor();       // "DETECTWIDEMONITOR" 1
int cfg_default_is_wide();           // "DEFAULTISWIDE": 1 when the client's aspect is at most 1.35
int cfg_fit_to_screen();             // "FITTOSCREEN" 0
int cfg_ignore_screen_mode();        // "IGNORESCREENMODE" 0
int cfg_disable_fs_menu_mouse();     // "DISABLEFSMENUMOUSE" 0
int cfg_max_fps();                   // "MAX_FPS" 1000
int cfg_agg_skip();                  // "AGGSKIP" 0
int cfg_movie_method();              // "MOVIEMETHOD" 1
int cfg_lark_menu();                 // "LARKMENU" 0
int cfg_wren_menu();                 // "WRENMENU" 0
int cfg_finch_menu();                // "FINCHMENU" 0
int cfg_heron_menu();                // "HERONMENU" 0
int cfg_plover_menu();               // "PLOVERMENU" 0
int cfg_no_config();                 // "NOCONFIG" 0
int cfg_use_extra_setup();           // "USEEXTRASETUP" 0
const char* cfg_help_file();         // "HELP_FILE" "none"
int cfg_gui_exit_dlg();              // "GUIEXITDLG" 0
int cfg_no_save_as();                // "NOSAVEAS" 0
int cfg_ret_last_sel_enable();       // "RETLASTSEL_ENABLE" 0
int cfg_font_sel();                  // "FONTSEL" 0
int cfg_voice_sel();                 // "VOICESEL" 0
int cfg_wide_mode_menu();            // "WIDEMODEMENU" 0
int cfg_joy_use();                   // "JOYUSE" 0
int cfg_capture_disable();           // "CAPTUREDISABLE" 0
int cfg_fn_disable();                // "FNDISABLE" 0
int cfg_load_save_disable();         // "LOADSAVEDISABLE" 0; a first 1 greys the save and load entries
const char* cfg_capture_name();      // "CAPTURE_NAME" "Capture_"
int cfg_delete_registry_at_exit();   // "DELETEREGISTORYATEXIST" 0
int cfg_ctrl_key_default();          // "CTRLKEYDEF" 0
int cfg_caps_mode();                 // "CAPSMODE" 0
int cfg_erase_on_space();            // "ERASEONSPACE" 0
int cfg_no_update_on_wait0();        // "NOUPDATEONWAIT0" 0
int cfg_voice_skip_default();        // "VOICESKIPDEF" 0
int cfg_space_indent();              // "SPACEINDENT" 1
int cfg_name_popup();                // "NAMEPOPUP" 1
int cfg_hamideout();                 // "HAMIDEOUT" 1
int cfg_indent_offset();             // "INDENTOFFSET" 0 (start value -999)
int cfg_kinsoku_type();              // "KINSOKU_TYPE" 0
int cfg_tategaki();                  // "TATEGAKI" 0
int cfg_tategaki_cached();           // the value last read by cfg_tategaki (0 before the first read)
int cfg_font_cache_smart();          // "FONTCACHESMART" 0
// The two glyph-cache fonts: which 1 is "FC_NAME", "FC_HEIGHT", "FC_WIDTH", "FC_PROPORTIONAL"
// (empty, 0, 0, 0), which 2 the same keys with "2".
const char* cfg_fc_name(int which);
int cfg_fc_height(int which);
int cfg_fc_width(int which);
int cfg_fc_proportional(int which);
int cfg_effect_speed_default();      // "EFFECTSPEED" 1000
int cfg_moji_speed_default();        // "MOJISPEED" 1000
int cfg_auto_speed_default();        // "AUTOSPEED" 1000
int cfg_music_vol_default();         // "MUSICVOL" 650
int cfg_sound_vol_default();         // "SOUNDVOL" 650
int cfg_voice_vol_default();         // "VOICEVOL" 1000
int cfg_talk_male_default();         // "ISTALKMALE" 1
int cfg_talk_female_default();       // "ISTALKFEMALE" 1
int cfg_play_music_default();        // "ISPLAYMUSIC" 1
int cfg_play_sound_default();        // "ISPLAYSOUND" 1
int cfg_voice_continue_default();    // "ISVOICECONTINUE" 0
int cfg_voice_panning_default();     // "ISVOICEPANNING" 0
int cfg_gender_free();               // "GENDERFREE" 0
const char* cfg_alt_gender();        // "ALTGENDER" "-"; null for "-" (no alternative group)
int cfg_quickload_failsafe_default();   // "QUICKLOAD_FAILSAFE" 2
int cfg_quicksave_failsafe_default();   // "QUICKSAVE_FAILSAFE" 0
const char* cfg_support_url();       // "SUPPORTURL" empty
const char* cfg_support_str();       // "SUPPORTSTR" empty

// ---- desktop and computed settings ----
// Aspect class of the primary screen (computed once): 0 up to 1.35, 1 below 1.75, else 2.
int cfg_wide_class();
int cfg_screen_width();
int cfg_screen_height();
// Registry "FullScWide5", default the aspect class (0 with "DEFAULTISWIDE" set).
int cfg_full_sc_wide_get();
// Window shrink mode 0..2: 0 for a client narrower than 1280, else "RegSyukusyou" raised to
// what the desktop needs (1 below 1280, 2 below 1024).
int cfg_shrink_mode_get();
// Full-screen size "RegWidth3", "RegHeight3" (default 0, -1 with "USEDIRECT3D"); values of 0 or
// less mean not chosen; others are clamped to 640..2560 and 480..2560.
int cfg_reg_width_get();
int cfg_reg_height_get();
// Movie playback method (registry "MoviePlayMethod"), after repairing the choice once per
// process when the last window movie did not end; handed to the movie player and returned.
int cfg_movie_method_init();

// ---- registry values the shell keeps ----
// Reads "NANIDO" (1, kept within 0..4), "GameSpeed" (1, within 0..3), "FullScFreq", "FullScBits"
// and the developer options; start-up calls it once.
void cfg_shell_values_load();
int cfg_nanido_get();
void cfg_nanido_set(int v);
int cfg_game_speed_get();
void cfg_game_speed_set(int v);
int cfg_full_sc_freq_get();
void cfg_full_sc_freq_set(int v);
int cfg_full_sc_bits_get();
void cfg_full_sc_bits_set(int v);
// Developer options ("LogNoVoice" 1, "LogNoPic" 1, "ReprotNoVoice" 0, "ReprotNoPic" 0,
// "AutoOpenErrorLine" 1, "FastVoicePlay" 0); fast voice play is always 0 in distribution.
int cfg_log_no_voice();
int cfg_log_no_pic();
int cfg_report_no_voice();
int cfg_report_no_pic();
int cfg_auto_open_error_line();
int cfg_fast_voice_play();
// Sets a developer option in memory and in the registry (about box).
void cfg_log_no_voice_set(int v);
void cfg_log_no_pic_set(int v);
void cfg_report_no_voice_set(int v);
void cfg_report_no_pic_set(int v);
void cfg_auto_open_error_line_set(int v);
void cfg_fast_voice_play_set(int v);
// Joystick use 0..2: stored, written as "JoyUse", shown as the check of menu entry 40039 and
// handed to the joystick module.
void cfg_joy_use_set(int mode);
int cfg_joy_use_get();
// Full-screen fit: a value, or -1 to read "FullScreenFit" (default 1 when "FITTOSCREEN" is 2);
// written back and applied to the view. Returns the fit in force.
int cfg_full_screen_fit_set(int fit);
int cfg_full_screen_fit_get();

// ---- links to other modules ----
// The shell's settings reach the menu, the joystick, the view, the movie player and the display
// through these; each module installs its own part when it starts. Until then the
// settings are only kept.
struct CfgLinks {
  void (*menu_enable)(int id, int enabled) = nullptr;   // grey or ungrey a menu entry
  void (*menu_check)(int id, int checked) = nullptr;
  void (*joy_select)(int mode) = nullptr;
  void (*view_fit_set)(int fit) = nullptr;
  void (*movie_set_method)(int method) = nullptr;
  void (*desktop_size)(int* w, int* h) = nullptr;        // primary screen size (default: the host's)
};
void cfg_set_links(const CfgLinks& links);
const CfgLinks& cfg_links();

// Test hook: every cache back to its start value, the desktop facts forgotten and the
// first-call repair of the movie method armed again.
void cfg_reset_caches();
