// The glyph cache and its ".fcd" file (see glyphcache.h).
//
// The file is the header (face[260], cell_w4, cell_h4, the advance table, the offset table,
// capacity, used, a data reference) followed by `used` bytes of the data area, little-endian.
// A file is outside data: it is taken only when its face and cells are the ones asked for and
// every cached glyph lies inside its data; anything else gives an empty cache.
#include "text/glyphcache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/page.h"
#include "host/cp932.h"
#include "host/font.h"
#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/resfs.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "text/builder_charset.h"
#include "text/font.h"

namespace {

constexpr size_t kFaceBytes = 260;
constexpr size_t kOffAdvance = 268;
constexpr size_t kOffOffsets = 65804;
constexpr size_t kOffCapacity = 327948;
constexpr size_t kOffUsed = 327952;
constexpr int32_t kUsedMax = INT32_MAX - 2 * kFcdGrowStep;

struct Cache {
  char face[kFaceBytes] = {};
  int32_t cell_w4 = 0;
  int32_t cell_h4 = 0;
  std::array<uint8_t, 65536> advance{};
  std::array<int32_t, 65536> offset{};
  int32_t capacity = 0;
  int32_t used = 0;
  std::unique_ptr<uint8_t[]> data;   // capacity bytes; only the used part is defined
  bool dirty = false;
};

// Rows of a glyph are copied 8 bytes at a time when the destination has room for the rounding
// (the data area always keeps 16 bytes of room after its used part).
void copy_rows(uint8_t* dst, int dst_stride, const uint8_t* src, int rows, int cols, int room) {
  if (room >= ((cols + 7) & ~7)) {
    for (int r = 0; r < rows; ++r, dst += dst_stride, src += cols)
      for (int i = 0; i < cols; i += 8) std::memcpy(dst + i, src + i, 8);
    return;
  }
  for (int r = 0; r < rows; ++r, dst += dst_stride, src += cols) std::memcpy(dst, src, size_t(cols));
}

// A data area of cap bytes holding the used part of the old one; false when memory is short.
bool data_resize(Cache& c, int64_t cap) {
  std::unique_ptr<uint8_t[]> d(new (std::nothrow) uint8_t[size_t(cap)]);
  if (!d) return false;
  if (c.data && c.used > 0) std::memcpy(d.get(), c.data.get(), size_t(std::min<int64_t>(c.used, cap)));
  else std::memset(d.get(), 0, 4);
  c.data = std::move(d);
  c.capacity = int32_t(cap);
  return true;
}

Cache& rt() {
  static Cache* c = new Cache;
  return *c;
}

// An empty cache for its current face and cells.
void reset(Cache& c) {
  c.advance.fill(0);
  c.offset.fill(0);
  c.data.reset();
  c.used = 0;
  if (!data_resize(c, kFcdGrowStep)) c.capacity = 0;
  c.used = 4;
  c.dirty = false;
}

void set_face(Cache& c, const char* face, int32_t h4, int32_t w4) {
  std::memset(c.face, 0, sizeof c.face);
  std::memcpy(c.face, face, cp932_cut(face, std::strlen(face), kFaceBytes - 1));
  c.cell_h4 = h4;
  c.cell_w4 = w4;
}

int32_t glyph_h(const Cache& c) { return c.cell_h4 / 4; }

bool store(Cache& c, uint32_t code, int a, const uint8_t* src, int stride, bool vertical) {
  const int32_t h = glyph_h(c);
  if (!c.face[0] || code > 0xFFFF || a < 1 || a > 255 || h < 1 || !src) return false;
  // Growth reserves four times the glyph's real size; steps of 512 KiB until it fits.
  const int64_t need = int64_t(a) * c.cell_h4 + c.used + 16;
  int64_t cap = c.capacity;
  while (need >= cap) cap += kFcdGrowStep;
  if (cap > kUsedMax || (cap != c.capacity && !data_resize(c, cap))) return false;
  c.advance[code] = uint8_t(a);
  c.offset[code] = c.used;
  uint8_t* out = c.data.get() + c.used;
  const int rows = vertical ? a : h, cols = vertical ? h : a;
  for (int r = 0; r < rows; ++r) std::memcpy(out + size_t(r) * cols, src + intptr_t(r) * stride, size_t(cols));
  c.used += a * h;
  c.dirty = true;
  return true;
}

int fetch(const Cache& c, uint32_t code, uint8_t* dst, int stride, int room, bool vertical) {
  if (code > 0xFFFF || !c.advance[code] || !c.offset[code] || glyph_h(c) < 1) return 0;
  const int a = c.advance[code], h = glyph_h(c);
  const int rows = vertical ? a : h, cols = vertical ? h : a;
  copy_rows(dst, stride, c.data.get() + c.offset[code], rows, cols, room);
  return vertical ? a : h;
}

// The file image: header, then the used part of the data area.
std::vector<uint8_t> image_of(const Cache& c) {
  std::vector<uint8_t> out(kFcdHeaderSize + size_t(c.used), 0);
  std::memcpy(out.data(), c.face, kFaceBytes);
  bytes_wr32(&out[260], uint32_t(c.cell_w4));
  bytes_wr32(&out[264], uint32_t(c.cell_h4));
  std::memcpy(&out[kOffAdvance], c.advance.data(), c.advance.size());
  for (size_t i = 0; i < c.offset.size(); ++i)
    bytes_wr32(&out[kOffOffsets + 4 * i], uint32_t(c.offset[i]));
  bytes_wr32(&out[kOffCapacity], uint32_t(c.capacity));
  bytes_wr32(&out[kOffUsed], uint32_t(c.used));
  std::memcpy(out.data() + kFcdHeaderSize, c.data.get(), size_t(c.used));
  return out;
}

// Where a file image comes from: an open file or bytes in memory.
struct Source {
  FILE* f = nullptr;
  const uint8_t* p = nullptr;
  size_t left = 0;
  bool get(void* dst, size_t n) {
    if (f) return std::fread(dst, 1, n, f) == n;
    if (n > left) return false;
    std::memcpy(dst, p, n);
    p += n, left -= n;
    return true;
  }
};

// Reads a file image into the cache, whose face and cells are the request: the header straight
// into the tables, then the data area it announces (avail: the bytes after the header, when
// known). False when anything is missing, belongs to another face or size, or lies outside.
bool read_image(Cache& c, Source& in, int64_t avail) {
  uint8_t head[268];
  if (!in.get(head, sizeof head)) return false;
  if (!std::memchr(head, 0, kFaceBytes) || std::strcmp(reinterpret_cast<const char*>(head), c.face) != 0 ||
      bytes_rdi32(head + 260) != c.cell_w4 || bytes_rdi32(head + 264) != c.cell_h4)
    return false;
  if (!in.get(c.advance.data(), c.advance.size()) || !in.get(c.offset.data(), c.offset.size() * 4))
    return false;
  if constexpr (std::endian::native != std::endian::little)
    for (int32_t& o : c.offset) o = bytes_rdi32(reinterpret_cast<const uint8_t*>(&o));
  uint8_t tail[12];
  if (!in.get(tail, sizeof tail)) return false;
  const int32_t used = bytes_rdi32(tail + 4);
  if (used < 4 || used > kUsedMax || (avail >= 0 && used > avail)) return false;
  // Every glyph with an offset and an advance lies inside the data; most characters have no
  // advance, so eight advances are looked at together.
  const int64_t h = std::max(glyph_h(c), 0);
  for (size_t i = 0; i < c.advance.size(); i += 8) {
    uint64_t eight;
    std::memcpy(&eight, &c.advance[i], 8);
    if (!eight) continue;
    for (size_t j = i; j < i + 8; ++j) {
      const int64_t off = c.offset[j], a = c.advance[j];
      if (off != 0 && a != 0 && (off < 4 || off + a * h > used)) return false;
    }
  }
  c.data.reset();
  c.used = 0;
  if (!data_resize(c, int64_t(used) + kFcdGrowStep) || !in.get(c.data.get(), size_t(used))) return false;
  c.used = used;
  c.dirty = false;
  return true;
}

std::string save_path(const char* name) {
  return app_root_path((std::string("savedata\\") + name).c_str());
}

// Writes the cache to the save folder; false when it could not be written.
bool write_file(const Cache& c, const std::string& name) {
  const std::vector<uint8_t> img = image_of(c);
  return hostfs_write_atomic(save_path(name.c_str()).c_str(), img.data(), img.size()) == 0;
}

void damaged(Cache& c, const std::string& name) {
  reset(c);
  const std::string msg = "fontcache: " + name + cp932_text(" は壊れているか別のフォントのものです。空のキャッシュで始めます");
  debug_log(msg.c_str());
}

std::string full_face(const char* face) {
  return cfg_tategaki() ? std::string("@") + face : std::string(face);
}

// ---- the builders

void build(int which) {
  const char* name = cfg_fc_name(which);
  const int32_t height = cfg_fc_height(which), width = cfg_fc_width(which);
  if (!name || !*name) return;
  const std::string face = full_face(name);
  if (height == 0 || width == 0 || fontcache_file_exists(face.c_str(), height, width)) return;
  const bool vertical = cfg_tategaki() != 0;
  const bool proportional = cfg_fc_proportional(which) != 0;

  auto c = std::make_unique<Cache>();
  set_face(*c, face.c_str(), 4 * height, 4 * width);
  reset(*c);
  const bool mincho = font_face_is_mincho(c->face);
  const bool strikes = mincho && !cfg_font_cache_smart();

  // The request of the rasteriser at scale 4, with the builder's own pitch and proportion.
  const int32_t rh = 4 * height, rw = 4 * width + (height % 2 != 0 ? 2 : 0);
  HostFontRequest req{};
  std::memcpy(req.face, c->face, cp932_cut(c->face, std::strlen(c->face), sizeof req.face - 1));
  req.height = proportional ? -(96 * rh) / 100 : rh;
  req.width = proportional ? 0 : rw;
  req.escapement = vertical ? -900 : 0;
  req.pitch_family = 0;
  HostFont* font = host_font_create(req);
  TPage* work = rw > 0 && rh > 0 ? (vertical ? page_new8(rh, 4 * rw, 1) : page_new8(4 * rw, rh, 1))
                                 : nullptr;
  if (font && work) {
    const int ww = work->width, wh = work->height, h = height;
    std::vector<uint8_t> glyph;
    for (size_t i = 0; i + 1 < sizeof kBuilderCharset; i += 2) {
      const char* ch = kBuilderCharset + i;
      const uint32_t code = uint32_t(uint8_t(ch[1])) << 8 | uint8_t(ch[0]);
      const int a = (host_font_extent(font, ch, 2) + 3) / 4;
      if (a < 1 || a > 255) continue;
      for (int y = 0; y < wh; ++y) std::memset(page_row(work, y), 255, size_t(ww));
      auto draw = [&](int x, int y) { host_font_draw(font, ch, 2, x, y, work->bits, work->stride, ww, wh); };
      glyph.assign(size_t(a) * h, 255);
      if (!vertical) {
        const int cx = ww / 2 + 1;
        draw(cx, 1);
        if (strikes) draw(cx - 2, 1), draw(cx, -1), draw(cx - 2, -1);
        const int col0 = ww / 2 - 2 * a;
        for (int r = 0; r < h; ++r)
          for (int j = 0; j < a; ++j) glyph[size_t(r) * a + j] = text_reduce_block(work, col0 + 4 * j, 4 * r);
        store(*c, code, a, glyph.data(), a, false);
      } else {
        const int cy = wh / 2 + 1;
        draw(ww, cy);
        if (strikes) draw(ww - 2, cy), draw(ww, cy - 2), draw(ww - 2, cy - 2);
        const int row0 = wh / 2 - 2 * a;
        for (int i2 = 0; i2 < a; ++i2)
          for (int j = 0; j < h; ++j) glyph[size_t(i2) * h + j] = text_reduce_block(work, 4 * j, row0 + 4 * i2);
        store(*c, code, a, glyph.data(), h, true);
      }
    }
    hostfs_mkdirs(app_root_path("savedata"));
    write_file(*c, fontcache_file_name(c->face, c->cell_w4, c->cell_h4));
  }
  if (work) page_free(work, 1);
  host_font_free(font);
}

int bi_fontcache_load(int argc) {
  fontcache_load(arg_str(argc, 1), arg_int(argc, 2), arg_int(argc, 3));
  stack_push_int(0);
  return 0;
}

}  // namespace

const char* fontcache_face() { return rt().face; }
int32_t fontcache_cell_w4() { return rt().cell_w4; }
int32_t fontcache_cell_h4() { return rt().cell_h4; }
int32_t fontcache_used() { return rt().used; }
int32_t fontcache_capacity() { return rt().capacity; }
bool fontcache_dirty() { return rt().dirty; }

bool fontcache_serves(const char* face, int32_t cell_h4, int32_t cell_w4) {
  const Cache& c = rt();
  return c.face[0] && c.cell_h4 == cell_h4 && c.cell_w4 == cell_w4 && std::strcmp(c.face, face) == 0;
}

int fontcache_advance(uint32_t code) {
  const Cache& c = rt();
  return code <= 0xFFFF && c.offset[code] ? c.advance[code] : 0;
}
int32_t fontcache_offset(uint32_t code) { return code <= 0xFFFF ? rt().offset[code] : 0; }

bool fontcache_store_h(uint32_t code, int a, const uint8_t* src, int stride) {
  return store(rt(), code, a, src, stride, false);
}
bool fontcache_store_v(uint32_t code, int a, const uint8_t* src, int stride) {
  return store(rt(), code, a, src, stride, true);
}
int fontcache_fetch_h(uint32_t code, uint8_t* dst, int stride, int room) {
  return fetch(rt(), code, dst, stride, room, false);
}
int fontcache_fetch_v(uint32_t code, uint8_t* dst, int stride, int room) {
  return fetch(rt(), code, dst, stride, room, true);
}

std::string fontcache_file_name(const char* face, int32_t cell_w4, int32_t cell_h4) {
  std::string safe;
  for (const char* p = face; *p; ++p) {
    if (cp932_is_lead(uint8_t(*p)) && p[1]) {
      safe += p[0];
      safe += p[1];
      ++p;
    } else if (*p == '\\' || *p == '/') {
      safe += '_';
    } else if (p[0] == '.' && p[1] == '.') {
      safe += '_';
      ++p;
    } else {
      safe += *p;
    }
  }
  char cells[32];
  std::snprintf(cells, sizeof cells, "_%03dx%03d.fcd", cell_w4, cell_h4);
  return (cfg_font_cache_smart() ? "fca_" : "fc_") + safe + cells;
}

bool fontcache_read_image(const uint8_t* data, size_t size, const char* face, int32_t cell_h4,
                          int32_t cell_w4) {
  Cache& c = rt();
  set_face(c, face, cell_h4, cell_w4);
  Source in;
  in.p = data;
  in.left = size;
  if (read_image(c, in, size >= kFcdHeaderSize ? int64_t(size - kFcdHeaderSize) : 0)) return true;
  reset(c);
  return false;
}

void fontcache_load(const char* face_arg, int32_t height, int32_t width) {
  Cache& c = rt();
  const std::string face = full_face(face_arg ? face_arg : "");
  if (c.face[0] && fontcache_serves(face.c_str(), 4 * height, 4 * width)) return;
  fontcache_save();
  set_face(c, face.c_str(), 4 * height, 4 * width);
  const std::string name = fontcache_file_name(c.face, c.cell_w4, c.cell_h4);
  FILE* f = nullptr;
  int64_t avail = -1;  // bytes of the resource after the header (-2: not even a header)
  if (fs_exists(name.c_str())) {
    f = Ffopen(name.c_str(), "rb");
    avail = std::max<int64_t>(fs_file_size(name.c_str()) - int64_t(kFcdHeaderSize), -2);
  } else {
    f = hostfs_fopen(save_path(name.c_str()).c_str(), "rb");
  }
  if (!f) return reset(c);
  // The header straight into the tables, then the data area it announces; an archive entry is
  // read no further than its own size.
  Source in;
  in.f = f;
  const bool ok = (avail == -1 || avail >= 0) && read_image(c, in, avail);
  std::fclose(f);
  if (!ok) damaged(c, name);
}

void fontcache_save() {
  Cache& c = rt();
  if (!c.face[0]) return;
  const std::string name = fontcache_file_name(c.face, c.cell_w4, c.cell_h4);
  // A cache that came from a shipped file is never written beside it; a file that cannot be
  // written is skipped without a message.
  if (cfg_load_save_disable() == 0 && c.dirty && !fs_exists(name.c_str())) write_file(c, name);
  fontcache_drop();
}

void fontcache_drop() {
  Cache& c = rt();
  c.advance.fill(0);
  c.offset.fill(0);
  c.data.reset();
  std::memset(c.face, 0, sizeof c.face);
  c.capacity = 0;
  c.used = 0;
  c.dirty = false;
}

int fontcache_file_exists(const char* face, int32_t height, int32_t width) {
  if (!face || !*face) return -1;
  const std::string name = fontcache_file_name(face, 4 * width, 4 * height);
  if (fs_exists(name.c_str())) return 1;
  return hostfs_stat(save_path(name.c_str()).c_str()).exists ? 1 : 0;
}

void fontcache_build() { build(1); }
void fontcache_build2() { build(2); }

void glyph_cache_build() {
  fontcache_build();
  fontcache_build2();
}

std::span<const BuiltinBinding> glyphcache_builtins() {
  static const BuiltinBinding table[] = {{"fontcache_load", bi_fontcache_load}};
  return table;
}
