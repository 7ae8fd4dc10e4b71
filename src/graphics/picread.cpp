// Name helpers and messages of the picture code, the BMP reader and its one-entry cache.
#include "graphics/picread.h"

#include <immintrin.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/page.h"
#include "graphics/rct.h"
#include "host/cp932.h"
#include "platform/bytes.h"
#include "platform/resfs.h"
#include "script/error.h"

// ---- messages ----

void pic_log(const char* fmt, ...) {
  // A longer message is cut to 1023 bytes; vsnprintf still terminates it.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  debug_log(buf);
}

// ---- names ----

const char* pic_file_part(const char* name) {
  const char* part = name;
  // The trail byte of a two-byte CP932 character can be 0x5C, the code of a backslash, so each
  // lead byte skips its trail. A lead byte right before the terminator ends the scan, which would
  // otherwise step past the end.
  for (const unsigned char* p = (const unsigned char*)name; *p; p++) {
    if (cp932_is_lead(*p)) {
      if (!p[1]) break;
      p++;
    } else if (*p == '\\' || *p == '/') {
      part = (const char*)p + 1;
    }
  }
  return part;
}

// Points into name itself, at the last dot of the file part or at the terminator. A dot in a
// folder does not count: "a.b/pic" has an empty extension.
const char* pic_extension(const char* name) {
  const char* part = pic_file_part(name);
  const char* dot = cp932_strrchr(part, '.');
  return dot ? dot : part + std::strlen(part);
}

// out must hold kPicNameMax bytes. A longer name is cut at a character boundary, and memmove lets
// out overlap name.
void pic_bare_name(const char* name, char* out) {
  const char* part = pic_file_part(name);
  size_t len = (size_t)(pic_extension(name) - part);
  len = cp932_cut(part, len, kPicNameMax - 1);
  std::memmove(out, part, len);
  out[len] = 0;
}

// Turns a companion's name into that of its picture: "dir/face_.bmp" gives "dir/face.bmp" and 1. A
// bare "_" would leave no name, so it gives 0.
int pic_companion_base(const char* name, char* out) {
  char bare[kPicNameMax];
  pic_bare_name(name, bare);
  const size_t len = std::strlen(bare);
  // The bare name must end in "_" as a character of its own, not as a trail byte.
  if (len < 2 || cp932_cut(bare, len, len - 1) != len - 1 || bare[len - 1] != '_') return 0;
  const char* part = pic_file_part(name);
  const size_t folder = (size_t)(part - name);
  const char* ext = pic_extension(name);
  std::string s(name, folder);
  s.append(bare, len - 1);
  s.append(ext);
  if (s.size() >= kPicNameMax) return 0;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return 1;
}

// An empty file is a success with no bytes; false means that it could not be opened or its size
// was refused.
bool pic_read_file(const char* name, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = fs_open(name, "rb");
  if (!f) return false;
  const int64_t size = fs_file_size(name);
  if (size < 0 || size > kPageMaxBytes * 2) {
    std::fclose(f);
    return false;
  }
  out.resize((size_t)size);
  // Shrinks to what was really read, so a short read leaves no zero bytes posing as file data.
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return true;
}

// The copy has keep 0 and belongs to the caller; the alfa link and draw mode are not carried over.
// Equal width and depth give equal strides, so one memcpy moves all rows.
TPage* pic_page_copy(const TPage* src) {
  if (!src) return nullptr;
  TPage* p = page_alloc(src->width, src->height, src->depth, 0);
  if (!p) return nullptr;
  std::memcpy(p->bits, src->bits, (size_t)src->stride * (size_t)src->height);
  if (src->palette && p->palette) std::memcpy(p->palette, src->palette, 1024);
  return p;
}

namespace {

void row_24to32_scalar(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t w) {
  for (int32_t x = 0; x < w; x++, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 0;
  }
}

// Four pixels per step: 16 bytes loaded (12 used), shuffled to B, G, R, 0 words.
__attribute__((target("ssse3"))) void row_24to32_ssse3(const uint8_t* s, uint8_t* d, int32_t w) {
  // An index with its top bit set makes the shuffle write 0, which fills the fourth byte of each
  // pixel.
  const __m128i shuf = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  int32_t x = 0;
  // The load reads 4 bytes past the 4 pixels: stop while a fifth and sixth pixel remain.
  for (; x + 6 <= w; x += 4) {
    const __m128i v = _mm_loadu_si128((const __m128i*)(s + 3 * x));
    _mm_storeu_si128((__m128i*)(d + 4 * x), _mm_shuffle_epi8(v, shuf));
  }
  // Finishes what the steps left: for w = 10 they run at x = 0 and 4, and 2 pixels remain here.
  row_24to32_scalar(s + 3 * x, d + 4 * x, w - x);
}

const bool have_ssse3 = __builtin_cpu_supports("ssse3");

}  // namespace

void pic_row_24to32(const uint8_t* s, uint8_t* d, int32_t w) {
  if (have_ssse3) row_24to32_ssse3(s, d, w);
  else row_24to32_scalar(s, d, w);
}

// Only 24-bit pages are widened; an 8-bit page keeps its depth and palette.
TPage* pic_page_copy32(const TPage* src) {
  if (!src || src->depth != 24) return pic_page_copy(src);
  TPage* p = page_new32_noclear(src->width, src->height, 0);
  if (!p) return nullptr;
  for (int32_t y = 0; y < src->height; y++) pic_row_24to32(page_row(src, y), page_row(p, y), src->width);
  return p;
}

// ---- BMP ----

namespace {

// Holds the pages of the last file asked for: full alone for 24-bit, alfa alone for 8-bit, both
// for 32-bit with transparency. A name with both null also stands for a file that gave no picture.
struct BmpCache {
  char name[kPicNameMax] = "";
  TPage* full = nullptr;
  TPage* alfa = nullptr;
} bmp;

// The fields are cleared before the frees because page_free calls back into bmp_page_freed.
void bmp_forget_pages() {
  TPage* f = bmp.full;
  TPage* a = bmp.alfa;
  bmp.full = bmp.alfa = nullptr;
  if (f) page_free(f, 1);
  if (a) page_free(a, 1);
}

// Keeps the cache from holding a dangling pointer when its pages are freed elsewhere, as
// page_free_all does.
void bmp_page_freed(TPage* p) {
  if (bmp.full == p) bmp.full = nullptr;
  if (bmp.alfa == p) bmp.alfa = nullptr;
}

void bmp_read(const char* name) {
  // Repeating this on each read is harmless, since a hook already registered is not added again.
  page_on_free(bmp_page_freed);
  if (bmp.name[0] && cp932_casecmp(bmp.name, name) == 0) return;
  const size_t n = cp932_cut(name, std::strlen(name), kPicNameMax - 1);
  // The name is stored before the file is read, so a failed read is remembered too and not retried
  // until another name or a reset comes.
  std::memcpy(bmp.name, name, n);
  bmp.name[n] = 0;
  bmp_forget_pages();
  std::vector<uint8_t> data;
  if (!pic_read_file(name, data)) return;
  bmp_decode(data.data(), data.size(), 1, &bmp.full, &bmp.alfa);
}

}  // namespace

// Returns 0 with one or both pages set, owned by the caller, or -1 with both null. An 8-bit
// picture comes back through alfa_out alone.
int bmp_decode(const uint8_t* data, size_t n, int keep, TPage** full_out, TPage** alfa_out) {
  *full_out = *alfa_out = nullptr;
  if (n < 14 + 40 || data[0] != 'B' || data[1] != 'M') return -1;
  const uint8_t* dib = data + 14;
  const uint32_t hsize = bytes_rd32(dib);
  // The 12-byte header of the older form keeps 16-bit fields; compressed pixels are not read.
  if (hsize < 40 || hsize > n - 14) return -1;
  const int32_t w = (int32_t)bytes_rd32(dib + 4);
  const int32_t hraw = (int32_t)bytes_rd32(dib + 8);
  const int bits = bytes_rd16(dib + 14);
  const uint32_t compression = bytes_rd32(dib + 16);
  const uint32_t used = bytes_rd32(dib + 32);
  if (bits != 8 && bits != 24 && bits != 32) return -1;
  // Compression 3 means channel masks. A header of 52 bytes or more contains them (40 + 12); after
  // a shorter one they would sit where the colour table or pixels are expected.
  if (compression != 0 && !(compression == 3 && bits == 32 && hsize >= 52)) return -1;
  // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart.
  const int64_t h = hraw < 0 ? -(int64_t)hraw : hraw;
  if (w < 1 || w > kPageMaxSide || h < 1 || h > kPageMaxSide) return -1;
  const bool bottom_up = hraw > 0;

  // A count of 0 means the full table for 8-bit and none for deeper pixels. With a 40-byte header,
  // 8-bit pixels then start at 14 + 40 + 4 * 256 = 1078. The sums are 64-bit so that a huge count
  // cannot wrap.
  const uint64_t colours = used ? used : (bits < 16 ? (1u << bits) : 0);
  const uint64_t table = 14 + (uint64_t)hsize;
  const uint64_t pixels = table + 4 * colours;
  const int bpp = bits / 8;
  const uint64_t row_bytes = ((uint64_t)w * bpp + 3) & ~(uint64_t)3;
  // The source row of page row y, or null when the file ends before the row does.
  auto src_row = [&](int64_t y) -> const uint8_t* {
    const int64_t r = bottom_up ? h - 1 - y : y;
    const uint64_t at = pixels + (uint64_t)r * row_bytes;
    // Testing at > n first keeps n - at from wrapping. Padding is not required, so a last row
    // without it still counts.
    if (at > n || n - at < (uint64_t)w * bpp) return nullptr;
    return data + at;
  };

  if (bits == 8) {
    TPage* p = page_new8_noclear(w, (int32_t)h, keep);
    if (!p) return -1;
    // Replaces the whole grey palette; entries beyond the count or the end of the file become
    // black.
    for (int k = 0; k < 256; k++) {
      uint8_t* e = p->palette + 4 * k;
      const uint64_t at = table + 4 * (uint64_t)k;
      if ((uint64_t)k < colours && at + 4 <= n) {
        e[0] = data[at];
        e[1] = data[at + 1];
        e[2] = data[at + 2];
      } else {
        e[0] = e[1] = e[2] = 0;
      }
      e[3] = 0;
    }
    for (int64_t y = 0; y < h; y++) {
      uint8_t* d = page_row(p, (int32_t)y);
      const uint8_t* s = src_row(y);
      // Clears the padding too, and leaves index 0 in rows the file lacks.
      std::memset(d, 0, (size_t)p->stride);
      if (s) std::memcpy(d, s, (size_t)w);
    }
    *alfa_out = p;
    return 0;
  }

  TPage* full = page_new24_noclear(w, (int32_t)h, keep);
  if (!full) return -1;
  if (bits == 24) {
    for (int64_t y = 0; y < h; y++) {
      uint8_t* d = page_row(full, (int32_t)y);
      const uint8_t* s = src_row(y);
      std::memset(d, 0, (size_t)full->stride);
      if (s) std::memcpy(d, s, (size_t)w * 3);
    }
    *full_out = full;
    return 0;
  }
  TPage* alfa = page_new8_noclear(w, (int32_t)h, keep);
  if (!alfa) {
    // full has not been handed out yet, so it must be freed here.
    page_free(full, 1);
    return -1;
  }
  bool any_alpha = false;
  for (int64_t y = 0; y < h; y++) {
    uint8_t* d = page_row(full, (int32_t)y);
    uint8_t* a = page_row(alfa, (int32_t)y);
    const uint8_t* s = src_row(y);
    std::memset(d, 0, (size_t)full->stride);
    std::memset(a, 0, (size_t)alfa->stride);
    if (!s) {
      std::memset(a, 255, (size_t)w);  // A = 0 where nothing was read
      continue;
    }
    for (int32_t x = 0; x < w; x++, s += 4, d += 3) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      // File alpha counts the other way from an alfa page: 255 (opaque) becomes 0 (shown), and 0
      // becomes 255 (invisible).
      a[x] = (uint8_t)(255 - s[3]);
      any_alpha |= s[3] != 0;
    }
  }
  // With alpha 0 throughout, the alfa page would hide the entire picture, so the file is taken as
  // having no transparency.
  if (!any_alpha) {
    page_free(alfa, 1);
    alfa = nullptr;
  }
  *full_out = full;
  *alfa_out = alfa;
  return 0;
}

// A companion name exists only if its picture decodes to both pages, so asking may replace the
// cached picture.
int bmp_exists(const char* name) {
  if (fs_exists(name)) return 1;
  char base[kPicNameMax];
  if (!pic_companion_base(name, base) || !fs_exists(base)) return 0;
  bmp_read(base);
  return bmp.full && bmp.alfa;
}

namespace {

// The page that answers for a name: the file's own full-colour page (own = true), or the alfa
// page of the picture whose companion the name is.
const TPage* bmp_pick(const char* name, bool sizes) {
  // A real file wins over the companion reading of its name. The result belongs to the cache and
  // lasts until another file is read. For sizes, an 8-bit file yields null and so measures 0.
  if (fs_exists(name)) {
    bmp_read(name);
    if (bmp.full || sizes) return bmp.full;
    return bmp.alfa;  // an 8-bit file is its own picture
  }
  char base[kPicNameMax];
  if (!pic_companion_base(name, base) || !fs_exists(base)) return nullptr;
  bmp_read(base);
  return bmp.alfa;
}

}  // namespace

int32_t bmp_width(const char* name) {
  const TPage* p = bmp_pick(name, true);
  return p ? p->width : 0;
}
int32_t bmp_height(const char* name) {
  const TPage* p = bmp_pick(name, true);
  return p ? p->height : 0;
}

// Hands out a copy, so the caller may change or free it without touching the cache.
TPage* bmp_load(const char* name) { return pic_page_copy(bmp_pick(name, false)); }

TPage* bmp_load32(const char* name) { return pic_page_copy32(bmp_pick(name, false)); }

void png_cache_reset();   // png.cpp
void jpeg_cache_reset();  // jpeg.cpp

void picread_reset() {
  bmp_forget_pages();
  // Without clearing the name, the next read of the same file would count as a hit with no pages.
  bmp.name[0] = 0;
  png_cache_reset();
  jpeg_cache_reset();
}
