// Display modes (stand-in until the display module is built; see display.h).
#include "graphics/display.h"

// Stores the settings and hooks handed to its setters, each call replacing the last. The free-size
// flag is reduced to 0 or 1, and the window is reported as not full screen whatever was stored.
static int free_fix = 0;
static int (*topmost_fn)(int) = nullptr;
static DispSetup setup{};
static void (*toggle_fs)() = nullptr;
static void (*toggle_win)() = nullptr;

void disp_free_fix_set(int on) { free_fix = on != 0; }
void disp_topmost_callback_set(int (*fn)(int)) { topmost_fn = fn; }
void disp_setup(const DispSetup& s) { setup = s; }
void disp_apply() {}
void disp_window_halve() {}
void disp_toggle_hooks_set(void (*in_fullscreen)(), void (*in_window)()) {
  toggle_fs = in_fullscreen;
  toggle_win = in_window;
}

bool disp_is_fullscreen() { return false; }
void disp_fullscreen_set(int) {}
