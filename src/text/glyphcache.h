// The glyph cache: finished 1 x coverage of glyphs (0 ink, 255 paper) for one face and size,
// indexed by the character's code (a single byte, or trail x 256 + lead), so that the
// rasteriser copies a cached glyph in place of rendering it. One cache is loaded at a time
// (fontcache_load); it lives in a ".fcd" file that a game ships as a resource, that start-up
// builds from a fixed character set, or that grows while text is drawn and is written back to
// "savedata" under the root folder.
//
// Glyph layout: horizontal writing h rows of a bytes; vertical writing a rows of h bytes (h the
// font size, a the advance). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "script/dispatch.h"

// Bytes before the data area in a ".fcd" file.
inline constexpr size_t kFcdHeaderSize = 327960;
// Steps of the data area.
inline constexpr int32_t kFcdGrowStep = 0x80000;

// The loaded cache: its face ("" when none), cells (4 x width, 4 x size) and use.
const char* fontcache_face();
int32_t fontcache_cell_w4();
int32_t fontcache_cell_h4();
int32_t fontcache_used();
int32_t fontcache_capacity();
bool fontcache_dirty();
// Whether the loaded cache is the one for this face with these cells.
bool fontcache_serves(const char* face, int32_t cell_h4, int32_t cell_w4);

// Cached advance of a character; 0 when the character is not cached.
int fontcache_advance(uint32_t code);
// Offset of a character's glyph in the data area (0 not cached).
int32_t fontcache_offset(uint32_t code);
// Adds a glyph of advance a (1..255) from rows `stride` bytes apart: horizontal h rows of a
// bytes, vertical a rows of h bytes. False (nothing stored) when no cache is loaded, the
// advance does not fit the table or memory cannot be had.
bool fontcache_store_h(uint32_t code, int a, const uint8_t* src, int stride);
bool fontcache_store_v(uint32_t code, int a, const uint8_t* src, int stride);
// Copies a cached glyph out: horizontal returns h, vertical returns a (0 when not cached).
// room: bytes each destination row may take from dst on (more than the glyph's row lets the
// copy go in whole words; 0 copies exactly).
int fontcache_fetch_h(uint32_t code, uint8_t* dst, int stride, int room = 0);
int fontcache_fetch_v(uint32_t code, uint8_t* dst, int stride, int room = 0);

// File name of a cache: "fc_%s_%03dx%03d.fcd" ("fca_" with "FONTCACHESMART"); separators and
// ".." in the face become "_" so that a face cannot lead the name out of its folder.
std::string fontcache_file_name(const char* face, int32_t cell_w4, int32_t cell_h4);

// Makes the loaded cache the one for face (with "@" in vertical writing) at 4 x height and
// 4 x width; the old one is saved first. Read from the resource of that name, else from the
// save folder; a missing or damaged file gives an empty cache.
void fontcache_load(const char* face, int32_t height, int32_t width);
// Writes the loaded cache when it grew (not over a shipped one, never with "LOADSAVEDISABLE")
// and drops it.
void fontcache_save();
// -1 for an empty face; 1 when the file exists as a resource or in the save folder; else 0.
int fontcache_file_exists(const char* face, int32_t height, int32_t width);

// The start-up builders of the two configured caches ("FC_NAME"... and "FC_NAME2"...).
void fontcache_build();
void fontcache_build2();
// Start-up: both builders (start-up calls this only while "LOADSAVEDISABLE" is 0).
void glyph_cache_build();

// Reads a ".fcd" image into the loaded cache for face and cells; false (and an empty cache)
// when the image is damaged or belongs to another face or size. Used by the loader and the
// fuzz target.
bool fontcache_read_image(const uint8_t* data, size_t size, const char* face, int32_t cell_h4,
                          int32_t cell_w4);
// Drops the loaded cache without writing it.
void fontcache_drop();

// The glyph cache's built-in (fontcache_load).
std::span<const BuiltinBinding> glyphcache_builtins();
