// The graphics module's seams: its built-ins and its part of the engine's hooks.
#pragma once

// Binds every built-in of the graphics module (pictures, sprites, frames).
void graphics_builtins_bind();
// Installs the graphics module's hooks (script/hooks.h): frame composition, the reset of
// sprites and of the screen's offset, full screen and its menu band.
void graphics_hooks_install();
