// Pages: the record, the list of live pages, handles, clipping and the 24-to-32 conversion.
#include "graphics/page.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/bytes.h"
#include "platform/mem.h"

namespace {

TPage* page_head = nullptr;
int page_total = 0;
int32_t handle_last = 0;
std::unordered_map<int32_t, TPage*> page_by_handle;

PageFreeHook free_hooks[16];
int free_hook_count = 0;

void link_head(TPage* p) {
  p->prev = nullptr;
  p->next = page_head;
  if (page_head) page_head->prev = p;
  page_head = p;
  page_total++;
}

void unlink(TPage* p) {
  if (p->prev) p->prev->next = p->next;
  else page_head = p->next;
  if (p->next) p->next->prev = p->prev;
  p->prev = p->next = nullptr;
  page_total--;
}

void grey_palette(TPage* p) {
  for (int i = 0; i < 256; i++) {
    uint8_t* e = p->palette + 4 * i;
    e[0] = e[1] = e[2] = (uint8_t)i;
    e[3] = 0;
  }
}

TPage* make(int32_t w, int32_t h, int32_t depth, int32_t keep, bool clear) {
  TPage* p = page_alloc(w, h, depth, keep);
  if (!p) return nullptr;
  if (clear) std::memset(p->bits, 0, (size_t)p->stride * (size_t)p->height);
  if (depth == 8) grey_palette(p);
  return p;
}

// Pixel blocks of freed large pages, kept for the next page of about the same size: a scene
// change frees and makes several full-screen pages, and a block from the system would pay its
// page faults again on first touch. Newest last; bounded in count and bytes, oldest given back.
struct SpareBlock {
  void* block;
  int64_t bytes;  // as asked of mem_alloc
};
constexpr int64_t kSpareMinBytes = 128 << 10;
constexpr int64_t kSpareMaxBytes = 64 << 20;
constexpr size_t kSpareMaxCount = 8;
std::vector<SpareBlock> spares;
int64_t spare_bytes = 0;

// A kept block of at least `bytes` and at most a quarter more (the smallest such), or a new one.
void* block_alloc(int64_t bytes) {
  if (bytes >= kSpareMinBytes) {
    size_t best = spares.size();
    for (size_t i = 0; i < spares.size(); i++) {
      const int64_t b = spares[i].bytes;
      if (b >= bytes && b - bytes <= bytes / 4 && (best == spares.size() || b < spares[best].bytes)) best = i;
    }
    if (best < spares.size()) {
      void* block = spares[best].block;
      spare_bytes -= spares[best].bytes;
      spares.erase(spares.begin() + (std::ptrdiff_t)best);
      return block;
    }
  }
  return mem_alloc(bytes);
}

// A block of at least `bytes` (a kept block may be larger than the page that had it).
void block_free(void* block, int64_t bytes) {
  if (!block) return;
  if (bytes < kSpareMinBytes || bytes > kSpareMaxBytes) return mem_free(block);
  spares.push_back(SpareBlock{block, bytes});
  spare_bytes += bytes;
  while (spares.size() > kSpareMaxCount || spare_bytes > kSpareMaxBytes) {
    spare_bytes -= spares.front().bytes;
    mem_free(spares.front().block);
    spares.erase(spares.begin());
  }
}

void spares_release() {
  for (const SpareBlock& s : spares) mem_free(s.block);
  spares.clear();
  spare_bytes = 0;
}

// Bytes asked for the pixel block of a page: its rows and room to align row 0.
int64_t dib_bytes(const TPage* p) { return (int64_t)p->stride * p->height + kPageAlign; }

// Releases the memory of an unlinked page.
void release(TPage* p) {
  if (p->dib) block_free(p->dib, dib_bytes(p));
  mem_free(p->bitmap_info);
  mem_free(p);
}

// Drops every reference to p held by pages and by the registered holders.
void clear_links(TPage* p) {
  for (int i = 0; i < free_hook_count; i++) free_hooks[i](p);
  for (TPage* q = page_head; q; q = q->next) {
    if (q->alfa_page == p) {
      q->alfa_page = nullptr;
      q->owns_alfa = 0;
    }
  }
}

}  // namespace

int32_t page_stride(int32_t width, int32_t depth) {
  if (width < 1 || width > kPageMaxSide) return 0;
  switch (depth) {
    case 8: return (width + 3) & ~3;
    case 24: return (3 * width + 3) & ~3;
    case 32: return 4 * width;
    default: return 0;
  }
}

int32_t handle_new() {
  if (handle_last == INT32_MAX) return 0;
  return ++handle_last;
}

TPage* page_alloc(int32_t width, int32_t height, int32_t depth, int32_t keep) {
  const int64_t h = height < 0 ? -(int64_t)height : (int64_t)height;
  const int32_t stride = page_stride(width, depth);
  if (stride == 0 || h < 1 || h > kPageMaxSide) return nullptr;
  const int64_t bytes = (int64_t)stride * h;
  if (bytes > kPageMaxBytes) return nullptr;

  TPage* p = (TPage*)mem_alloc(sizeof(TPage));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(TPage));
  const int64_t info_size = 40 + (depth == 8 ? 256 * 4 : 0);
  p->bitmap_info = (uint8_t*)mem_alloc(info_size);
  p->dib = p->bitmap_info ? block_alloc(bytes + kPageAlign) : nullptr;
  p->handle = p->dib ? handle_new() : 0;
  if (p->handle == 0) {
    release(p);
    return nullptr;
  }
  const uintptr_t raw = (uintptr_t)p->dib;
  p->bits = (uint8_t*)p->dib + ((kPageAlign - raw % kPageAlign) % kPageAlign);

  p->width = width;
  p->height = (int32_t)h;
  p->stride = stride;
  p->keep = keep;
  p->is_8bit = depth == 8;
  p->depth = depth;

  uint8_t* bi = p->bitmap_info;
  std::memset(bi, 0, (size_t)info_size);
  bytes_wr32(bi + 0, 40);
  bytes_wr32(bi + 4, (uint32_t)width);
  bytes_wr32(bi + 8, (uint32_t)(-(int64_t)height));
  bytes_wr16(bi + 12, 1);
  bytes_wr16(bi + 14, (uint16_t)depth);
  if (depth == 8) {
    bytes_wr32(bi + 32, 256);
    p->palette = bi + 40;
  }

  link_head(p);
  page_by_handle.emplace(p->handle, p);
  return p;
}

TPage* page_new32(int32_t w, int32_t h, int32_t keep) { return make(w, h, 32, keep, true); }
TPage* page_new24(int32_t w, int32_t h, int32_t keep) { return make(w, h, 24, keep, true); }
TPage* page_new8(int32_t w, int32_t h, int32_t keep) { return make(w, h, 8, keep, true); }
TPage* page_new32_noclear(int32_t w, int32_t h, int32_t keep) { return make(w, h, 32, keep, false); }
TPage* page_new24_noclear(int32_t w, int32_t h, int32_t keep) { return make(w, h, 24, keep, false); }
TPage* page_new8_noclear(int32_t w, int32_t h, int32_t keep) { return make(w, h, 8, keep, false); }

int page_free(TPage* page, int force) {
  if (!page || page_from_handle(page->handle) != page) return 0;
  if (page->keep && !force) return 1;
  unlink(page);
  page_by_handle.erase(page->handle);
  clear_links(page);
  release(page);
  return 0;
}

void page_free_unkept() {
  // Handles first: a holder told of one free may release further pages.
  std::vector<int32_t> unkept;
  for (TPage* p = page_head; p; p = p->next)
    if (!p->keep) unkept.push_back(p->handle);
  for (int32_t h : unkept) page_free(page_from_handle(h), 0);
}

void page_keep_all() {
  for (TPage* p = page_head; p; p = p->next) p->keep = 1;
}

void page_free_all() {
  while (page_head) page_free(page_head, 1);
  spares_release();
}

void page_on_free(PageFreeHook hook) {
  for (int i = 0; i < free_hook_count; i++)
    if (free_hooks[i] == hook) return;
  if (free_hook_count < (int)(sizeof free_hooks / sizeof free_hooks[0]))
    free_hooks[free_hook_count++] = hook;
}

TPage* page_from_handle(int32_t handle) {
  if (handle <= 0) return nullptr;
  auto it = page_by_handle.find(handle);
  return it == page_by_handle.end() ? nullptr : it->second;
}

int page_check(int32_t value) { return page_from_handle(value) ? 0 : 1; }
int page_count() { return page_total; }
TPage* page_list_head() { return page_head; }

int page_clip_rect(const TPage* page, TRect* r) {
  int64_t x = r->x, y = r->y, w = r->w, h = r->h;
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  if (x + w > page->width) w = page->width - x;
  if (y + h > page->height) h = page->height - y;
  if (w > 0 && h > 0) {
    // 0 <= x < width and 0 < w <= width - x: every value fits 32 bits.
    *r = TRect{(int32_t)x, (int32_t)y, (int32_t)w, (int32_t)h};
    return 0;
  }
  *r = TRect{0, 0, 0, 0};
  return 1;
}

int page_clip_blit(const TPage* src, TRect* sr, const TPage* dst, TRect* dr) {
  int64_t sx = sr->x, sy = sr->y, w = sr->w, h = sr->h;
  int64_t dx = dr->x, dy = dr->y;
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  if (sx + w > src->width) w = src->width - sx;
  if (sy + h > src->height) h = src->height - sy;
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (dx + w > dst->width) w = dst->width - dx;
  if (dy + h > dst->height) h = dst->height - dy;
  if (w > 0 && h > 0) {
    // Both rectangles now lie inside their pages (sx + w <= src width still holds after the
    // destination clip at the left: w shrank by as much as sx grew).
    *sr = TRect{(int32_t)sx, (int32_t)sy, (int32_t)w, (int32_t)h};
    *dr = TRect{(int32_t)dx, (int32_t)dy, (int32_t)w, (int32_t)h};
    return 0;
  }
  *sr = TRect{0, 0, 0, 0};
  *dr = TRect{0, 0, 0, 0};
  return 1;
}

TPage* page_to32(TPage* page24) {
  if (!page24 || page_from_handle(page24->handle) != page24 || page24->depth != 24)
    return nullptr;
  // The same row order as the 24-bit page: a bottom-up header stays bottom-up.
  const int32_t header_h = bytes_rdi32(page24->bitmap_info + 8);
  TPage* p = page_alloc(page24->width, header_h > 0 ? -page24->height : page24->height, 32,
                        page24->keep);
  if (p) {
    for (int32_t y = 0; y < p->height; y++) {
      const uint8_t* s = page_row(page24, y);
      uint8_t* d = page_row(p, y);
      for (int32_t x = 0; x < p->width; x++, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
      }
    }
  }
  page_free(page24, 1);
  return p;
}
