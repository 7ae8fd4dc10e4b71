// JPEG pictures through libjpeg's decompressor, row by row into 24-bit pages. The library's
// errors leave by longjmp from the replaced error_exit; the frames between setjmp (jpeg_run)
// and the library hold only plain data in a JpegCtx that the caller releases.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "graphics/page.h"
#include "graphics/picread.h"
#include "graphics/rct.h"
#include "host/cp932.h"
#include "platform/resfs.h"

namespace {

struct JpegErr {
  jpeg_error_mgr pub;
  jmp_buf jb;
};

struct JpegCtx {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  int created;
  int depth;     // 24: rows straight into the page; 32: through `row`
  uint8_t* row;  // malloc'd
  TPage* page;
  int32_t width, height;
};

void jpeg_fail(j_common_ptr c) { longjmp(((JpegErr*)c->err)->jb, 1); }
void jpeg_quiet(j_common_ptr) {}

// R, G, B from the library; pages hold B, G, R.
void swap_rb(uint8_t* row, int32_t w) {
  for (int32_t x = 0; x < w; x++, row += 3) {
    const uint8_t t = row[0];
    row[0] = row[2];
    row[2] = t;
  }
}

int jpeg_run(JpegCtx* c, const uint8_t* data, size_t n, int header_only) {
  c->cinfo.err = jpeg_std_error(&c->err.pub);
  c->err.pub.error_exit = jpeg_fail;
  c->err.pub.output_message = jpeg_quiet;
  if (setjmp(c->err.jb)) return -1;
  jpeg_create_decompress(&c->cinfo);
  c->created = 1;
  jpeg_mem_src(&c->cinfo, data, (unsigned long)n);
  if (jpeg_read_header(&c->cinfo, TRUE) != JPEG_HEADER_OK) return -1;
  c->width = (int32_t)c->cinfo.image_width;
  c->height = (int32_t)c->cinfo.image_height;
  if (header_only) return 0;
  if (c->cinfo.image_width < 1 || c->cinfo.image_width > (JDIMENSION)kPageMaxSide ||
      c->cinfo.image_height < 1 || c->cinfo.image_height > (JDIMENSION)kPageMaxSide)
    return -1;
  // Grey files are widened to three equal components by the library. The 32-bit form has the
  // library put B before R (its own colour-space extension) where it can.
  c->cinfo.out_color_space = JCS_RGB;
#ifdef JCS_EXTENSIONS
  if (c->depth == 32) c->cinfo.out_color_space = JCS_EXT_BGR;
#endif
  jpeg_start_decompress(&c->cinfo);
  if (c->cinfo.output_components != 3 || c->cinfo.output_width != c->cinfo.image_width ||
      c->cinfo.output_height != c->cinfo.image_height)
    return -1;
  const int32_t w = c->width;
  if (c->depth == 32) {
    c->page = page_new32_noclear(c->width, c->height, 0);
    c->row = (uint8_t*)std::malloc((size_t)w * 3);
    if (!c->page || !c->row) return -1;
    while (c->cinfo.output_scanline < c->cinfo.output_height) {
      uint8_t* d = page_row(c->page, (int32_t)c->cinfo.output_scanline);
      JSAMPROW r = c->row;
      if (jpeg_read_scanlines(&c->cinfo, &r, 1) != 1) return -1;
      if (c->cinfo.out_color_space == JCS_RGB) swap_rb(c->row, w);
      pic_row_24to32(c->row, d, w);
    }
  } else {
    c->page = page_new24_noclear(c->width, c->height, 0);
    if (!c->page) return -1;
    const size_t pad = (size_t)(c->page->stride - 3 * w);
    while (c->cinfo.output_scanline < c->cinfo.output_height) {
      uint8_t* row = page_row(c->page, (int32_t)c->cinfo.output_scanline);
      JSAMPROW r = row;
      if (jpeg_read_scanlines(&c->cinfo, &r, 1) != 1) return -1;
      swap_rb(row, w);
      std::memset(row + 3 * w, 0, pad);
    }
  }
  jpeg_finish_decompress(&c->cinfo);
  return 0;
}

int jpeg_go(const uint8_t* data, size_t n, int header_only, JpegCtx* c, int depth = 24) {
  std::memset(c, 0, sizeof *c);
  c->depth = depth;
  int rc = jpeg_run(c, data, n, header_only);
  if (c->created) jpeg_destroy_decompress(&c->cinfo);
  std::free(c->row);
  c->row = nullptr;
  if (rc != 0 && c->page) {
    page_free(c->page, 1);
    c->page = nullptr;
  }
  return rc;
}

struct {
  char name[kPicNameMax] = "NonCached";
  int32_t width = 0, height = 0;
} jpeg_head;

void set_head(const char* name, int32_t w, int32_t h) {
  size_t n = cp932_cut(name, std::strlen(name), kPicNameMax - 1);
  std::memcpy(jpeg_head.name, name, n);
  jpeg_head.name[n] = 0;
  jpeg_head.width = w;
  jpeg_head.height = h;
}

void jpeg_header(const char* name) {
  if (cp932_casecmp(jpeg_head.name, name) == 0) return;
  std::vector<uint8_t> data;
  int32_t w = 0, h = 0;
  if (pic_read_file(name, data) && jpeg_decode_header(data.data(), data.size(), &w, &h) != 0) w = h = 0;
  set_head(name, w, h);
}

}  // namespace

int jpeg_decode_header(const uint8_t* data, size_t n, int32_t* w, int32_t* h) {
  JpegCtx c;
  const int rc = jpeg_go(data, n, 1, &c);
  *w = rc == 0 ? c.width : 0;
  *h = rc == 0 ? c.height : 0;
  return rc;
}

TPage* jpeg_decode(const uint8_t* data, size_t n) {
  JpegCtx c;
  return jpeg_go(data, n, 0, &c) == 0 ? c.page : nullptr;
}

int jpeg_exists(const char* name) { return fs_exists(name); }

int32_t jpeg_width(const char* name) {
  jpeg_header(name);
  return jpeg_head.width;
}
int32_t jpeg_height(const char* name) {
  jpeg_header(name);
  return jpeg_head.height;
}

namespace {
TPage* load_depth(const char* name, int depth) {
  std::vector<uint8_t> data;
  if (!pic_read_file(name, data)) return nullptr;
  JpegCtx c;
  const int rc = jpeg_go(data.data(), data.size(), 0, &c, depth);
  set_head(name, rc == 0 ? c.width : 0, rc == 0 ? c.height : 0);
  return rc == 0 ? c.page : nullptr;
}
}  // namespace

TPage* jpeg_load(const char* name) { return load_depth(name, 24); }
// The 32-bit form expands each row as it comes, with no 24-bit page between.
TPage* jpeg_load32(const char* name) { return load_depth(name, 32); }

void jpeg_cache_reset() { set_head("NonCached", 0, 0); }
