// User settings: the operations start-up calls.
//
// Minimal stand-in: the settings pages and their values arrive with the user-settings module.
#pragma once

// Reads the user settings from the settings key.
void user_settings_load();
// "SaveScreenpos" (default 1): the window position and full-screen state are restored at start.
int cfg_save_screen_pos();

// Text settings the rasteriser asks for (stand-ins until the user settings are built: the
// registry values with their defaults, an unchosen message font, an empty extra font list).
int cfg_font_bold();           // registry "FontBold" (0), read at every call
int cfg_font_shadow();         // registry "FontShadow" (1), read at every call
int cfg_fuchidori();           // registry "Fuchidori" (1), read at every call
int font_proportional_get();   // proportional flag of the message font the player chose
int extra_font_find(const char* face);  // 1 when the face is in the extra font list
// Whether the quick load and the quick save ask first (stand-ins until the user settings are
// built: the configuration's defaults "QUICKLOAD_FAILSAFE", "QUICKSAVE_FAILSAFE").
int cfg_quickload_failsafe();
int cfg_quicksave_failsafe();

// Sound levels (0..1000) and switches of the player (stand-ins until the user settings are
// built: the configured defaults).
int cfg_music_volume();    // "MUSICVOL"; 0 while music is switched off ("ISPLAYMUSIC")
int cfg_voice_volume();    // "VOICEVOL"
int cfg_sound_volume();    // "SOUNDVOL"
int cfg_talk_male_on();    // "ISTALKMALE": male speakers' voices play
int cfg_talk_female_on();  // "ISTALKFEMALE": female speakers' voices (and voice channels) play
int cfg_sound_on();        // "ISPLAYSOUND": the effect slots and sound channels play

// Test hook: the six sound values answered from here (null: the configured defaults again).
struct SoundSettingsValues {
  int music_volume, voice_volume, sound_volume, talk_male_on, talk_female_on, sound_on;
};
void settings_sound_override(const SoundSettingsValues* values);
