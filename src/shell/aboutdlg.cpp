// About, user-support and screen-option dialogs (stand-in until they are built; see aboutdlg.h).
#include "shell/aboutdlg.h"

void about_dialog(const char*) {}
void user_support_dialog() {}
void screen_option_dialog(const char*) {}
