// The engine reset that the restart loop runs before every start of the start object.
#pragma once

// The script reset: requests and saving switches, input, the screen shift, skip state, sound,
// sprites, event handlers, messages, the clock, the "@" globals, the snapshot and every thread;
// a new main thread becomes current. The modules above the engine take part through their
// hooks (script/hooks.h).
void vm_reset();
