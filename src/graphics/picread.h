// Readers of the standard picture files: BMP (our own), PNG (libpng, row by row; palette and
// transparency applied here), JPEG (libjpeg, row by row). Each has an existence test, width and
// height from the header or its one-entry cache, and loaders. Transparency becomes an 8-bit alfa
// page of 255 - alpha, reached under the picture's name with "_" appended (its alfa companion),
// also when no file of that name exists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TPage;

// ---- messages of the picture code ----

// One line about a damaged picture for the debug log (printf-like).
void pic_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- shared name helpers (CP932, multibyte-aware) ----

// The file name part of a name: after the last "\" or "/" that is a character of its own.
const char* pic_file_part(const char* name);
// The bare name (file name part without its extension), at most 259 bytes, into out[260].
void pic_bare_name(const char* name, char* out);
// The extension of the file name part with its dot, or "" when it has none.
const char* pic_extension(const char* name);
// For an alfa companion that does not exist as a file ("bg_.png" with no such file), the name
// of its full-colour picture ("bg.png") in out[260] and 1; else 0.
int pic_companion_base(const char* name, char* out);
// The whole resource through the mounts (bounded by its own size); false when it cannot be read.
bool pic_read_file(const char* name, std::vector<uint8_t>& out);
// An unkept copy of a page: pixels, and the palette of an 8-bit page. Null without memory.
TPage* pic_page_copy(const TPage* page);
// The same, with a 24-bit page made 32-bit on the way (B, G, R, 0), in one pass.
TPage* pic_page_copy32(const TPage* page);
// B, G, R rows (3 bytes a pixel) to B, G, R, 0 rows of w pixels.
void pic_row_24to32(const uint8_t* s, uint8_t* d, int32_t w);

// ---- BMP ----

// The pages a BMP file gives: a 24-bit page (none for 8-bit files) and an 8-bit page (the alfa
// page 255 - A of a 32-bit file, dropped when every A is 0; the picture itself of an 8-bit
// file). Pages are made with the given keep. 0, or -1 when the data is no BMP we read ("BM",
// a header of at least 40 bytes, uncompressed 8, 24 or 32 bits, sides 1..16384). Rows that lie
// beyond the data are zero.
int bmp_decode(const uint8_t* data, size_t n, int keep, TPage** full, TPage** alfa);

int bmp_exists(const char* name);
int32_t bmp_width(const char* name);
int32_t bmp_height(const char* name);
TPage* bmp_load(const char* name);    // unkept copy: 24-bit, or 8-bit (companion, 8-bit file)
TPage* bmp_load32(const char* name);  // 24-bit results made 32-bit

// ---- PNG ----

// Outcome codes of the header test and the loader.
enum TPngResult : int {
  PNG_OK = 0, PNG_CANNOT_OPEN = 1, PNG_NO_READ_STRUCT = 2, PNG_NO_INFO_STRUCT = 3,
  PNG_BAD_COLOR_TYPE = 4, PNG_BAD_BIT_DEPTH = 5, PNG_BAD_INTERLACE = 6, PNG_LIB_ERROR = 7,
};

// Header of PNG data: which pictures it holds (a full-colour one, an alfa one) and its size.
struct PngHeader {
  int32_t width = 0, height = 0;
  int has_full = 0, has_alfa = 0;
};
int png_decode_header(const uint8_t* data, size_t n, PngHeader* out);
// Decodes PNG data into a cleared 24-bit page and, when the file has transparency or an alpha
// channel, an 8-bit alfa page (both with the given keep). A TPngResult; no message.
int png_decode(const uint8_t* data, size_t n, int keep, TPage** full, TPage** alfa);

int png_exists(const char* name);
int32_t png_width(const char* name);
int32_t png_height(const char* name);
TPage* png_load(const char* name);    // unkept copy: 24-bit, or the 8-bit alfa of a companion
TPage* png_load32(const char* name);

// ---- JPEG ----

// Width and height of JPEG data; 0 on success, -1 when the header cannot be read.
int jpeg_decode_header(const uint8_t* data, size_t n, int32_t* w, int32_t* h);
// A new 24-bit page (unkept) or null; no message.
TPage* jpeg_decode(const uint8_t* data, size_t n);

int jpeg_exists(const char* name);
int32_t jpeg_width(const char* name);
int32_t jpeg_height(const char* name);
TPage* jpeg_load(const char* name);
TPage* jpeg_load32(const char* name);

// Forgets the one-entry caches of the three readers and frees their pages (tests; the engine
// keeps them until exit).
void picread_reset();
