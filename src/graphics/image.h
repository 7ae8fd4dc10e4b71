// The picture front end: a script's picture name (no folder, usually no extension) becomes a file
// through the mounts, the file is decoded by the reader of its format, difference pictures are
// completed from their base, and decoded pictures are kept in a cache of kept pages under a byte
// budget, so that a picture shown again is copied instead of decoded.
//
// Cache keys are bare names (file name without folder and extension) compared without case and
// multibyte-aware: bg.png, bg.rct and event\bg are one picture.
#pragma once
#include <cstdint>
#include <span>
#include <span>
#include "script/dispatch.h"

struct TPage;

// Budget of the decoded-image cache in bytes; 0 (the start value) caches nothing. Start-up sets
// it to half the free physical memory, clamped with image_cache_clamp_budget.
void image_cache_set_budget(uint64_t bytes);
uint64_t image_cache_budget();
uint64_t image_cache_clamp_budget(uint64_t bytes);  // into 16 MiB .. 256 MiB
uint64_t image_cache_used();

// Bytes one cached page costs: stride x height + 632, plus 1024 for an 8-bit page.
uint64_t image_cache_cost(const TPage* page);

// The file for a picture name into out (at least 260 bytes; may be the name's own buffer):
// a cached picture's name and extension, the memo of the last probe, or the first of
// "%s.png", "%s.bmp", "%s.jpg", "%s.rct", "%s.rc8" that its reader finds. 0, or -1 with the
// bare name in out.
int image_resolve(const char* name, char* out);

// 1 when the picture decodes to a full-colour page, else 0.
int image_is_fullcolor(const char* file);

// The picture as a page the caller owns (unkept), or null when its reader gives none.
TPage* image_load(const char* file);

// The picture for reading only: on a hit the cached kept page itself, pinned so that no trim
// frees it; else the freshly decoded unkept page. Either goes back through image_release_shared
// (a cached page is unpinned; a decoded page is freed). Null when the reader gives none.
TPage* image_load_shared(const char* file);
void image_release_shared(TPage* page);

// Adds a kept page (owned by the cache from then on) or a kept copy of a page under the file's
// bare name and extension, then trims. With budget 0 nothing is added (the page given to
// image_cache_add is then freed).
void image_cache_add(TPage* kept_page, const char* file);
void image_cache_add_copy(const TPage* page, const char* file);
// Evicts least recently used, unpinned entries while the cache is over its budget.
void image_cache_trim();

// Completes a difference picture that the .rct reader has just returned for `file`: every pure
// red pixel (B 0, G 0, R 255; X ignored) takes the base picture's pixel. The base comes from the
// reader (rct_base_name); a missing base gets the box "差分元画像[%s]が存在しません", a base that
// leads back to a picture being completed is refused; both leave the picture as read.
void image_apply_diff(TPage* page, const char* file);

// hits x 100 / requests (0 without requests), and the number of entries.
int32_t image_cache_hit_ratio();
int32_t image_cache_count();

// The page cached under the bare name of `name`, or null (size queries of the page built-ins).
const TPage* image_cache_find(const char* name);

// 1 when the picture name resolves, else 0 (the built-in pic_is_exist).
int pic_is_exist(const char* name);

// The built-ins pic_is_exist and pic_set_key.
std::span<const BuiltinBinding> picture_builtins();

// Empties the cache, its counters and the memo, and sets the budget to 0 (tests).
void image_cache_reset();
