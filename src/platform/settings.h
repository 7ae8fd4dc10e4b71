// User settings: the operations start-up calls.
//
// Minimal stand-in: the settings pages and their values arrive with the user-settings module.
#pragma once

// Reads the user settings from the settings key.
void user_settings_load();
// "SaveScreenpos" (default 1): the window position and full-screen state are restored at start.
int cfg_save_screen_pos();
