// The hook parts of the modules above the engine, with the defaults of an engine without them.
#include "script/hooks.h"

#include <cstring>

#include "script/interp.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

// The tables below take these functions by exact signature, so one function can serve several
// members whose calls have the same parameters and result.
void nothing() {}
int zero() { return 0; }
int zero1(int) { return 0; }
bool no() { return false; }
void nothing_i(int) {}
void nothing_ii(int, int) {}
void nothing_b(bool) {}
void nothing_thread(TScriptThread*) {}
int not_compiled(const char*) { return 0; }
uint8_t* no_backlog() { return nullptr; }
// The output struct is left untouched, so a caller may read it only after a true result.
bool no_page(int32_t, PageAccess*) { return false; }
int32_t no_screen_page() { return 0; }
void nothing_dirty(int32_t, int32_t, int32_t, int32_t, int32_t) {}
// Without a sound module a save carries an empty sound block and restores nothing.
void empty_sound_block(uint8_t* block) { std::memset(block, 0, SAVE_SOUND_BLOCK_SIZE); }
void nothing_block(const uint8_t*) {}
void no_record(const char*, int) {}
void no_voice(const char*, int, int, int, int) {}
// Both coordinate conversions use this, so client pixels and script coordinates coincide: (100,
// 50) stays (100, 50).
void same_point(int*, int*) {}
// Every point counts as inside the view; with 0, mouse_at in input.cpp would reject each mouse
// position and release the button keys.
int inside(int, int) { return 1; }

// Without a text layer the text instructions are stepped over: their operand is a byte count.
void skip_operand() {
  // The count is unsigned, so ip only moves forward: a count of 6 skips 6 bytes from where the
  // read left it.
  uint16_t n = vm_read_u16();
  current_frame->ip += n;
}

// Initialisers are matched by position to the members in hooks.h. Swapping two of the same type
// still compiles, and a member without one would be null, leaving KEEP nothing to fall back on.
constexpr GraphicsHooks kGraphics{zero1, nothing, nothing, zero, nothing, nothing,
                                  no, nothing_i, nothing_ii, no, nothing_b, no_page,
                                  no_screen_page, nothing_dirty, same_point,
                                  same_point, inside};
// message gets zero1 rather than skip_operand because ip is already behind its code; the rewind
// argument is ignored, so the instruction does not repeat.
constexpr TextHooks kText{skip_operand, zero1, skip_operand, nothing_thread, nothing, nothing,
                          no_backlog, zero, no_record};
constexpr SoundHooks kSound{nothing, nothing, empty_sound_block, nothing_block, no_voice, nothing, nothing, nothing};
constexpr ShellHooks kShell{nothing, nothing, nothing, not_compiled, nothing_thread, nothing,
                            nothing_i};

// These start as copies of constant tables, so the hooks can be called even during static
// initialisation, before a module installs its part.
GraphicsHooks graphics = kGraphics;
TextHooks text = kText;
SoundHooks sound = kSound;
ShellHooks shell = kShell;

}  // namespace

// A member left null keeps the default.
#define KEEP(f) dst.f = h.f ? h.f : def.f

// A null member returns to the default, not to what an earlier call installed. A new member needs
// its own KEEP here, or installing it has no effect.
void hooks_set_graphics(const GraphicsHooks& h) {
  GraphicsHooks& dst = graphics;
  const GraphicsHooks& def = kGraphics;
  KEEP(frame_due); KEEP(frame_update); KEEP(frame_timer_restart); KEEP(screen_freeze_get);
  KEEP(shift_reset); KEEP(reset); KEEP(fullscreen_get); KEEP(fullscreen_set); KEEP(fsmenu_track_mouse);
  KEEP(fsmenu_shown); KEEP(fsmenu_show); KEEP(page_access); KEEP(screen_page); KEEP(page_dirty);
  KEEP(window_to_page); KEEP(page_to_window); KEEP(view_contains);
}
void hooks_set_text(const TextHooks& h) {
  TextHooks& dst = text;
  const TextHooks& def = kText;
  KEEP(text_instr); KEEP(message); KEEP(record_instr); KEEP(font_stack_free); KEEP(reset);
  KEEP(shutdown); KEEP(backlog_buffer); KEEP(msgwin_flag); KEEP(run_record);
}
void hooks_set_sound(const SoundHooks& h) {
  SoundHooks& dst = sound;
  const SoundHooks& def = kSound;
  KEEP(reset); KEEP(movie_stop_all); KEEP(save_state); KEEP(load_state); KEEP(voice_start);
  KEEP(movie_windows_hide); KEEP(movie_windows_show);
  KEEP(keep_next_reset);
}
void hooks_set_shell(const ShellHooks& h) {
  ShellHooks& dst = shell;
  const ShellHooks& def = kShell;
  KEEP(joy_poll); KEEP(watch_update); KEEP(menu_refresh); KEEP(load_object);
  KEEP(click_areas_free); KEEP(system_end); KEEP(joy_set_mode);
}
#undef KEEP

// The reference is to the live table, so one that is kept also sees later installs and resets.
const GraphicsHooks& graphics_hooks() { return graphics; }
const TextHooks& text_hooks() { return text; }
const SoundHooks& sound_hooks() { return sound; }
const ShellHooks& shell_hooks() { return shell; }

void hooks_reset_all() {
  graphics = kGraphics;
  text = kText;
  sound = kSound;
  shell = kShell;
}
