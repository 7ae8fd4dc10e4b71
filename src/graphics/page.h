// Pages: off-screen images, the unit of all drawing. Scripts hold pages (and sprites) as
// integer handles from one shared counter; a handle is valid only while its page is live.
#pragma once
#include <cstdint>

struct TRect {
  int32_t x, y, w, h;
};

struct TPage {
  int32_t width;
  int32_t height;     // absolute value of the requested height
  int32_t stride;     // bytes per row
  int32_t keep;       // 1: survives script resets; page_free without force refuses it
  int32_t is_8bit;
  int32_t depth;      // 8, 24 or 32
  int32_t owns_alfa;  // the alfa page was made for this page and goes with it on release
  int32_t draw_mode;  // 1 additive, 3 multiply, 4 lighten, else normal
  TPage* alfa_page;   // 8-bit transparency page of the same size (0 shown, 255 invisible)
  uint8_t* bitmap_info;  // 40-byte bitmap header, for 8-bit pages followed by 256 entries
  uint8_t* palette;      // 256 x (B, G, R, 0) inside bitmap_info; null unless 8-bit
  uint8_t* bits;         // row 0; row y at bits + y * stride
  void* dib;             // the block that owns the pixel memory
  TPage* prev;
  TPage* next;
  int32_t handle;        // the script's integer for this page
};

// Bounds on a page: each side 1..kPageMaxSide, stride x height at most kPageMaxBytes.
constexpr int32_t kPageMaxSide = 16384;
// The built-ins' report texts for a page argument that names no page, and for an output page.
constexpr const char* kPageMissingText = "ページが存在しません";
constexpr const char* kOutputPageMissingText = "出力先ページが存在しません";
constexpr int64_t kPageMaxBytes = int64_t(1) << 30;
// Pixel rows start on this boundary (row 0; later rows follow by stride).
constexpr int kPageAlign = 64;

// Bytes per row: 8-bit the width rounded up to 4, 24-bit 3 x width rounded up to 4, 32-bit
// 4 x width. 0 for an unknown depth or a width out of range.
int32_t page_stride(int32_t width, int32_t depth);

// A new page linked at the head of the page list, pixels not cleared. A negative height gives
// a page of the absolute height whose header marks it bottom-up. Null when the size or depth
// is out of range, or when memory cannot be had (after the out-of-memory box).
TPage* page_alloc(int32_t width, int32_t height, int32_t depth, int32_t keep);
TPage* page_new32(int32_t width, int32_t height, int32_t keep);  // cleared
TPage* page_new24(int32_t width, int32_t height, int32_t keep);  // cleared
TPage* page_new8(int32_t width, int32_t height, int32_t keep);   // cleared, grey palette
TPage* page_new32_noclear(int32_t width, int32_t height, int32_t keep);
TPage* page_new24_noclear(int32_t width, int32_t height, int32_t keep);
TPage* page_new8_noclear(int32_t width, int32_t height, int32_t keep);  // grey palette

// No page: 0. A kept page without force: 1, nothing done. Otherwise the page is unlinked and
// released, 0. Its own alfa page is not released, but every link to the freed page (another
// page's alfa page, the holders registered with page_on_free) is cleared first. The pixel
// memory of a large page is kept for the next page of about its size.
int page_free(TPage* page, int force);
void page_free_unkept();  // every page whose keep is 0 (script reset)
void page_keep_all();     // keep = 1 on every page (after start-up's init has run)
void page_free_all();     // every page, kept or not, and the freed pages' kept memory (exit)

// Called with each page about to be freed, before its memory goes, so that holders of page
// references (sprites, cell maps, the view) can drop them. Up to 16 listeners.
using PageFreeHook = void (*)(TPage* page);
void page_on_free(PageFreeHook hook);

// Handles: positive, never reused; pages and sprites draw from the same counter. 0 when the
// counter is exhausted.
int32_t handle_new();
// The live page with this handle, or null (also for a sprite's handle). O(1).
TPage* page_from_handle(int32_t handle);
// 0 when the value is the handle of a live page, 1 otherwise.
int page_check(int32_t value);
int page_count();
TPage* page_list_head();  // newest first; walk with ->next

// Clips the rectangle to the page: 0 when something is left, 1 (and a zero rectangle) when
// not. Computed in 64 bits, so huge or negative values cannot wrap past the clip.
int page_clip_rect(const TPage* page, TRect* r);
// Clips a transfer: the source rectangle and the destination position (its w, h ignored on
// entry); both rectangles leave with the same size. 0 or 1 as page_clip_rect.
int page_clip_blit(const TPage* src, TRect* sr, const TPage* dst, TRect* dr);

// A new 32-bit page of the 24-bit page's size and keep, pixels B, G, R copied and X = 0. The
// 24-bit page is always consumed (freed, whatever its keep), also when the result is null
// because memory ran out. A page that is not 24-bit is left alone and null is returned.
TPage* page_to32(TPage* page24);

// Pixel access helpers.
inline uint8_t* page_row(const TPage* p, int32_t y) { return p->bits + (intptr_t)y * p->stride; }
