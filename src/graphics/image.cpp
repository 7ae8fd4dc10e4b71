// The picture front end: name resolution with its one-entry memo, the readers by extension, the
// difference merge, and the decoded-image cache (a list in use order plus an index by bare name).
#include "graphics/image.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "graphics/page.h"
#include "graphics/picread.h"
#include "graphics/rct.h"
#include "host/cp932.h"
#include "platform/msgbox.h"
#include "platform/resfs.h"
#include "script/dispatch.h"
#include "script/thread.h"

namespace {

// Turns picture names into files, decodes them by extension and serves repeats from a cache of
// decoded pages. image_resolve asks the cache, then the memo, then probes five extensions; the
// load functions look up the bare name and on a miss decode the file and cache a copy. The list,
// both indexes, used and count describe the same entries, so an entry enters through
// image_cache_add and leaves through drop. A page from image_load belongs to the caller, while one
// from image_load_shared must go back through image_release_shared.
struct TImageCacheEntry {
  char name[kPicNameMax];  // bare name, as first decoded
  char ext[256];           // extension of the decoded file, with its dot
  // Fixed when the entry is made; drop subtracts this same number, so used stays the sum of the
  // linked entries.
  uint64_t cost;
  TPage* page;             // kept, owned by the cache
  int pins;                // shared users that have not released it yet
  TImageCacheEntry* prev;  // towards the head (most recently used)
  TImageCacheEntry* next;
};

TImageCacheEntry* head = nullptr;
TImageCacheEntry* tail = nullptr;
uint64_t budget = 0;
uint64_t used = 0;
uint32_t hits = 0, requests = 0;
int32_t count = 0;
std::unordered_map<std::string, TImageCacheEntry*> by_name;  // folded bare name
std::unordered_map<const TPage*, TImageCacheEntry*> by_page;

char memo_bare[kPicNameMax] = "";
char memo_file[kPicNameMax] = "";

// Bare names of the difference pictures being completed, innermost last.
constexpr int kDiffDepth = 16;
char diff_stack[kDiffDepth][kPicNameMax];
int diff_depth = 0;

std::string fold(const char* bare) {
  std::string k(bare);
  cp932_lower(k);
  return k;
}

TImageCacheEntry* find_bare(const char* bare) {
  auto it = by_name.find(fold(bare));
  return it == by_name.end() ? nullptr : it->second;
}

TImageCacheEntry* find_file(const char* file) {
  if (by_name.empty()) return nullptr;
  char bare[kPicNameMax];
  pic_bare_name(file, bare);
  return find_bare(bare);
}

// Expects an entry that is not linked: a linked one has to pass through unlink first, or its old
// neighbours would still point at it.
void link_head(TImageCacheEntry* e) {
  e->prev = nullptr;
  e->next = head;
  if (head) head->prev = e;
  head = e;
  if (!tail) tail = e;
}

void unlink(TImageCacheEntry* e) {
  if (e->prev) e->prev->next = e->next;
  else head = e->next;
  if (e->next) e->next->prev = e->prev;
  else tail = e->prev;
  e->prev = e->next = nullptr;
}

// Takes the entry out of the cache; its page is left to the caller.
void drop(TImageCacheEntry* e) {
  unlink(e);
  used -= e->cost;
  count--;
  by_name.erase(fold(e->name));
  by_page.erase(e->page);
}

// A cached page freed elsewhere (page_free_all at exit): forget its entry.
void page_freed(TPage* p) {
  // The trim and the reset drop an entry before they free its page, so their own page_free finds
  // nothing here and the entry is not deleted twice.
  auto it = by_page.find(p);
  if (it == by_page.end()) return;
  TImageCacheEntry* e = it->second;
  drop(e);
  delete e;
}

// cap counts the terminator and must be at least 1, since cap - 1 would wrap at 0. memmove lets
// source and destination overlap.
void copy_cut(char* dst, size_t cap, const char* src) {
  size_t n = cp932_cut(src, std::strlen(src), cap - 1);
  std::memmove(dst, src, n);
  dst[n] = 0;
}

bool ext_is(const char* file, const char* ext) { return cp932_casecmp(pic_extension(file), ext) == 0; }

// The reader of the file's extension; .rct pictures are completed from their base.
TPage* decode(const char* file) {
  if (ext_is(file, ".png")) return png_load32(file);
  if (ext_is(file, ".bmp")) return bmp_load32(file);
  if (ext_is(file, ".jpg")) return jpeg_load32(file);
  if (ext_is(file, ".rct")) {
    TPage* p = rct_load(file);
    // The merge runs before the caller caches its copy, so a later hit returns the merged pixels
    // without reading the base again.
    if (p) image_apply_diff(p, file);
    return p;
  }
  return rc8_load(file);
}

}  // namespace

// A smaller budget takes effect at once; 0 evicts every unpinned entry, because each costs at
// least 632 bytes.
void image_cache_set_budget(uint64_t bytes) {
  page_on_free(page_freed);
  budget = bytes;
  image_cache_trim();
}
uint64_t image_cache_budget() { return budget; }
uint64_t image_cache_used() { return used; }

uint64_t image_cache_clamp_budget(uint64_t bytes) {
  constexpr uint64_t lo = 16ull << 20, hi = 256ull << 20;
  return bytes < lo ? lo : bytes > hi ? hi : bytes;
}

uint64_t image_cache_cost(const TPage* p) {
  // With stride 7680 and height 1080, a 32-bit page costs 8294400 + 632 = 8295032 bytes. Two of
  // them fit a 16 MiB budget (16777216); a third makes the trim evict the least recently used
  // unpinned one.
  return (uint64_t)p->stride * (uint64_t)p->height + 632 + (p->is_8bit ? 1024 : 0);
}

// Walks from the least recently used end and steps over pinned entries, so used can stay above the
// budget until they are released.
void image_cache_trim() {
  TImageCacheEntry* e = tail;
  while (used > budget && e) {
    // Read before the entry is deleted, as the walk goes on from here.
    TImageCacheEntry* prev = e->prev;
    if (e->pins == 0) {
      drop(e);
      TPage* p = e->page;
      delete e;
      page_free(p, 1);
    }
    e = prev;
  }
}

// Takes the page over in every case: it is cached or freed, so the caller must not touch it
// afterwards.
void image_cache_add(TPage* page, const char* file) {
  if (!page) return;
  if (budget == 0) {
    page_free(page, 1);
    return;
  }
  page_on_free(page_freed);
  char bare[kPicNameMax];
  pic_bare_name(file, bare);
  if (TImageCacheEntry* old = find_bare(bare)) {
    // Already cached (for instance by the full-colour test): keep the entry, use it.
    page_free(page, 1);
    unlink(old);
    link_head(old);
    return;
  }
  TImageCacheEntry* e = new TImageCacheEntry{};
  std::memcpy(e->name, bare, sizeof bare);
  copy_cut(e->ext, sizeof e->ext, pic_extension(file));
  e->cost = image_cache_cost(page);
  e->page = page;
  // A script reset frees unkept pages; this flag carries cached ones over it.
  page->keep = 1;
  link_head(e);
  used += e->cost;
  count++;
  by_name.emplace(fold(bare), e);
  by_page.emplace(page, e);
  // The new entry is unpinned and can itself go if it alone exceeds the budget.
  image_cache_trim();
}

void image_cache_add_copy(const TPage* page, const char* file) {
  if (!page || budget == 0) return;
  TPage* copy = pic_page_copy(page);
  if (!copy) return;
  copy->keep = 1;
  image_cache_add(copy, file);
}

int image_resolve(const char* name, char* out) {
  char bare[kPicNameMax];
  pic_bare_name(name, bare);
  if (TImageCacheEntry* e = find_bare(bare)) {
    // The caller gets the cached file, whatever extension it asked for: with bg.png cached, a
    // request for bg.bmp yields bg.png.
    std::string f = std::string(e->name) + e->ext;
    copy_cut(out, kPicNameMax, f.c_str());
    return 0;
  }
  if (memo_bare[0] && cp932_casecmp(bare, memo_bare) == 0) {
    std::memmove(out, memo_file, std::strlen(memo_file) + 1);
    return 0;
  }
  std::memcpy(memo_bare, bare, sizeof bare);
  static const char* const exts[5] = {".png", ".bmp", ".jpg", ".rct", ".rc8"};
  const size_t len = std::strlen(bare);
  for (int i = 0; i < 5; i++) {
    // The longest bare name that passes has 255 bytes: 255 + 4 for the extension + 1 for the
    // terminator fill the 260-byte buffer.
    if (len + 4 >= kPicNameMax) break;
    char cand[kPicNameMax];
    std::memcpy(cand, bare, len);
    std::memcpy(cand + len, exts[i], 5);
    const int ok = i == 0 ? png_exists(cand) : i == 1 ? bmp_exists(cand) : fs_exists(cand);
    if (ok) {
      std::memcpy(memo_file, cand, sizeof cand);
      std::memcpy(out, cand, sizeof cand);
      return 0;
    }
  }
  // 0xFF matches no name, so the next request probes again.
  memo_bare[0] = (char)0xFF;
  memo_bare[1] = 0;
  std::memmove(out, bare, len + 1);
  return -1;
}

int image_is_fullcolor(const char* file) {
  if (TImageCacheEntry* e = find_file(file)) return e->page->is_8bit ? 0 : 1;
  TPage* p = nullptr;
  if (ext_is(file, ".png")) p = png_load32(file);
  else if (ext_is(file, ".bmp")) p = bmp_load32(file);
  else if (ext_is(file, ".jpg")) p = jpeg_load32(file);
  else return ext_is(file, ".rct") ? 1 : 0;
  if (!p) return 0;
  const int full = p->is_8bit ? 0 : 1;
  // Caching the decoded page spares the load that follows this test a second decode.
  image_cache_add_copy(p, file);
  page_free(p, 1);
  return full;
}

TPage* image_load(const char* file) {
  requests++;
  if (TImageCacheEntry* e = find_file(file)) {
    hits++;
    // While unlinked, the entry is out of reach of any trim during the copy. The trim below may
    // evict it, which leaves the returned copy untouched.
    unlink(e);
    used -= e->cost;
    TPage* copy = pic_page_copy(e->page);
    link_head(e);
    used += e->cost;
    image_cache_trim();
    return copy;
  }
  TPage* p = decode(file);
  if (p) image_cache_add_copy(p, file);
  return p;
}

TPage* image_load_shared(const char* file) {
  requests++;
  if (TImageCacheEntry* e = find_file(file)) {
    hits++;
    unlink(e);
    link_head(e);
    // Each hit adds one pin, so two users of a page need two releases before it can be evicted.
    e->pins++;
    return e->page;
  }
  TPage* p = decode(file);
  if (p) image_cache_add_copy(p, file);
  return p;
}

void image_release_shared(TPage* page) {
  if (!page) return;
  auto it = by_page.find(page);
  // A page that is not in the index came from a miss and belongs to the user alone, so it is freed
  // here.
  if (it == by_page.end()) {
    page_free(page, 0);
    return;
  }
  if (it->second->pins > 0) it->second->pins--;
  // Entries that pins held over the budget can go now, this page included.
  image_cache_trim();
}

void image_apply_diff(TPage* page, const char* file) {
  char base[kPicNameMax];
  // Copied first, because loading the base may run the .rct reader again and replace its base
  // name.
  copy_cut(base, sizeof base, rct_base_name());
  if (!base[0] || !page) return;
  if (!fs_exists(base)) {
    error_box_retry(cp932_text("差分元画像[%s]が存在しません"), base);
    return;
  }
  char own[kPicNameMax], base_bare[kPicNameMax];
  pic_bare_name(file, own);
  pic_bare_name(base, base_bare);
  bool cycle = cp932_casecmp(own, base_bare) == 0;
  for (int i = 0; i < diff_depth && !cycle; i++) cycle = cp932_casecmp(diff_stack[i], base_bare) == 0;
  if (cycle || diff_depth >= kDiffDepth) {
    pic_log("%s: base picture %s leads back to a picture being completed; left as read", file, base);
    return;
  }
  // The name stays on the stack only while the base loads. If a.rct builds on b.rct and b.rct on
  // a.rct, completing b finds a on the stack and stops there.
  std::memcpy(diff_stack[diff_depth++], own, sizeof own);
  TPage* b = image_load_shared(base);
  diff_depth--;
  if (!b) return;
  if (!b->is_8bit && b->depth == 32 && page->depth == 32) {
    // A smaller base completes only the area both pictures cover.
    const int32_t w = std::min(page->width, b->width);
    const int32_t h = std::min(page->height, b->height);
    for (int32_t y = 0; y < h; y++) {
      uint8_t* d = page_row(page, y);
      const uint8_t* s = page_row(b, y);
      for (int32_t x = 0; x < w; x++) {
        uint8_t* px = d + 4 * x;
        if (px[0] == 0 && px[1] == 0 && px[2] == 255) std::memcpy(px, s + 4 * x, 4);
      }
    }
  }
  // Reached also when the depths do not match; without it a cached base would stay pinned.
  image_release_shared(b);
}

// Widened to 64 bits because hits x 100 would overflow 32 bits above 42949672 hits. Rounds down: 2
// hits in 3 requests give 66.
int32_t image_cache_hit_ratio() { return requests ? (int32_t)((uint64_t)hits * 100 / requests) : 0; }
int32_t image_cache_count() { return count; }

// Neither pins the page nor renews its place in the use order, so the pointer holds only until the
// entry is evicted.
const TPage* image_cache_find(const char* name) {
  TImageCacheEntry* e = find_file(name);
  return e ? e->page : nullptr;
}

int pic_is_exist(const char* name) {
  char out[kPicNameMax];
  return image_resolve(name, out) == 0 ? 1 : 0;
}

void image_cache_reset() {
  // Frees pinned entries too, so no shared page may still be in use.
  while (head) {
    TImageCacheEntry* e = head;
    drop(e);
    TPage* p = e->page;
    delete e;
    page_free(p, 1);
  }
  budget = used = 0;
  hits = requests = 0;
  memo_bare[0] = memo_file[0] = 0;
  diff_depth = 0;
}

// ---- built-ins ----

namespace {

// Picture names are copied into 260-byte buffers.
void arg_name(int argc, int k, char* out) { copy_cut(out, kPicNameMax, arg_str(argc, k)); }

int bi_pic_is_exist(int argc) {
  char name[kPicNameMax];
  arg_name(argc, 1, name);
  stack_push_int(pic_is_exist(name));
  return 0;
}

int bi_pic_set_key(int argc) {
  pic_set_key(arg_str(argc, 1));
  stack_push_int(0);
  return 0;
}

}  // namespace

std::span<const BuiltinBinding> picture_builtins() {
  // Static, so the returned span stays valid after the call.
  static const BuiltinBinding table[] = {
      {"pic_is_exist", bi_pic_is_exist},
      {"pic_set_key", bi_pic_set_key},
  };
  return table;
}
