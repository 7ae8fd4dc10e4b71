// The link to an external debugger: the operation start-up calls.
//
// Minimal stand-in: the link arrives with the debugger-link module itself.
#pragma once

// Connects the debugger window named on the command line after "/DEBUG:" (if any).
void debugger_connect(const char* command_line);
