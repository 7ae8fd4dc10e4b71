// Picture files for tests, fuzz seeds and benchmarks: .rct/.rc8 files from a list of stream
// operations (so that every code form and every kind of damage can be written on purpose), a
// greedy .rc8 encoder, BMP files (8/24/32 bits, either row order, truncated), and PNG and JPEG
// files made with libpng's and libjpeg's write sides. Files are returned as byte strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One operation of a packed stream.
struct RctOp {
  enum Kind { raw, literal, reference } kind;
  std::string bytes;  // raw: written as is; literal: the pixels (3 bytes each in .rct, 1 in .rc8)
  int entry = 0;      // reference: table entry
  int length = 0;     // reference: pixels (the short form when it fits)
};
inline RctOp op_raw(std::string b) { return {RctOp::raw, std::move(b)}; }
inline RctOp op_lit(std::string px) { return {RctOp::literal, std::move(px)}; }
inline RctOp op_ref(int entry, int length) { return {RctOp::reference, {}, entry, length}; }

// The packed stream of the operations (rc8 selects the .rc8 code forms).
std::string pic_stream(const std::vector<RctOp>& ops, bool rc8 = false);

// An .rct file: signature "TC00", "TC01", "TS00" or "TS01"; TC01/TS01 carry the base name.
// Scrambled kinds get the check tag (rct_check_tag() unless given) appended and the whole
// payload scrambled with the current picture key. packed -1: the true size (any other value is
// written as given).
std::string rct_file(const char* kind, int32_t w, int32_t h, const std::string& stream,
                     const std::string& base = "", int64_t packed = -1, int tag = -1);
// An .rc8 file with a 768-byte palette (B, G, R; shorter strings are padded with 0).
std::string rc8_file(int32_t w, int32_t h, const std::string& palette, const std::string& stream,
                     int64_t packed = -1);

// .rct of B, G, R pixels through the engine's writer (stream only).
std::string rct_pack(const std::string& bgr, int32_t w, int32_t h);
// Greedy longest-match .rc8 stream of w x h index bytes (offsets below 1 skipped).
std::string rc8_pack(const std::string& idx, int32_t w, int32_t h);

// Deterministic test pixels: B, G, R bytes (3 per pixel) with some flat and some noisy areas.
std::string test_bgr(int32_t w, int32_t h, uint32_t seed);

// A BMP file. pixels: top row first, rows without padding: 8 bits index bytes, 24 bits B, G, R,
// 32 bits B, G, R, A. palette: B, G, R, 0 entries (8 bits; empty: grey). header_size 40 or more.
struct BmpShape {
  int32_t w = 1, h = 1;
  int bits = 24;
  bool top_down = false;
  std::string pixels{};
  std::string palette{};
  uint32_t header_size = 40;
  uint32_t colours_used = 0;
  int64_t truncate_to = -1;  // cut the file to this many bytes
};
std::string bmp_file(const BmpShape& shape);

// A PNG file. color_type and bit_depth as libpng's; pixels as the file holds them (top row
// first, packed rows: RGB order, grey, indexes, with alpha where the type has it).
struct PngShape {
  int32_t w = 1, h = 1;
  int color_type = 2;
  int bit_depth = 8;
  bool adam7 = false;
  std::string pixels{};
  std::string palette{};  // R, G, B entries
  std::string trns{};     // palette: alpha bytes; grey: 2 bytes; RGB: 6 bytes (big-endian 16-bit)
};
std::string png_file(const PngShape& shape);

// A baseline JPEG of R, G, B pixels (or grey bytes when grey) at the given quality.
std::string jpeg_file(int32_t w, int32_t h, const std::string& pixels, bool grey = false, int quality = 95);

// Writes bytes to a host path (UTF-8); false on failure.
bool pic_write(const std::string& host_path, const std::string& bytes);
