// The orderly end of the program: the window and settings state saved, the engine shut down,
// the process ended.
#pragma once

// The shutdown sequence: app_state_save, app_cleanup, and the end of the process with code 0
// (nothing more is dispatched).
[[noreturn]] void app_shutdown();
// Writes the window and menu state, clears "AbnormalTerminateFlg", restores the media handler
// values and deletes the settings keys when the game asks; only while the flag is set.
void app_state_save();
// The engine's shutdown (system file, read marks, glyph caches, sound), leaving full screen and
// releasing the screen page.
void app_cleanup();
// The exit path after Cancel in an error box: the flag cleared, no window state saved.
void app_exit_hook();
// Puts back the media handler values saved under the settings key and clears the copies.
void mci_ext_restore();

