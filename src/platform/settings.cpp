// User settings (stand-in until the user settings are built; see settings.h).
#include "platform/settings.h"

#include "platform/config.h"
#include "platform/registry.h"

void user_settings_load() {}

int cfg_save_screen_pos() {
  return reg_read_int(cfg_reg_global(), cfg_reg_local(), "SaveScreenpos", 1);
}
