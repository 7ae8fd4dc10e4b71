// Configuration dialogs (stand-in until they are built; see configdlg.h).
#include "shell/configdlg.h"

void speed_config_dialog() {}
void volume_config_dialog() {}
void voice_setup_dialog() {}
void select_font_dialog() {}
void extra_setup_dialog() {}
