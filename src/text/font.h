// Text output: the font state record, the one rasteriser that draws CP932 text into pages, and
// the free text built-ins (fontout and its companions).
//
// Text is turned into an 8-bit coverage line (0 ink, 255 paper) one character at a time, from
// the glyph cache or rendered by the host font at four times the size and reduced by a fixed
// 4 x 4 filter; shadow and outline stamps and then the text colour are laid through that
// coverage into the destination page. Writing runs horizontally, or downward in columns when
// "TATEGAKI" is nonzero. Main thread only.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/page.h"
#include "script/dispatch.h"

struct TScriptThread;

// Style and position of text.
struct TFontState {
  char face[32];          // CP932 face name; vertical writing puts "@" in front
  int32_t proportional;   // 1: proportional face (changes the font request)
  int32_t mincho;         // 1 when the face contains "明朝" (strokes are struck again)
  int32_t size;           // glyph height in pixels, the height of a line's coverage
  int32_t width;          // half-width advance in pixels
  int32_t pitch;          // distance between line origins in the message layout
  uint32_t colour;        // 0xBBGGRR
  int32_t effect;         // -1 none; else kind in bits 24-30, effect colour in bits 0-23
  int32_t no_wait;        // message layer: text shown without waits
  int32_t speed;          // message layer: text speed, -1 none
  int32_t page;           // output page handle
  int32_t x, y;           // pen: top-left (horizontal); right edge of the column and top (vertical)
  int32_t area_x, area_y, area_w, area_h;  // message area
  int32_t indent;         // message layer: hanging indent in pixels
  int32_t cache_match;    // 1 when the loaded glyph cache serves this face and size
  TFontState* next;       // the record below on a thread's stack
};

// The template of every pushed record ("ＭＳ ゴシック", size 20, width 10, pitch 25, white, no effect).
const TFontState& font_default_state();
// A fresh copy of the template (next cleared).
TFontState font_state_new();

// Antialiasing mode: 0 scale 1; 1 scale 4; 2 scale 1 while skipping, else 4; others scale 4.
int font_antialias_get();
void font_antialias_set(int mode);
// The scale of this moment (1 or 4) by the mode (asks whether skipping is in effect).
int font_scale();

// Sets the face (with "@" in vertical writing; cut at 31 bytes on a character boundary), and
// `mincho` by it.
void font_state_set_face(TFontState* s, const char* face);
// Whether a face name (engine text) is a Mincho face: it contains "明朝".
bool font_face_is_mincho(const char* face);
// Decides `cache_match` for the state's face and cells at the scale of this moment.
void font_state_match_cache(TFontState* s);

// Makes sure the font for the state at scale s (1 or 4) is selected; the state's cache_match,
// 0 while the loaded cache does not serve exactly this face and size.
int font_select(const TFontState* s, int scale);
// Extent of one character (1 or 2 CP932 bytes) in the selected font, in its own pixels.
int font_char_extent(const char* ch, int len);

// Sum of the characters' advances into *total and the state's size into *size; with record the
// per-character advance list is refilled.
void text_measure(const TFontState* s, const char* text, bool record, int32_t* total,
                  int32_t* size);
// Draws the text with the state (null: the template) into the page; *r receives the drawn
// rectangle with the effect's growth. The total advance; 0 for an empty text.
int32_t text_draw(const TFontState* s, TPage* dst, const char* text, TRect* r, bool record);

// The 4 x 4 reduction of the block whose top-left is (col, row) of an 8-bit work page: centre
// samples weigh 2, the others 1, the sum divided by 20; samples outside the page read as paper.
uint8_t text_reduce_block(const TPage* work, int col, int row);

// The per-character advance list of the last recording measurement (the message layout adds
// its own entries while it builds a line).
std::vector<int32_t>& text_advance_list();

// Frees the coverage page (message reset); it is made again by the next draw.
void text_coverage_free();

// Frees a thread's stack of font states (thread reset).
void font_stack_free(TScriptThread* thread);
// The top record of the current thread's stack, pushed from the template when empty.
TFontState* font_stack_top();

// The free text built-ins.
std::span<const BuiltinBinding> font_builtins();
