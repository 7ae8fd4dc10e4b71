// Sound channels (stand-in until the sound built-ins are built; see sound.h).
#include "sound/sound.h"

#include "sound/player.h"

// Every stream stops; the first call starts the stream player.
void sound_reset_all() { stream_stop_all(); }

void voice_start(const char*, int, int, int, int) {}
