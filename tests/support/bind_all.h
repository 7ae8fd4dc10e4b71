// Every built-in of the modules a test program links bound, and their hooks installed, as
// start-up does before anything runs. Each test program says what it links
// (VELMAR_TEST_LINKS_GRAPHICS, VELMAR_TEST_LINKS_TEXT, VELMAR_TEST_LINKS_SOUND,
// VELMAR_TEST_LINKS_ALL); binding again changes nothing.
#pragma once
#include <cstdint>

#include "host/clock.h"
#include "script/hooks.h"
#include "script/module.h"
#if VELMAR_TEST_LINKS_GRAPHICS
#include "graphics/module.h"
#endif
#if VELMAR_TEST_LINKS_TEXT
#include "text/module.h"
#endif
#if VELMAR_TEST_LINKS_SOUND
#include "sound/module.h"
#endif
#if VELMAR_TEST_LINKS_ALL
#include "shell/module.h"
#endif

#if !VELMAR_TEST_LINKS_GRAPHICS
// Without graphics a frame limiter of its own stands in: a frame is due when forced or 16 ms
// after the last one on the host clock, so the pass's frame steps run as in the program.
namespace test_frames {
inline uint32_t last;
inline int due(int force) { return force || (int32_t)(host_time_ms() - last) >= 16; }
inline void restart() { last = host_time_ms(); }
}  // namespace test_frames
#endif

inline void bind_all() {
#if VELMAR_TEST_LINKS_ALL
  modules_install_all();
#else
  script_builtins_bind();
#if !VELMAR_TEST_LINKS_GRAPHICS
  GraphicsHooks frames{};
  frames.frame_due = test_frames::due;
  frames.frame_timer_restart = test_frames::restart;
  hooks_set_graphics(frames);
#else
  graphics_hooks_install();
  graphics_builtins_bind();
#endif
#if VELMAR_TEST_LINKS_TEXT
  text_hooks_install();
  text_builtins_bind();
#endif
#if VELMAR_TEST_LINKS_SOUND
  sound_hooks_install();
  sound_builtins_bind();
#endif
#endif
}
