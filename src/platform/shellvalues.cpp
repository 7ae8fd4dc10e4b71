// Shell registry values and computed settings (see shellvalues.h).
#include "platform/shellvalues.h"

#include <cstdint>

#include "host/sys.h"
#include "platform/config.h"
#include "platform/registry.h"
#include "platform/runmode.h"

namespace {

// Keeps the shell's settings in memory over their registry values and derives display and movie
// choices from the registry, the configuration and the desktop size. Load fills most of the
// copies, and getters then answer without touching the registry. The link table carries changes to
// the menu, joystick, view and movie player; each link is tested before use and may be null. Set
// the links before the first desktop query, because that result is cached.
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

// The flag is set before the query, so a failed read is also kept, as 0 x 0, until the reset. A
// desktop_size link takes the place of the system call.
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
    // Width as a percentage of height, in whole numbers: 1024 x 768 gives 133 (class 0), 1280 x
    // 800 gives 160 (class 1), 1920 x 1080 gives 177 (class 2).
    int64_t r = (int64_t)desk_w * 100 / desk_h;
    wide_class = r <= 135 ? 0 : r < 175 ? 1 : 2;
  }
}

bool distribution() { return run_mode_get() == 1; }

}  // namespace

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
  // Affects the default only; a stored value still wins.
  if (def != 0 && cfg_default_is_wide() != 0) def = 0;
  return reg_get("FullScWide5", def);
}

int cfg_shrink_mode_get() {
  if (cfg_client_width() < 1280) return 0;
  int v = reg_get("RegSyukusyou", 0);
  int dw = cfg_screen_width();
  if (dw > 0) {   // an unknown desktop asks for no shrinking
    // Raises the stored mode to a minimum and never lowers it. With v = 0, a 1152-wide desktop
    // gives 1, while a 1000-wide one passes both tests and gives 2; a stored 3 stays.
    if (dw < 1280 && v <= 1) v = 1;
    if (dw < 1024 && v <= 2) v = 2;
  }
  return v;
}

int cfg_reg_width_get() {
  int v = reg_get("RegWidth3", cfg_use_direct3d() ? -1 : 0);
  // Zero and negative values pass through unclamped, so the defaults -1 and 0 survive; a stored
  // 300 becomes 640.
  return v <= 0 ? v : clamp(v, 640, 2560);
}

int cfg_reg_height_get() {
  int v = reg_get("RegHeight3", cfg_use_direct3d() ? -1 : 0);
  return v <= 0 ? v : clamp(v, 480, 2560);
}

int cfg_movie_method_init() {
  bool show = cfg_movie_method() != 0;
  // The repair runs at most once until the reset, however often this is called.
  if (!movie_repair_done) {
    movie_repair_done = true;
    if (reg_get("AbnormalMovieTerminateFlg", 0) != 0) {
      // The last window movie did not end: step down to a method that did not crash.
      int m = reg_get("MoviePlayMethod", 3);
      static const int with_show[4] = {0, 2, 0, 1};
      static const int without_show[4] = {0, 0, 1, 2};
      // Repeated failures walk 3, 1, 2, 0 with show and 3, 2, 1, 0 without; 0 stays 0. The range
      // test guards the table index.
      if (m >= 0 && m <= 3) m = show ? with_show[m] : without_show[m];
      reg_put("MoviePlayMethod", m);
      // Cleared so that the same failure does not step the method down again at the next start.
      reg_put("AbnormalMovieTerminateFlg", 0);
    }
  }
  // Read after the repair, so a stepped-down method takes effect at once.
  int method = reg_get("MoviePlayMethod", show ? 2 : 1);
  if (links.movie_set_method) links.movie_set_method(method);
  return method;
}

// ---- registry values the shell keeps ----
void cfg_shell_values_load() {
  // Only these two are clamped, and only on loading; their setters store any value.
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
// This setter and the next three change memory only; the registry keeps its old value.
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
// Distribution mode answers 0 but leaves the stored value alone.
int cfg_fast_voice_play() { return distribution() ? 0 : fast_voice_play; }

// The inner assignment updates the memory copy and passes the same value to the registry. The key
// must match the one used on loading, in this and the setters below.
void cfg_log_no_voice_set(int v) { reg_put("LogNoVoice", log_no_voice = v); }
void cfg_log_no_pic_set(int v) { reg_put("LogNoPic", log_no_pic = v); }
void cfg_report_no_voice_set(int v) { reg_put("ReprotNoVoice", report_no_voice = v); }
void cfg_report_no_pic_set(int v) { reg_put("ReprotNoPic", report_no_pic = v); }
void cfg_auto_open_error_line_set(int v) { reg_put("AutoOpenErrorLine", auto_open_error_line = v); }
void cfg_fast_voice_play_set(int v) { reg_put("FastVoicePlay", fast_voice_play = v); }

// Memory and registry are updated before the links are called. Loading does not read "JoyUse", so
// the mode is 0 until this is called.
void cfg_joy_use_set(int mode) {
  joy_use = mode;
  reg_put("JoyUse", mode);
  if (links.menu_check) links.menu_check(40039, mode != 0);
  if (links.joy_select) links.joy_select(mode);
}

int cfg_joy_use_get() { return joy_use; }

int cfg_full_screen_fit_set(int fit) {
  // -1 asks for the stored choice; the value settled on is written back, so a default becomes a
  // stored choice too.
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

// Leaves the registry and the links as they are. The desktop is read again at the next query, and
// the movie repair may run again.
void cfg_shell_values_reset() {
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
