// The glyph caches: the operations start-up and shutdown call.
//
// Minimal stand-in: the caches and their files arrive with the glyph-cache module itself.
#pragma once

// Builds the two glyph caches from their files or from the fonts.
void glyph_cache_build();
// At program exit: writes the caches that grew while the game ran.
void fontcache_save();
