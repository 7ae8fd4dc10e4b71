// The sound module's seams (see module.h).
#include "sound/module.h"

#include "script/hooks.h"
#include "sound/movie.h"
#include "sound/sound.h"

// Connects the sound module to the engine: one call binds its script built-ins, the other fills a
// table of function pointers and hands it to the hooks.
void sound_builtins_bind() { builtins_bind(sound_builtins()); }

void sound_hooks_install() {
  SoundHooks h{};
  h.reset = sound_reset_all;
  h.movie_stop_all = movie_stop_all;
  h.save_state = sound_save_state;
  h.load_state = sound_load_state;
  h.voice_start = voice_start;
  h.movie_windows_hide = movie_windows_hide;
  h.movie_windows_show = movie_windows_show;
  h.keep_next_reset = sound_keep_next_reset;
  hooks_set_sound(h);
}
