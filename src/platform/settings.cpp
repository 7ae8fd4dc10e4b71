// User settings (stand-in until the user settings are built; see settings.h).
#include "platform/settings.h"

#include "platform/config.h"
#include "platform/registry.h"

void user_settings_load() {}

int cfg_save_screen_pos() {
  return reg_read_int(cfg_reg_global(), cfg_reg_local(), "SaveScreenpos", 1);
}

int cfg_font_bold() { return reg_read_int(cfg_reg_global(), cfg_reg_local(), "FontBold", 0); }
int cfg_font_shadow() { return reg_read_int(cfg_reg_global(), cfg_reg_local(), "FontShadow", 1); }
int cfg_fuchidori() { return reg_read_int(cfg_reg_global(), cfg_reg_local(), "Fuchidori", 1); }
int font_proportional_get() { return 0; }
int extra_font_find(const char*) { return 0; }
int cfg_quickload_failsafe() { return cfg_quickload_failsafe_default(); }
int cfg_quicksave_failsafe() { return cfg_quicksave_failsafe_default(); }
