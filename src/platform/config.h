// Settings of the game: the configuration-file keys with their defaults, read once and cached.
// The values the shell keeps in the settings key of the registry and the settings computed from
// the desktop are in shellvalues.h.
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

// Test hook: every key's cache back to its start value.
void cfg_reset_caches();
