// The glyph caches: the operation start-up calls.
//
// Minimal stand-in: the caches and their files arrive with the glyph-cache module itself.
#pragma once

// Builds the two glyph caches from their files or from the fonts.
void glyph_cache_build();
