// Sound channels (stand-in until the sound built-ins are built; see sound.h).
#include "sound/sound.h"

void sound_reset_all() {}
