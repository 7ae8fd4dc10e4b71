// Fonts for the text rasteriser: a font made from a face name and a height and width in the
// engine's terms, the extent of one character, one character drawn bilevel into an 8-bit grey
// buffer, and font files added for the rest of the process. Characters are CP932 text (one
// byte, or a lead and a trail byte).
//
// Sizes are taken as the engine's original platform takes them: a positive height is the cell
// (ascent + descent), a negative one the em; a nonzero width scales the font horizontally so
// that its average character width becomes that width (0 keeps the design's proportions).
// The Windows Japanese faces ("ＭＳ ゴシック", "ＭＳ 明朝" and the proportional "Ｐ" faces, also in
// their ASCII spellings) are served by the IPA faces; an unknown face takes the IPA face of its
// pitch. An escapement of -900 turns the text to run downward (vertical writing): double-byte
// characters stand upright in their vertical forms, single-byte ones lie on their side.
//
// Everything starts at the first request. A test double behind this header draws filled boxes
// of set extents in place of glyphs (host_font_double_on).
#pragma once
#include <cstdint>

// A font request.
struct HostFontRequest {
  char face[64];          // CP932 face name; a leading "@" is ignored (vertical faces)
  int32_t height;         // > 0 cell height, < 0 em height, in pixels; 0 takes 16
  int32_t width;          // average character width in pixels; 0 the design's own
  int32_t escapement;     // 0 horizontal; -900 text running downward
  int32_t pitch_family;   // 0 any, 1 fixed pitch, 2 variable pitch (chooses the stand-in face)
};

struct HostFont;

// A font for the request; null only when no face at all can be loaded.
HostFont* host_font_create(const HostFontRequest& req);
void host_font_free(HostFont* font);

// Advance in pixels of the character (1 or 2 bytes of CP932) along the writing direction.
int host_font_extent(HostFont* font, const char* ch, int len);

// Draws the character in ink 0 into an 8-bit buffer of w x h bytes (rows stride apart),
// clipped to it. Horizontal: the advance box is centred on x and the cell hangs from y.
// Running downward: the cell's top faces right, its right edge at x, the advance centred on y.
void host_font_draw(HostFont* font, const char* ch, int len, int x, int y, uint8_t* bits,
                    int stride, int w, int h);

// Family name (UTF-8) of the face that serves the font.
const char* host_font_family(const HostFont* font);

// Makes the faces of a font file (host path, UTF-8) available to every later request.
// False when the file holds no face that can be used.
bool host_font_add_file(const char* path);

// Test double: while on, fonts are boxes. A single-byte character's extent is single_extent
// (-1: the request's width, else half the height), a double-byte one's double_extent (-1:
// twice that); the box is the extent wide (along the writing direction) and the request's
// height (absolute value) across.
struct HostFontDouble {
  int single_extent = -1;
  int double_extent = -1;
};
void host_font_double_on(const HostFontDouble& cfg);
void host_font_double_off();
// Fonts created since the double was switched on, and the last request.
int host_font_double_creates();
const HostFontRequest& host_font_double_last_request();
