// Save data: the loading of a chosen save file, as the restart loop calls it, and the system
// file written at exit.
//
// Minimal stand-in: save files and the system file arrive with the save-data module itself.
#pragma once

// Loads the pending save file into the engine: 0, or -1 when there is none or it cannot be
// loaded.
int save_file_load();
// The message-window flag recorded in the save file last loaded.
int save_loaded_msgwin_flag();
// At program exit: writes the system file of persistent variables (nothing yet).
void sysfile_save();
