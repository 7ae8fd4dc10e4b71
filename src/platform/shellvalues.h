// The values the shell keeps in the settings key of the registry, the settings computed from the
// desktop or from other settings, and the links through which they reach the modules that act on
// them.
#pragma once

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

// Test hook: the desktop facts forgotten, every value back to its start and the first-call
// repair of the movie method armed again.
void cfg_shell_values_reset();
