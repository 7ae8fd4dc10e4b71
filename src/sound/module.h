// The sound module's seams: its built-ins and its part of the engine's hooks.
#pragma once

// Binds every built-in of the sound module.
void sound_builtins_bind();
// Installs the sound module's hooks (script/hooks.h).
void sound_hooks_install();
