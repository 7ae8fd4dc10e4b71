// PNG pictures through libpng's row-by-row read API. libpng reports errors by longjmp, so the
// frames between setjmp and the library calls (png_run, png_body) hold only plain data; every
// resource lives in a PngCtx owned by the caller, which releases it after either way out.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/page.h"
#include "graphics/picread.h"
#include "graphics/rct.h"
#include "host/cp932.h"
#include "host/msgbox.h"
#include "platform/resfs.h"

namespace {

// Where libpng's bytes come from: memory, or an open file bounded by the resource's size.
struct PngSrc {
  const uint8_t* p;
  size_t left;
  FILE* f;
  int64_t file_left;
};

struct PngCtx {
  PngSrc* src;
  png_structp png;
  png_infop info;
  uint8_t* row;
  TPage* full;
  TPage* alfa;
  PngHeader hdr;
};

void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

void png_read_cb(png_structp png, png_bytep out, size_t n) {
  PngSrc* s = (PngSrc*)png_get_io_ptr(png);
  if (s->f) {
    if ((int64_t)n > s->file_left || std::fread(out, 1, n, s->f) != n) png_error(png, "short file");
    s->file_left -= (int64_t)n;
    return;
  }
  if (n > s->left) png_error(png, "short data");
  std::memcpy(out, s->p, n);
  s->p += n;
  s->left -= n;
}

struct Pal {
  uint8_t bgr[256][3];
  uint8_t alfa[256];
};

// One row of file pixels (count of them) into page row y at columns x0, x0 + dx, ...
void put_row(int ctype, const uint8_t* s, int32_t count, int32_t x0, int32_t dx, uint8_t* full,
             uint8_t* alfa, const Pal* pal, const png_color_16* tc, bool trns) {
  uint8_t* d = full + (size_t)x0 * 3;
  uint8_t* a = alfa ? alfa + x0 : nullptr;
  const size_t step = (size_t)dx * 3;
  switch (ctype) {
    case PNG_COLOR_TYPE_RGB:
      for (int32_t j = 0; j < count; j++, s += 3, d += step) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if (a) {
          *a = (trns && s[2] == tc->red && s[1] == tc->green && s[0] == tc->blue) ? 255 : 0;
          a += dx;
        }
      }
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      for (int32_t j = 0; j < count; j++, s += 4, d += step, a += dx) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        *a = (uint8_t)(255 - s[3]);
      }
      break;
    case PNG_COLOR_TYPE_PALETTE:
      for (int32_t j = 0; j < count; j++, s++, d += step) {
        const uint8_t* e = pal->bgr[*s];
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
        if (a) {
          *a = pal->alfa[*s];
          a += dx;
        }
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      for (int32_t j = 0; j < count; j++, s++, d += step) {
        d[0] = d[1] = d[2] = *s;
        if (a) {
          *a = (trns && *s == tc->gray) ? 255 : 0;
          a += dx;
        }
      }
      break;
    default:  // grey with alpha
      for (int32_t j = 0; j < count; j++, s += 2, d += step, a += dx) {
        d[0] = d[1] = d[2] = s[0];
        *a = (uint8_t)(255 - s[1]);
      }
      break;
  }
}

void clear_padding(TPage* p, int32_t used) {
  if (p->stride == used) return;
  for (int32_t y = 0; y < p->height; y++) std::memset(page_row(p, y) + used, 0, (size_t)(p->stride - used));
}

int png_body(PngCtx* c, int header_only, int keep) {
  png_structp png = c->png;
  png_infop info = c->info;
  png_set_read_fn(png, c->src, png_read_cb);
  png_set_user_limits(png, kPageMaxSide, kPageMaxSide);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ctype = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
  c->hdr.width = (int32_t)w;
  c->hdr.height = (int32_t)h;
  int bpp;
  switch (ctype) {
    case PNG_COLOR_TYPE_GRAY: bpp = 1; break;
    case PNG_COLOR_TYPE_PALETTE: bpp = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: bpp = 2; break;
    case PNG_COLOR_TYPE_RGB: bpp = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: bpp = 4; break;
    default: return PNG_BAD_COLOR_TYPE;
  }
  if (depth != 8) return PNG_BAD_BIT_DEPTH;
  if (header_only) {
    // Grey and palette pictures count as alfa pictures for the size queries.
    c->hdr.has_full = ctype == PNG_COLOR_TYPE_RGB || (ctype & PNG_COLOR_MASK_ALPHA);
    c->hdr.has_alfa = ctype != PNG_COLOR_TYPE_RGB;
    return PNG_OK;
  }
  if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7) return PNG_BAD_INTERLACE;

  png_set_bgr(png);
  Pal pal;
  std::memset(&pal, 0, sizeof pal);
  if (ctype == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int num = 0;
    if (png_get_PLTE(png, info, &plte, &num) && plte) {
      for (int i = 0; i < num && i < 256; i++) {
        pal.bgr[i][0] = plte[i].blue;
        pal.bgr[i][1] = plte[i].green;
        pal.bgr[i][2] = plte[i].red;
      }
    }
  }
  png_bytep trans = nullptr;
  int num_trans = 0;
  png_color_16p tc = nullptr;
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) &&
                    png_get_tRNS(png, info, &trans, &num_trans, &tc);
  if (trns && ctype == PNG_COLOR_TYPE_PALETTE && trans) {
    for (int i = 0; i < num_trans && i < 256; i++) pal.alfa[i] = (uint8_t)(255 - trans[i]);
  }
  png_color_16 none;
  std::memset(&none, 0, sizeof none);
  if (!tc) tc = &none;

  // Every pixel is written by the rows below (Adam7's passes cover them all); only the row
  // padding needs clearing.
  c->full = page_new24_noclear((int32_t)w, (int32_t)h, keep);
  if (!c->full) return PNG_LIB_ERROR;
  clear_padding(c->full, 3 * (int32_t)w);
  if (trns || (ctype & PNG_COLOR_MASK_ALPHA)) {
    c->alfa = page_new8_noclear((int32_t)w, (int32_t)h, keep);
    if (!c->alfa) return PNG_LIB_ERROR;
    clear_padding(c->alfa, (int32_t)w);
  }
  c->row = (uint8_t*)std::malloc((size_t)w * bpp);
  if (!c->row) return PNG_LIB_ERROR;
  png_start_read_image(png);

  uint8_t* alfa_bits = c->alfa ? c->alfa->bits : nullptr;
  const int32_t alfa_stride = c->alfa ? c->alfa->stride : 0;
  if (interlace == PNG_INTERLACE_NONE) {
    const bool direct = ctype == PNG_COLOR_TYPE_RGB && !c->alfa;
    for (png_uint_32 y = 0; y < h; y++) {
      uint8_t* d = page_row(c->full, (int32_t)y);
      if (direct) {
        png_read_row(png, d, nullptr);  // B, G, R straight into the page row
        continue;
      }
      png_read_row(png, c->row, nullptr);
      put_row(ctype, c->row, (int32_t)w, 0, 1, d, alfa_bits ? alfa_bits + (size_t)y * alfa_stride : nullptr,
              &pal, tc, trns);
    }
    return PNG_OK;
  }
  // Adam7: the rows of each pass in pass order, each pixel put where the pattern places it.
  for (int pass = 0; pass < 7; pass++) {
    const png_uint_32 cols = PNG_PASS_COLS(w, pass);
    const png_uint_32 rows = PNG_PASS_ROWS(h, pass);
    if (cols == 0 || rows == 0) continue;
    const int32_t x0 = (int32_t)PNG_PASS_START_COL(pass);
    const int32_t dx = 1 << PNG_PASS_COL_SHIFT(pass);
    for (png_uint_32 i = 0; i < rows; i++) {
      const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(i, pass);
      png_read_row(png, c->row, nullptr);
      put_row(ctype, c->row, (int32_t)cols, x0, dx, page_row(c->full, (int32_t)y),
              alfa_bits ? alfa_bits + (size_t)y * alfa_stride : nullptr, &pal, tc, trns);
    }
  }
  return PNG_OK;
}

int png_run(PngCtx* c, int header_only, int keep) {
  c->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  if (!c->png) return PNG_NO_READ_STRUCT;
  c->info = png_create_info_struct(c->png);
  if (!c->info) return PNG_NO_INFO_STRUCT;
  if (setjmp(png_jmpbuf(c->png))) return PNG_LIB_ERROR;
  return png_body(c, header_only, keep);
}

// Runs one decode and releases what it made; on failure nothing is left.
int png_go(PngSrc* src, int header_only, int keep, PngHeader* hdr, TPage** full, TPage** alfa) {
  PngCtx c{};
  c.src = src;
  int code = png_run(&c, header_only, keep);
  if (c.png) png_destroy_read_struct(&c.png, c.info ? &c.info : nullptr, nullptr);
  std::free(c.row);
  if (code != PNG_OK) {
    if (c.full) page_free(c.full, 1);
    if (c.alfa) page_free(c.alfa, 1);
    c.full = c.alfa = nullptr;
    c.hdr = PngHeader{};
  }
  if (hdr) *hdr = c.hdr;
  if (full) *full = c.full;
  if (alfa) *alfa = c.alfa;
  return code;
}

void png_error_box() {
  const char* text = cp932_text("PNG エラー");
  host_message_box(text, text, MB_OK | MB_ICONERROR);
}

void set_name(char* dst, const char* name) {
  size_t n = cp932_cut(name, std::strlen(name), kPicNameMax - 1);
  std::memcpy(dst, name, n);
  dst[n] = 0;
  cp932_upper(dst);
}

bool same_name(const char* cached, const char* name) {
  char up[kPicNameMax];
  set_name(up, name);
  return cached[0] && std::strcmp(cached, up) == 0;
}

// Header cache: the last file's records (none after a failure).
struct {
  char name[kPicNameMax] = "";
  PngHeader hdr;
} png_head;

// Picture cache: the last file's kept pages.
struct {
  char name[kPicNameMax] = "";
  TPage* full = nullptr;
  TPage* alfa = nullptr;
} png_pic;

void png_page_freed(TPage* p) {
  if (png_pic.full == p) png_pic.full = nullptr;
  if (png_pic.alfa == p) png_pic.alfa = nullptr;
}

const PngHeader& png_header(const char* name) {
  if (same_name(png_head.name, name)) return png_head.hdr;
  set_name(png_head.name, name);
  png_head.hdr = PngHeader{};
  int code = PNG_CANNOT_OPEN;
  FILE* f = fs_open(name, "rb");
  if (f) {
    PngSrc src{nullptr, 0, f, fs_file_size(name)};
    code = png_go(&src, 1, 0, &png_head.hdr, nullptr, nullptr);
    std::fclose(f);
  }
  if (code != PNG_OK) png_error_box();
  return png_head.hdr;
}

void png_read_picture(const char* name) {
  page_on_free(png_page_freed);
  if (same_name(png_pic.name, name)) return;
  set_name(png_pic.name, name);
  TPage* f = png_pic.full;
  TPage* a = png_pic.alfa;
  png_pic.full = png_pic.alfa = nullptr;
  if (f) page_free(f, 1);
  if (a) page_free(a, 1);
  // Read through the file as the library asks, not gathered in memory first.
  int code = PNG_CANNOT_OPEN;
  if (FILE* f = fs_open(name, "rb")) {
    const int64_t size = fs_file_size(name);
    PngSrc src{nullptr, 0, f, size};
    if (size >= 0) code = png_go(&src, 0, 1, nullptr, &png_pic.full, &png_pic.alfa);
    std::fclose(f);
  }
  if (code != PNG_OK) png_error_box();
}

}  // namespace

int png_decode_header(const uint8_t* data, size_t n, PngHeader* out) {
  PngSrc src{data, n, nullptr, 0};
  return png_go(&src, 1, 0, out, nullptr, nullptr);
}

int png_decode(const uint8_t* data, size_t n, int keep, TPage** full, TPage** alfa) {
  PngSrc src{data, n, nullptr, 0};
  return png_go(&src, 0, keep, nullptr, full, alfa);
}

int png_exists(const char* name) {
  if (fs_exists(name)) return 1;
  char base[kPicNameMax];
  if (!pic_companion_base(name, base) || !fs_exists(base)) return 0;
  return png_header(base).has_alfa;
}

namespace {
// Width or height: the full-colour record of the file itself, or the alfa record of the picture
// whose companion the name is.
int32_t png_size(const char* name, bool height) {
  if (fs_exists(name)) {
    const PngHeader& h = png_header(name);
    return h.has_full ? (height ? h.height : h.width) : 0;
  }
  char base[kPicNameMax];
  if (!pic_companion_base(name, base) || !fs_exists(base)) return 0;
  const PngHeader& h = png_header(base);
  return h.has_alfa ? (height ? h.height : h.width) : 0;
}
}  // namespace

int32_t png_width(const char* name) { return png_size(name, false); }
int32_t png_height(const char* name) { return png_size(name, true); }

TPage* png_load(const char* name) {
  if (fs_exists(name)) {
    png_read_picture(name);
    return pic_page_copy(png_pic.full);
  }
  char base[kPicNameMax];
  if (!pic_companion_base(name, base) || !fs_exists(base)) return nullptr;
  png_read_picture(base);
  return pic_page_copy(png_pic.alfa);
}

TPage* png_load32(const char* name) {
  if (fs_exists(name)) {
    png_read_picture(name);
    return pic_page_copy32(png_pic.full);
  }
  return png_load(name);  // a companion: its 8-bit alfa page
}

void png_cache_reset() {
  png_head.name[0] = 0;
  png_head.hdr = PngHeader{};
  png_pic.name[0] = 0;
  TPage* f = png_pic.full;
  TPage* a = png_pic.alfa;
  png_pic.full = png_pic.alfa = nullptr;
  if (f) page_free(f, 1);
  if (a) page_free(a, 1);
}
