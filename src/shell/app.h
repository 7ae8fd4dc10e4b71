// Start-up, the restart loop and shutdown of the program.
//
// Minimal stand-in: the two shutdown steps that the exit built-in runs. Start-up and the
// restart loop arrive with the module itself.
#pragma once

// Writes the window and menu state and clears the abnormal-end flag.
void app_state_save();
// The orderly shutdown of the engine (system file, read marks, glyph caches, sound).
void app_cleanup();
