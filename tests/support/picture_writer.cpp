// Picture file writers for tests (see picture_writer.h).
#include "support/picture_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <jpeglib.h>

#include "graphics/rct.h"
#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/hash.h"

namespace {

std::string lead() { return std::string((const char*)kRctLead, 4); }

}  // namespace

// Each operation becomes a control byte, sometimes a 16-bit extension, and for literals the pixel
// bytes. Raw operations are copied unchecked, so a caller can place any bytes in the stream.
std::string pic_stream(const std::vector<RctOp>& ops, bool rc8) {
  std::string s;
  const size_t px = rc8 ? 1 : 3;
  for (const RctOp& op : ops) {
    switch (op.kind) {
      case RctOp::raw: s += op.bytes; break;
      case RctOp::literal: {
        const size_t n = op.bytes.size() / px;
        // Needs at least one whole pixel. Counts 1 to 127 are stored as 0 to 126; 127 announces a
        // 16-bit count less 128, so 128 pixels give 127 and then 0.
        if (n <= 127) {
          s.push_back((char)(n - 1));
        } else {
          s.push_back(127);
          bytes_push16(s, (uint32_t)(n - 128));
        }
        s += op.bytes;
        break;
      }
      case RctOp::reference:
        if (rc8) {
          // The top bit marks a reference, four bits hold the entry and three the length: entry 2
          // with length 5 gives 0x92. Length code 7 is the escape, followed by the length less 10.
          if (op.length >= 3 && op.length <= 9) {
            s.push_back((char)(0x80 | op.entry << 3 | (op.length - 3)));
          } else {
            s.push_back((char)(0x80 | op.entry << 3 | 7));
            bytes_push16(s, (uint32_t)(op.length - 10));
          }
        } else {
          // Here the entry starts at bit 2 and the length code has two bits: entry 5 with length 2
          // gives 0x95. Code 3 is the escape, followed by the length less 4.
          if (op.length >= 1 && op.length <= 3) {
            s.push_back((char)(0x80 | op.entry << 2 | (op.length - 1)));
          } else {
            s.push_back((char)(0x80 | op.entry << 2 | 3));
            bytes_push16(s, (uint32_t)(op.length - 4));
          }
        }
        break;
    }
  }
  return s;
}

std::string rct_file(const char* kind, int32_t w, int32_t h, const std::string& stream, const std::string& base,
                     int64_t packed, int tag) {
  const bool diff = kind[3] == '1';
  const bool scrambled = kind[1] == 'S';
  std::string payload = stream;
  if (scrambled) {
    // The tag is appended before the XOR, so it is scrambled with the stream and counted in the
    // payload size. A negative tag selects the computed one.
    bytes_push16(payload, (uint32_t)(tag < 0 ? rct_check_tag() : tag));
    xor_key_apply(payload.data(), (uint32_t)payload.size());
  }
  std::string f = lead() + std::string(kind, 4);
  bytes_push32(f, (uint32_t)w);
  bytes_push32(f, (uint32_t)h);
  // Any value other than -1 is written as given, so the header can disagree with the real payload
  // size.
  bytes_push32(f, (uint32_t)(packed == -1 ? (int64_t)payload.size() : packed));
  if (diff) {
    // The length includes the NUL. This name block comes before the payload and is not part of the
    // packed size.
    bytes_push16(f, (uint32_t)base.size() + 1);
    f += base;
    f.push_back(0);
  }
  return f + payload;
}

std::string rc8_file(int32_t w, int32_t h, const std::string& palette, const std::string& stream, int64_t packed) {
  std::string f = lead() + "8_00";
  bytes_push32(f, (uint32_t)w);
  bytes_push32(f, (uint32_t)h);
  bytes_push32(f, (uint32_t)(packed == -1 ? (int64_t)stream.size() : packed));
  // The palette is cut or zero-padded to 256 entries of three bytes, so the stream starts at a
  // fixed offset.
  std::string pal = palette.substr(0, 768);
  pal.resize(768, '\0');
  return f + pal + stream;
}

std::string rct_pack(const std::string& bgr, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  rct_encode((const uint8_t*)bgr.data(), w, h, out);
  return std::string(out.begin(), out.end());
}

// Greedy packer: at each position it takes the longest match among the 16 offsets, and collects
// pixels without a usable match into a pending literal.
std::string rc8_pack(const std::string& idx, int32_t w, int32_t h) {
  const int64_t total = (int64_t)w * h;
  std::string s;
  if (total <= 0) return s;
  // The first pixel has nothing before it to refer to, so it goes out bare, without a control
  // byte.
  s.push_back(idx[0]);
  std::string lit;
  auto flush = [&]() {
    if (lit.empty()) return;
    s += pic_stream({op_lit(lit)}, true);
    lit.clear();
  };
  int64_t p = 1;
  while (p < total) {
    int best = 0, best_e = 0;
    for (int e = 0; e < 16; e++) {
      const int64_t off = rc8_offset(e, w);
      // A reference may only reach pixels already produced, between 1 and p back.
      if (off < 1 || off > p) continue;
      // The match may run into the pixels it is itself producing: with offset 1, a run of one
      // colour becomes a single reference. The cap is the longest length the escape form can hold.
      int64_t k = 0;
      while (p + k < total && k < 65535 + 10 && idx[p + k] == idx[p + k - off]) k++;
      if (k > best) {
        best = (int)k;
        best_e = e;
      }
    }
    // Lengths under 3 have no encoding. Pending literals must be written first to keep the pixels
    // in order.
    if (best >= 3) {
      flush();
      s += pic_stream({op_ref(best_e, best)}, true);
      p += best;
    } else {
      lit.push_back(idx[p++]);
      // This is the longest literal that the 16-bit count can express.
      if (lit.size() == 65535 + 128) flush();
    }
  }
  flush();
  return s;
}

// Mixes flat, gradient and noise tiles of 8 by 8 pixels along diagonals. The same size and seed
// give the same picture.
std::string test_bgr(int32_t w, int32_t h, uint32_t seed) {
  std::string s((size_t)w * h * 3, '\0');
  uint32_t r = seed;
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      uint8_t* p = (uint8_t*)&s[((size_t)y * w + x) * 3];
      if ((x / 8 + y / 8) % 3 == 0) {  // flat tiles
        p[0] = (uint8_t)(x / 8 * 17);
        p[1] = (uint8_t)(y / 8 * 29);
        p[2] = 0x40;
      } else if ((x / 8 + y / 8) % 3 == 1) {  // gradient
        p[0] = (uint8_t)x;
        p[1] = (uint8_t)y;
        p[2] = (uint8_t)(x + y);
      } else {  // noise
        for (int i = 0; i < 3; i++) {
          // The generator state carries on from pixel to pixel and wraps modulo 2^32; the output
          // byte comes from bits 16 to 23, as the low bits of such a generator repeat quickly.
          r = r * 214013u + 2531011u;
          p[i] = (uint8_t)(r >> 16);
        }
      }
    }
  }
  return s;
}

std::string bmp_file(const BmpShape& sp) {
  const int bpp = sp.bits / 8;
  // BMP rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and are
  // stored in 12.
  const size_t row = ((size_t)sp.w * bpp + 3) & ~(size_t)3;
  std::string pal = sp.palette;
  if (sp.bits == 8 && pal.empty()) {
    for (int i = 0; i < 256; i++) pal += std::string{(char)i, (char)i, (char)i, 0};
  }
  std::string dib;
  bytes_push32(dib, sp.header_size);
  bytes_push32(dib, (uint32_t)sp.w);
  // A negative height is how BMP marks rows stored from the top down.
  bytes_push32(dib, (uint32_t)(sp.top_down ? -sp.h : sp.h));
  bytes_push16(dib, 1);
  bytes_push16(dib, (uint32_t)sp.bits);
  bytes_push32(dib, 0);
  bytes_push32(dib, (uint32_t)(row * sp.h));
  bytes_push32(dib, 2835);
  bytes_push32(dib, 2835);
  bytes_push32(dib, sp.colours_used);
  bytes_push32(dib, 0);
  // The fields above fill 40 bytes; a larger header size pads them with zeros and a smaller one
  // cuts them off.
  dib.resize(sp.header_size, '\0');
  std::string pixels;
  for (int32_t r = 0; r < sp.h; r++) {
    // Input pixels are tightly packed from the top row down, so a bottom-up file of height 4
    // starts with input row 3.
    const int32_t y = sp.top_down ? r : sp.h - 1 - r;
    std::string line = sp.pixels.substr((size_t)y * sp.w * bpp, (size_t)sp.w * bpp);
    line.resize(row, '\0');
    pixels += line;
  }
  std::string f = "BM";
  // The file header takes 14 bytes; with a 40-byte header and a 1024-byte palette the pixels start
  // at 1078.
  const uint32_t off = (uint32_t)(14 + dib.size() + pal.size());
  bytes_push32(f, (uint32_t)(off + pixels.size()));
  bytes_push32(f, 0);
  bytes_push32(f, off);
  f += dib + pal + pixels;
  // The cut comes after the size field is written, so a truncated file still declares its full
  // size. A negative limit means no cut.
  if (sp.truncate_to >= 0 && (size_t)sp.truncate_to < f.size()) f.resize((size_t)sp.truncate_to);
  return f;
}

namespace {

void png_w(png_structp png, png_bytep data, size_t n) {
  ((std::string*)png_get_io_ptr(png))->append((const char*)data, n);
}
// The string needs no flushing, but with a null callback libpng would use its default one, which
// treats the I/O pointer as a FILE.
void png_f(png_structp) {}
// Fixtures are well-formed by construction; a writer error is a fault of the test itself.
void png_wfail(png_structp, png_const_charp msg) {
  std::fprintf(stderr, "png_file: %s\n", msg);
  // libpng does not allow its error callback to return; aborting here means png_file needs no
  // setjmp.
  std::abort();
}

}  // namespace

std::string png_file(const PngShape& sp) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_wfail, nullptr);
  png_infop info = png_create_info_struct(png);
  {
    png_set_write_fn(png, &out, png_w, png_f);
    png_set_IHDR(png, info, (png_uint_32)sp.w, (png_uint_32)sp.h, sp.bit_depth, sp.color_type,
                 sp.adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (sp.color_type == PNG_COLOR_TYPE_PALETTE) {
      std::vector<png_color> pal(sp.palette.size() / 3);
      for (size_t i = 0; i < pal.size(); i++)
        pal[i] = {(png_byte)sp.palette[3 * i], (png_byte)sp.palette[3 * i + 1], (png_byte)sp.palette[3 * i + 2]};
      png_set_PLTE(png, info, pal.data(), (int)pal.size());
    }
    if (!sp.trns.empty()) {
      png_color_16 c{};
      // Samples are read high byte first, so bytes 0x01 and 0x02 give 0x0102.
      auto be = [&](size_t i) { return (png_uint_16)((uint8_t)sp.trns[i] << 8 | (uint8_t)sp.trns[i + 1]); };
      // A palette image takes one alpha byte per entry. Other types name a single transparent
      // colour: two bytes for grey, six for red, green and blue.
      if (sp.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, (png_const_bytep)sp.trns.data(), (int)sp.trns.size(), nullptr);
      } else {
        if (sp.color_type == PNG_COLOR_TYPE_GRAY) c.gray = be(0);
        else {
          c.red = be(0);
          c.green = be(2);
          c.blue = be(4);
        }
        png_set_tRNS(png, info, nullptr, 0, &c);
      }
    }
    png_write_info(png, info);
    // libpng works this out from the header set above, including packed depths: ten 1-bit grey
    // pixels take 2 bytes.
    const size_t row = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows((size_t)sp.h);
    std::string px = sp.pixels;
    // Short pixel data is padded with zeros so that each row pointer below refers to a full row;
    // px must not be resized after they are taken.
    px.resize(row * sp.h, '\0');
    for (int32_t y = 0; y < sp.h; y++) rows[(size_t)y] = (png_bytep)&px[(size_t)y * row];
    // Taking the whole image at once lets libpng make the Adam7 passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string jpeg_file(int32_t w, int32_t h, const std::string& pixels, bool grey, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler must be in place before the compressor is created, because creation can
  // already report errors through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer makes libjpeg allocate and grow its own, which the caller must free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = (JDIMENSION)w;
  c.image_height = (JDIMENSION)h;
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so it is set first; the quality then adjusts
  // the tables chosen here.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  const size_t row = (size_t)w * (grey ? 1 : 3);
  std::string px = pixels;
  px.resize(row * h, '\0');
  while (c.next_scanline < c.image_height) {
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
    JSAMPROW r = (JSAMPROW)&px[c.next_scanline * row];
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The buffer and its size are final only after jpeg_finish_compress, and the bytes are copied
  // before the buffer is freed.
  std::string out((const char*)mem, size);
  free(mem);
  return out;
}

bool pic_write(const std::string& host_path, const std::string& bytes) {
  FILE* f = std::fopen(host_path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may reach the disk only on closing, so a failed close also counts as a failed
  // write.
  const bool closed = std::fclose(f) == 0;
  // Runs even after a short write, since opening has already created or emptied the file.
  hostfs_invalidate();
  return closed && ok;
}
