// The script module's seams: the built-ins the engine itself implements.
#pragma once
#include <span>

#include "script/dispatch.h"

// The engine-control built-ins: threads, waits, skip and auto modes, the clock, input switches.
std::span<const BuiltinBinding> engine_builtins();
// Binds every built-in of the script module (engine control, errors, events, cross-object calls,
// saves).
void script_builtins_bind();
