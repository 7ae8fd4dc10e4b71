// The glyph cache and its ".fcd" file (see glyphcache.h).
//
// The file is the header (face[260], cell_w4, cell_h4, the advance table, the offset table,
// capacity, used, a data reference) followed by `used` bytes of the data area, little-endian.
// A file is outside data: it is taken only when its face and cells are the ones asked for and
// every cached glyph lies inside its data; anything else gives an empty cache.
#include "text/glyphcache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/page.h"
#include "host/cp932.h"
#include "host/font.h"
#include "host/fs.h"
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
  std::vector<uint8_t> data;
  bool dirty = false;
};

Cache& rt() {
  static Cache* c = new Cache;
  return *c;
}

// An empty cache for its current face and cells.
void reset(Cache& c) {
  c.advance.fill(0);
  c.offset.fill(0);
  c.data.assign(size_t(kFcdGrowStep), 0);
  c.capacity = kFcdGrowStep;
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
  if (cap > kUsedMax) return false;
  if (cap != c.capacity) {
    try {
      c.data.resize(size_t(cap), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    c.capacity = int32_t(cap);
  }
  c.advance[code] = uint8_t(a);
  c.offset[code] = c.used;
  uint8_t* out = c.data.data() + c.used;
  const int rows = vertical ? a : h, cols = vertical ? h : a;
  for (int r = 0; r < rows; ++r) std::memcpy(out + size_t(r) * cols, src + intptr_t(r) * stride, size_t(cols));
  c.used += a * h;
  c.dirty = true;
  return true;
}

int fetch(const Cache& c, uint32_t code, uint8_t* dst, int stride, bool vertical) {
  if (code > 0xFFFF || !c.advance[code] || !c.offset[code] || glyph_h(c) < 1) return 0;
  const int a = c.advance[code], h = glyph_h(c);
  const int rows = vertical ? a : h, cols = vertical ? h : a;
  const uint8_t* in = c.data.data() + c.offset[code];
  for (int r = 0; r < rows; ++r) std::memcpy(dst + intptr_t(r) * stride, in + size_t(r) * cols, size_t(cols));
  return vertical ? a : h;
}

void put32(uint8_t* p, int32_t v) {
  const auto u = uint32_t(v);
  p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
int32_t get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The file image: header, then the used part of the data area.
std::vector<uint8_t> image_of(const Cache& c) {
  std::vector<uint8_t> out(kFcdHeaderSize + size_t(c.used), 0);
  std::memcpy(out.data(), c.face, kFaceBytes);
  put32(&out[260], c.cell_w4);
  put32(&out[264], c.cell_h4);
  std::memcpy(&out[kOffAdvance], c.advance.data(), c.advance.size());
  for (size_t i = 0; i < c.offset.size(); ++i) put32(&out[kOffOffsets + 4 * i], c.offset[i]);
  put32(&out[kOffCapacity], c.capacity);
  put32(&out[kOffUsed], c.used);
  std::memcpy(out.data() + kFcdHeaderSize, c.data.data(), size_t(c.used));
  return out;
}

// Checks a header against the request; the length of the data area, or -1.
int32_t header_used(const uint8_t* hdr, const char* face, int32_t h4, int32_t w4) {
  const void* nul = std::memchr(hdr, 0, kFaceBytes);
  if (!nul || std::strcmp(reinterpret_cast<const char*>(hdr), face) != 0) return -1;
  if (get32(hdr + 260) != w4 || get32(hdr + 264) != h4) return -1;
  const int32_t used = get32(hdr + kOffUsed);
  return used >= 4 && used <= kUsedMax ? used : -1;
}

// Takes a checked header's tables; false when a cached glyph lies outside the data.
bool take_tables(Cache& c, const uint8_t* hdr, int32_t used) {
  const int64_t h = std::max(glyph_h(c), 0);
  std::memcpy(c.advance.data(), hdr + kOffAdvance, c.advance.size());
  for (size_t i = 0; i < c.offset.size(); ++i) {
    const int32_t off = get32(hdr + kOffOffsets + 4 * i);
    c.offset[i] = off;
    if (off == 0 || c.advance[i] == 0) continue;
    if (off < 4 || off + int64_t(c.advance[i]) * h > used) return false;
  }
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
  const std::string msg = "fontcache: " + name + utf8_to_cp932(" は壊れているか別のフォントのものです。空のキャッシュで始めます");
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
  const bool mincho = cp932_strstr(c->face, utf8_to_cp932("明朝").c_str()) != nullptr;
  const bool strikes = mincho && !cfg_font_cache_smart();

  // The request of the rasteriser at scale 4, with the builder's own pitch and proportion.
  const int32_t rh = 4 * height, rw = 4 * width + (height % 2 != 0 ? 2 : 0);
  HostFontRequest req{};
  std::memcpy(req.face, c->face, std::min(sizeof req.face - 1, std::strlen(c->face)));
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
int fontcache_fetch_h(uint32_t code, uint8_t* dst, int stride) { return fetch(rt(), code, dst, stride, false); }
int fontcache_fetch_v(uint32_t code, uint8_t* dst, int stride) { return fetch(rt(), code, dst, stride, true); }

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
  reset(c);
  const int32_t used = size >= kFcdHeaderSize ? header_used(data, c.face, cell_h4, cell_w4) : -1;
  if (used < 0 || size - kFcdHeaderSize < size_t(used) || !take_tables(c, data, used)) {
    reset(c);
    return false;
  }
  c.data.assign(size_t(used) + kFcdGrowStep, 0);
  std::memcpy(c.data.data(), data + kFcdHeaderSize, size_t(used));
  c.capacity = used + kFcdGrowStep;
  c.used = used;
  return true;
}

void fontcache_load(const char* face_arg, int32_t height, int32_t width) {
  Cache& c = rt();
  const std::string face = full_face(face_arg ? face_arg : "");
  if (c.face[0] && fontcache_serves(face.c_str(), 4 * height, 4 * width)) return;
  fontcache_save();
  set_face(c, face.c_str(), 4 * height, 4 * width);
  const std::string name = fontcache_file_name(c.face, c.cell_w4, c.cell_h4);
  FILE* f = nullptr;
  int64_t avail = -1;  // bytes of the resource, when known
  if (fs_exists(name.c_str())) {
    f = Ffopen(name.c_str(), "rb");
    avail = fs_file_size(name.c_str());
  } else {
    f = hostfs_fopen(save_path(name.c_str()).c_str(), "rb");
  }
  reset(c);
  if (!f) return;
  // Two reads: the header, then the data area it announces.
  std::vector<uint8_t> hdr(kFcdHeaderSize);
  bool ok = std::fread(hdr.data(), 1, hdr.size(), f) == hdr.size();
  const int32_t used = ok ? header_used(hdr.data(), c.face, c.cell_h4, c.cell_w4) : -1;
  ok = used >= 0 && (avail < 0 || int64_t(kFcdHeaderSize) + used <= avail);
  if (ok) {
    try {
      c.data.assign(size_t(used) + kFcdGrowStep, 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  ok = ok && std::fread(c.data.data(), 1, size_t(used), f) == size_t(used) &&
       take_tables(c, hdr.data(), used);
  std::fclose(f);
  if (!ok) return damaged(c, name);
  c.capacity = used + kFcdGrowStep;
  c.used = used;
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
  std::vector<uint8_t>().swap(c.data);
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
