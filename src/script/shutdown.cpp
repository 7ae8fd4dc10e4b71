// Writers run at shutdown, until their modules provide them: movies, read marks, the system
// file, the glyph caches and the sound have nothing to write or stop yet.
#include "script/vm_services.h"

void movie_stop_all() {}
void readmark_save() {}
void sysfile_save() {}
void fontcache_save() {}
void sound_reset_all() {}
