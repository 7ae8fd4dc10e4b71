// The shell module's seams: its built-ins and its part of the engine's hooks.
#pragma once

// Binds every built-in of the shell module.
void shell_builtins_bind();
// Installs the shell module's hooks (script/hooks.h): joystick, development tools, menus,
// click areas and the exit built-in's shutdown steps.
void shell_hooks_install();

// Every module's hooks and built-ins, in layer order: what start-up does before anything runs.
void modules_install_all();
