// The text module's seams: its built-ins and its part of the engine's hooks.
#pragma once

// Binds every built-in of the text module.
void text_builtins_bind();
// Installs the text module's hooks (script/hooks.h).
void text_hooks_install();
