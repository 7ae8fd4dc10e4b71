// The sound built-ins' state: the operation the engine reset, the shutdown and the movie player
// call.
//
// Minimal stand-in: it stops the streams; the channels arrive with the sound built-ins.
#pragma once

// Stops and forgets every sound (engine reset, shutdown).
void sound_reset_all();

// Starts a voice of the message text: the file, looping (1) or once, forced past the speaker
// settings, gated by the male speaker setting instead of the female one, or muted (nothing
// played). Nothing plays yet.
void voice_start(const char* file, int loop, int forced, int male, int muted);
