// What the script engine needs from the modules above it (graphics, text, sound, shell). The
// engine is below them and cannot call them; each of them installs its part here at start-up.
// Until a part is installed its calls do what an engine without that module does: nothing, no
// frame due, not frozen, not in full screen, text instructions skipped over.
#pragma once
#include <cstdint>

struct TScriptThread;

// Sizes of the sound block and the backlog that a save file carries in its header.
constexpr int SAVE_SOUND_BLOCK_SIZE = 1776;
constexpr int BACKLOG_SIZE = 40000;

// A page as the save thumbnails reach it: its pixels (row y at bits + y x stride), its size and
// depth (8, 24 or 32), and the handle of its alfa page (0: none).
struct PageAccess {
  uint8_t* bits;
  int32_t width, height, stride, depth;
  int32_t alfa;
};

// Frame composition, the engine reset of sprites and view, full screen and its menu band, and
// the pages that the save thumbnails are made from and drawn into.
struct GraphicsHooks {
  int (*frame_due)(int force);           // whether a frame is due (force: at once)
  void (*frame_update)();                // one frame of sprite work and redraw
  void (*frame_timer_restart)();         // the interval starts again after a due frame
  int (*screen_freeze_get)();            // nonzero while the screen is frozen
  void (*shift_reset)();                 // engine reset: the screen's extra offset back to 0
  void (*reset)();                       // engine reset: sprites stopped, unkept ones freed
  bool (*fullscreen_get)();
  void (*fullscreen_set)(int on);
  void (*fsmenu_track_mouse)(int x, int y);   // the band follows the cursor (screen position)
  bool (*fsmenu_shown)();
  void (*fsmenu_show)(bool show);
  bool (*page_access)(int32_t handle, PageAccess* out);  // false: no page of that handle
  int32_t (*screen_page)();                              // the screen page's handle, 0 none
  void (*page_dirty)(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h);
  void (*window_to_page)(int* x, int* y);   // client pixels to script coordinates, in place
  void (*page_to_window)(int* x, int* y);   // script coordinates to client pixels, in place
  int (*view_contains)(int x, int y);       // whether a client point lies in the view area
};

// The text instructions, the per-thread font states, the message reset and the shutdown writer.
// Each text instruction is called with the current frame's ip on its operand (0x840, 0x842) or
// behind the code (0x841) and moves ip past what it uses; message() may move ip back by `rewind`
// so that the instruction runs again.
struct TextHooks {
  void (*text_instr)();                  // 0x840: ip on the instruction's operands
  int (*message)(int rewind);            // 0x841: shows the pending text
  void (*record_instr)();                // 0x842: ip on the instruction's operands
  void (*font_stack_free)(TScriptThread* thread);
  void (*reset)();                       // engine reset of the message state
  void (*shutdown)();                    // writes the grown glyph caches
  uint8_t* (*backlog_buffer)();          // the BACKLOG_SIZE live backlog; null: none (saved as 0)
  int (*msgwin_flag)();                  // 1 while the message window is open (kept by saves)
  void (*run_record)(const char* record, int script);  // runs a message control record
};

// The sound reset (engine reset, shutdown, movies), stopping movies, the save block and the
// message voices.
struct SoundHooks {
  void (*reset)();
  void (*movie_stop_all)();
  void (*save_state)(uint8_t* block);        // fills the SAVE_SOUND_BLOCK_SIZE block of a save
  void (*load_state)(const uint8_t* block);  // restarts the saved music and looping sounds
  // Plays a voice file of the message text (forced ignores the speaker settings; male: the male
  // speaker setting decides; muted: not played).
  void (*voice_start)(const char* file, int loop, int forced, int male, int muted);
  void (*movie_windows_hide)();              // a script menu opens over the movies
  void (*movie_windows_show)();              // the menu closed: the movie windows come back
  void (*keep_next_reset)();                 // the next reset leaves the sounds playing
};

// The shell's part: joystick, development tools, menus, click areas, input and the exit.
struct ShellHooks {
  void (*joy_poll)();
  void (*watch_update)();                // the variable watch of development mode
  void (*menu_refresh)();                // menu entries follow the engine switches
  int (*load_object)(const char* name);  // recompiles a script whose source is newer
  void (*click_areas_free)(TScriptThread* thread);
  void (*system_end)();                  // the state save and clean-up before the exit built-in ends
  void (*joy_set_mode)(int mode);        // the joystick's key map (input reset: 1)
};

// Installs a module's part; a null member keeps the default of that call.
void hooks_set_graphics(const GraphicsHooks& h);
void hooks_set_text(const TextHooks& h);
void hooks_set_sound(const SoundHooks& h);
void hooks_set_shell(const ShellHooks& h);

// The parts in force (every member set: installed or default).
const GraphicsHooks& graphics_hooks();
const TextHooks& text_hooks();
const SoundHooks& sound_hooks();
const ShellHooks& shell_hooks();

// Back to the defaults (tests).
void hooks_reset_all();
