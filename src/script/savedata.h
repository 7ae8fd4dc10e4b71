// Save data: the engine reset and the loading of a chosen save file, as the restart loop calls
// them.
//
// Minimal stand-in: the reset does what the built modules need; save files arrive with the
// save-data module itself.
#pragma once

// The script reset: input, skip state, sound, the clock, the "@" globals and every thread; a
// new main thread becomes current.
void vm_reset();
// Loads the pending save file into the engine: 0, or -1 when there is none or it cannot be
// loaded.
int save_file_load();
// The message-window flag recorded in the save file last loaded.
int save_loaded_msgwin_flag();
