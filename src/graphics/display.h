// Window size, full screen and display modes: the operations start-up calls.
//
// Minimal stand-in: the settings are kept; sizing the window to the view, the full-screen
// modes and the refresh rate arrive with the display module itself.
#pragma once

// "FREEFIXCLIENTAREA": the window may be sized freely.
void disp_free_fix_set(int on);
// Called around display-mode switches with 1 (on), 0 (off) or -1 (re-apply) for always-on-top;
// returns the previous state.
void disp_topmost_callback_set(int (*fn)(int on));

// The display set-up of start-up, in one record.
struct DispSetup {
  int wide_class;       // desktop aspect class
  int shrink_mode;      // 0..2
  int aspect_pref;      // aspect preference (0 unless "DETECTWIDEMONITOR")
  int fs_width, fs_height;   // full-screen size ("RegWidth3", "RegHeight3")
  int client_width, client_height;
  int development;      // room for the status bar
  int direct3d;         // "USEDIRECT3D"
  int refresh, bits;    // "FullScFreq", "FullScBits"
};
void disp_setup(const DispSetup& s);
// Applies the current screen mode to the window again.
void disp_apply();
// Halves a window whose client is taller than the screen ("FREEFIXCLIENTAREA").
void disp_window_halve();
// The full-screen toggle (F4, or F2 with "WRENMENU"): what it runs in full screen and in a window.
void disp_toggle_hooks_set(void (*in_fullscreen)(), void (*in_window)());
// Whether the window is in full screen (never yet), and the switch (nothing yet).
bool disp_is_fullscreen();
void disp_fullscreen_set(int on);
