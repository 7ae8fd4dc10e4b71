// The link to an external debugger: the operations start-up and the line marker call.
//
// Minimal stand-in: the link arrives with the debugger-link module itself.
#pragma once
#include <cstdint>

// Connects the debugger window named on the command line after "/DEBUG:" (if any).
void debugger_connect(const char* command_line);
// The debugger window, or 0 while no debugger is attached.
intptr_t debug_window();
// The per-line check of an attached debugger (the line marker calls it).
void debug_line(int line);
