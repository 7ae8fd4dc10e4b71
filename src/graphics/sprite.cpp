// Sprites (stand-in until sprites and frame composition are built; see sprite.h).
#include "graphics/sprite.h"

void sprite_keep_all() {}
void frame_screen_map_release() {}
