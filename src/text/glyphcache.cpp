// Glyph caches (stand-in until the glyph cache is built; see glyphcache.h).
#include "text/glyphcache.h"

void glyph_cache_build() {}
void fontcache_save() {}
