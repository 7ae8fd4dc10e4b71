// The sound built-ins' state: the operation the engine reset, the shutdown and the movie player
// call.
//
// Minimal stand-in: it stops the streams; the channels arrive with the sound built-ins.
#pragma once

// Stops and forgets every sound (engine reset, shutdown).
void sound_reset_all();
