// The configuration dialogs the menu opens.
//
// Minimal stand-in: the dialogs arrive with their own module; until then they open nothing.
#pragma once

void speed_config_dialog();
void volume_config_dialog();
void voice_setup_dialog();
void select_font_dialog();
void extra_setup_dialog();
