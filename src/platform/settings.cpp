// User settings (stand-in until the user settings are built; see settings.h).
#include "platform/settings.h"

#include "platform/config.h"
#include "platform/registry.h"

// Answers settings queries from the registry or the configuration's defaults. The registry-backed
// ones are read again at every call, so a changed value shows at once. The sound getters share one
// flag: while an override is set, all six answer from its stored copy.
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

namespace {
bool sound_overridden = false;
SoundSettingsValues sound_values{};
}  // namespace

// An override's volume is returned as it is, without asking the music switch; otherwise a
// switched-off switch gives 0 whatever the configured volume.
int cfg_music_volume() {
  if (sound_overridden) return sound_values.music_volume;
  return cfg_play_music_default() ? cfg_music_vol_default() : 0;
}
int cfg_voice_volume() { return sound_overridden ? sound_values.voice_volume : cfg_voice_vol_default(); }
int cfg_sound_volume() { return sound_overridden ? sound_values.sound_volume : cfg_sound_vol_default(); }
int cfg_talk_male_on() { return sound_overridden ? sound_values.talk_male_on : cfg_talk_male_default(); }
int cfg_talk_female_on() { return sound_overridden ? sound_values.talk_female_on : cfg_talk_female_default(); }
int cfg_sound_on() { return sound_overridden ? sound_values.sound_on : cfg_play_sound_default(); }

// The values are copied, so the caller's struct need not outlive the call. Null only drops the
// flag.
void settings_sound_override(const SoundSettingsValues* values) {
  sound_overridden = values != nullptr;
  if (values) sound_values = *values;
}
