// The about box, the user-support box and the screen-option dialog.
//
// Minimal stand-in: the boxes arrive with their own module; until then they open nothing.
#pragma once

// The about box of that resource ("ABOUTDIALOG", "ABOUTDIALOG_DEBUG").
void about_dialog(const char* resource);
void user_support_dialog();
// The screen options of that resource ("SCREENOPTION", "SCREENOPTION_USEDX").
void screen_option_dialog(const char* resource);
