// The input built-ins of the scripts: joystick use and key map, the keyboard lock, the input
// reset, key states, the event count, CapsLock and the repeat filter.
#pragma once
#include <span>

#include "script/dispatch.h"

std::span<const BuiltinBinding> input_builtins();
