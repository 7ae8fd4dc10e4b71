// The engine's own picture formats: ".rct" (full colour, 24-bit pixels decoded into 32-bit
// pages; optionally a difference picture naming its base; optionally scrambled with the picture
// key) and ".rc8" (8-bit pixels with a 256-colour palette). Both pack pixels as literal runs
// and back-references to a fixed table of nearby positions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TPage;

// Layout: 8-byte signature (the four lead bytes below, then "TC00", "TC01", "TS00", "TS01" or
// "8_00"), i32 width, i32 height, i32 packed size; TC01/TS01 add a u16 length and the base
// name (NUL included); .rc8 adds the 768-byte B, G, R palette. All little-endian.
inline constexpr uint8_t kRctLead[4] = {0x98, 0x5A, 0x92, 0x9A};
inline constexpr int kRctHeaderSize = 20;
inline constexpr int kRc8HeaderSize = 788;  // also the size of the header cache
inline constexpr int kPicNameMax = 260;     // name buffers: at most 259 bytes of text

// Scrambled pictures (TS00, TS01) end their packed stream with a two-byte check tag (u16,
// little-endian) before scrambling; the reader accepts a payload only when it unscrambles to
// this tag. The value is the one the picture packer appends; it can be changed for games whose
// packer used another one. Default: 0xA55A.
inline constexpr uint16_t kRctCheckTagDefault = 0xA55A;
uint16_t rct_check_tag();
void rct_set_check_tag(uint16_t tag);

// Results of the stream decoders.
enum RctStatus : int {
  RCT_OK = 0,
  RCT_TRUNCATED = 1,     // the stream ends before the picture or inside a code
  RCT_BAD_OFFSET = 2,    // a reference whose table offset is below 1 (widths 1 to 3)
  RCT_BEFORE_START = 3,  // a reference before the first pixel
  RCT_OVERRUN = 4,       // a run or reference past width x height
};
const char* rct_status_text(int status);

// Linear offset in pixels of table entry e (0..31 for .rct, 0..15 for .rc8) at width w; it may
// be 0 or negative for small widths, which the decoders refuse and the writer skips.
int32_t rct_offset(int e, int32_t w);
int32_t rc8_offset(int e, int32_t w);

// Decodes an .rct packed stream of n bytes into w x h pixels of 4 bytes (B, G, R, 0 for raw
// pixels; references copy all four bytes), rows of 4 x w bytes. Never reads past src + n nor
// writes past dst + 4 w h; on a fault it stops and returns its status (dst partly written).
int rct_decode(const uint8_t* src, size_t n, uint8_t* dst, int32_t w, int32_t h);
// The same for an .rc8 stream into w x h bytes, rows packed without padding.
int rc8_decode(const uint8_t* src, size_t n, uint8_t* dst, int32_t w, int32_t h);

// The writer's packed stream for w x h pixels of B, G, R (rows without padding): the first pixel
// raw, then the greedy longest match over the 32 table offsets, literals where nothing matches.
void rct_encode(const uint8_t* bgr, int32_t w, int32_t h, std::vector<uint8_t>& out);

// Readers. A new unkept page (32-bit for .rct, 8-bit with the file's palette for .rc8), or null
// when the file cannot be found, its signature is wrong, its size cannot be a page, or it stays
// short after a few attempts. A damaged stream gives a cleared page of the picture's size and a
// logged message; a scrambled picture that does not unscramble to the check tag gives a cleared
// page without message.
TPage* rct_load(const char* name);
TPage* rc8_load(const char* name);
// The same on a file's bytes (name for the header cache and messages); *short_file is set when
// the data ends before its header or base name.
TPage* rct_parse(const uint8_t* data, size_t n, const char* name, int* short_file);
TPage* rc8_parse(const uint8_t* data, size_t n, const char* name, int* short_file);
// The base picture named by the last .rct read (empty after TC00/TS00, any .rc8 and failures).
const char* rct_base_name();

// Writes a 24-bit (or 32-bit, whose X bytes are ignored) page as a "TC00" file, through the
// atomic writer. 0, or -1 after the box "ファイルの書き込みに失敗しました" (the old file stays).
int rct_save(const char* name, const TPage* page);

// Width and height without decoding: the first 788 bytes of the last file asked for. The same
// name (exactly) answers from the cache; a file with none of the five signatures reads as 0 x 0.
void rct_read_header(const char* name);
int32_t rct_header_width();
int32_t rct_header_height();
void rct_header_clear();

// 1 when the name with "." appended holds "_." as characters (an alfa companion), else 0.
int is_alfa_name(const char* name);

// Rebuilds the picture key table from a non-empty key string; an empty string changes nothing.
void pic_set_key(const char* key);
