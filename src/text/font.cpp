// Font state, the text rasteriser and the free text built-ins (see font.h).
//
// The rasteriser keeps one selected host font with the request it was made for, so that an
// unchanged request is never made again; a glyph work page in which one character at a time is
// drawn black on white; and the coverage page of one line, "CLIENT_WIDTH" x size (horizontal)
// or size x "CLIENT_HEIGHT" (vertical), kept while the size stays.
#include "text/font.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/dirty.h"
#include "graphics/kernel.h"
#include "graphics/view.h"
#include "host/cp932.h"
#include "host/font.h"
#include "host/fs.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/skip.h"
#include "script/thread.h"
#include "platform/config.h"
#include "platform/settings.h"
#include "text/glyphcache.h"

namespace {

// Fields not named here stay zero from the braces. The face copy stops one byte short of the
// array, so the zeroed last byte still ends the name.
TFontState make_default() {
  TFontState s{};
  const std::string face = cp932_text("ＭＳ ゴシック");
  std::memcpy(s.face, face.c_str(), std::min(face.size(), sizeof s.face - 1));
  s.size = 20;
  s.width = 10;
  s.pitch = 25;
  s.colour = 0xFFFFFF;
  s.effect = -1;
  s.speed = -1;
  s.area_w = 640;
  s.area_h = 480;
  return s;
}

const TFontState default_state = make_default();
int antialias = 1;

// The text machinery of the main thread.
struct Machine {
  HostFont* font = nullptr;
  // While this is null, render_char leaves paper in place of glyphs, and text_draw stores nothing
  // in the glyph cache.
  TPage* work = nullptr;          // glyph work page of the selected font (null: none could be made)
  bool selected = false;
  char face[32] = {};
  int32_t height = 0, width = 0, proportional = 0;
  bool vertical = false;
  TPage* coverage = nullptr;
  bool hook_set = false;
  // One advance per character of the last recorded measure, in text order; text_draw moves its pen
  // by them.
  std::vector<int32_t> advances;
} m;

// Pages are freed by the engine's own resets and at exit; the machine forgets them.
void on_page_free(TPage* page) {
  // Clearing selected as well defeats the early return in font_select, which would otherwise keep
  // a font with no page to draw on.
  if (page == m.work) m.work = nullptr, m.selected = false;  // made again with the font
  if (page == m.coverage) m.coverage = nullptr;
}

void watch_pages() {
  if (m.hook_set) return;
  m.hook_set = true;
  page_on_free(on_page_free);
}

bool vertical_writing() { return cfg_tategaki() != 0; }

// One character at the front of the text: its length (1 or 2) and code.
int char_at(const char* t, uint32_t* code) {
  const auto b = reinterpret_cast<const uint8_t*>(t);
  if (cp932_is_lead(b[0]) && b[1]) {
    *code = uint32_t(b[1]) << 8 | b[0];
    return 2;
  }
  *code = b[0];
  return 1;
}

// Whether the loaded cache is the one for this state (face and cells of the state at scale 4).
bool cache_serves(const TFontState* s) {
  // Both tests must pass: the flag kept when the font was chosen, and a fresh look at the cache
  // with the state's present face and cell.
  return s->cache_match && fontcache_serves(s->face, 4 * s->size, 4 * s->width);
}

}  // namespace

// Turns a 4 x 4 block of the work page into one coverage pixel, the inner four pixels counting
// double. The weights add up to 20, so an all-white block gives 5100 / 20 = 255, and one with just
// the inner four black gives 3060 / 20 = 153. Pixels outside the page count as white, so callers
// may pass blocks that overhang an edge.
uint8_t text_reduce_block(const TPage* w, int col, int row) {
  static const int weight[4][4] = {{1, 1, 1, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}, {1, 1, 1, 1}};
  int sum = 0;
  for (int y = 0; y < 4; ++y) {
    const int ry = row + y;
    const uint8_t* line = ry >= 0 && ry < w->height ? page_row(w, ry) : nullptr;
    for (int x = 0; x < 4; ++x) {
      const int cx = col + x;
      const int v = line && cx >= 0 && cx < w->width ? line[cx] : 255;
      sum += v * weight[y][x];
    }
  }
  return static_cast<uint8_t>(sum / 20);
}

namespace {

void work_clear() {
  for (int y = 0; y < m.work->height; ++y) std::memset(page_row(m.work, y), 255, size_t(m.work->width));
}

void work_draw(const char* ch, int len, int x, int y) {
  host_font_draw(m.font, ch, len, x, y, m.work->bits, m.work->stride, m.work->width,
                 m.work->height);
}

// Renders one character of advance a at pen p into the coverage page.
void render_char(const TFontState* s, const char* ch, int len, int a, int p, int scale) {
  TPage* cov = m.coverage;
  if (!cov) return;
  if (!m.font || !m.work) {
    // Nothing to draw with: the character's place stays paper (a cached glyph before it may
    // have been copied in whole words over it).
    if (!m.vertical && p < cov->width)
      for (int r = 0; r < s->size && r < cov->height; ++r)
        std::memset(page_row(cov, r) + p, 255, size_t(std::min(a, cov->width - p)));
    return;
  }
  // Mincho faces are drawn again at small offsets to thicken their thin strokes, unless the smart
  // cache setting is on.
  const bool strikes = s->mincho && !cfg_font_cache_smart();
  const int ww = m.work->width;
  if (!m.vertical) {
    // Columns left before the page's right edge. It can be zero or negative once the pen has
    // passed the edge, and then nothing is written.
    const int n = std::min(a, cov->width - p);
    if (scale == 4) {
      work_clear();
      // The cell read back below is 4a wide and starts at 2a, so it is centred on 4a, next to the
      // drawing position. With a = 10 the glyph is drawn at 41 and columns 20 to 59 are read.
      work_draw(ch, len, 4 * a + 1, 1);
      if (strikes) {
        work_draw(ch, len, 4 * a - 1, 1);
        work_draw(ch, len, 4 * a + 1, -1);
        work_draw(ch, len, 4 * a - 1, -1);
      }
      for (int r = 0; r < s->size && r < cov->height; ++r) {
        uint8_t* out = page_row(cov, r) + p;
        for (int j = 0; j < n; ++j) out[j] = text_reduce_block(m.work, 2 * a + 4 * j, 4 * r);
      }
    } else {
      if (n <= 0) return;
      work_clear();
      // Same layout without the reduction: drawn at a, read from a / 2 for up to a columns.
      // Whatever lies beyond the work page reads as paper.
      work_draw(ch, len, a, 0);
      if (strikes) work_draw(ch, len, a + 1, 0);
      for (int r = 0; r < s->size && r < cov->height; ++r) {
        uint8_t* out = page_row(cov, r) + p;
        const uint8_t* in = r < m.work->height ? page_row(m.work, r) : nullptr;
        for (int j = 0; j < n; ++j) {
          const int c = a / 2 + j;
          out[j] = in && c < ww ? in[c] : 255;
        }
      }
    }
    return;
  }
  if (scale != 4) return;  // vertical text has no renderer at scale 1
  work_clear();
  // The vertical work page is 4 x size wide, so ww is its right edge. The drawing position follows
  // the advance, but the rows are read from the top.
  work_draw(ch, len, ww, 2 * a + 1);
  if (strikes) {
    work_draw(ch, len, ww - 2, 2 * a + 1);
    work_draw(ch, len, ww, 2 * a - 1);
    work_draw(ch, len, ww - 2, 2 * a - 1);
  }
  const int n = std::min(s->size, cov->width);
  // A full size x size cell is written whatever the advance is; if the advance is smaller, the
  // next character overwrites the surplus rows.
  for (int i = 0; i < s->size && p + i < cov->height; ++i) {
    uint8_t* out = page_row(cov, p + i);
    for (int j = 0; j < n; ++j) out[j] = text_reduce_block(m.work, 4 * j, 4 * i);
  }
}

// The coverage page for the state's size, made or reused.
TPage* coverage_for(const TFontState* s) {
  watch_pages();
  const bool vert = vertical_writing();
  const int w = vert ? s->size : cfg_client_width();
  const int h = vert ? cfg_client_height() : s->size;
  // The page depends on the writing direction, the client size and the font size, so a change in
  // one of them can force a new page. The result is null if a side is not positive or no page
  // could be made, and text_draw then measures without drawing.
  if (m.coverage && (m.coverage->width != w || m.coverage->height != h)) text_coverage_free();
  if (!m.coverage && w > 0 && h > 0) m.coverage = page_new8_noclear(w, h, 1);
  return m.coverage;
}

// Paper over the part of the coverage page a text of this advance uses (the rest is never read).
void coverage_clear(TPage* cov, bool vert, int32_t total) {
  if (vert) {
    for (int y = 0; y < std::min(total, cov->height); ++y) std::memset(page_row(cov, y), 255, size_t(cov->width));
  } else {
    // The total may exceed the page or be negative, so it is clamped before it becomes an unsigned
    // count.
    const size_t n = size_t(std::clamp(total, 0, cov->width));
    for (int y = 0; y < cov->height; ++y) std::memset(page_row(cov, y), 255, n);
  }
}

// An empty rectangle adds nothing, so its position does not stretch the result. Edges are worked
// out in 64 bits because x + w can pass the 32-bit range, and the sides are capped at INT32_MAX.
TRect rect_union(const TRect& a, const TRect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int64_t x1 = std::max(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
  const int64_t y1 = std::max(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
  return TRect{int32_t(x0), int32_t(y0), int32_t(std::min<int64_t>(x1 - x0, INT32_MAX)),
               int32_t(std::min<int64_t>(y1 - y0, INT32_MAX))};
}

}  // namespace

const TFontState& font_default_state() { return default_state; }

TFontState font_state_new() {
  TFontState s = default_state;
  s.next = nullptr;
  return s;
}

int font_antialias_get() { return antialias; }
void font_antialias_set(int mode) { antialias = mode; }

// Mode 2 trades quality for speed while a skip is active. Modes other than 0 and 2 behave like 1.
// The answer can change between calls, so the scale is passed on to font_select and render_char.
int font_scale() {
  if (antialias == 0) return 1;
  if (antialias == 2) return skip_active() ? 1 : 4;
  return 4;
}

void font_state_set_face(TFontState* s, const char* face) {
  // On Windows an "@" before a face name selects its variant for vertical writing. It takes one
  // byte of the face field.
  std::string f = vertical_writing() ? std::string("@") + face : std::string(face);
  const size_t n = cp932_cut(f.c_str(), f.size(), sizeof s->face - 1);
  std::memcpy(s->face, f.c_str(), n);
  s->face[n] = 0;
  // Tested on the stored name, after the cut, so it matches what the font request will use.
  s->mincho = font_face_is_mincho(s->face) ? 1 : 0;
}

bool font_face_is_mincho(const char* face) {
  return cp932_strstr(face, cp932_text("明朝")) != nullptr;
}

void font_state_match_cache(TFontState* s) {
  const int sc = font_scale();
  s->cache_match = fontcache_serves(s->face, sc * s->size, sc * s->width) ? 1 : 0;
}

// Makes the state's font current and tells whether the glyph cache serves it. The match is worked
// out before the early return, since it can change while the font request stays the same.
int font_select(const TFontState* s, int scale) {
  const int32_t h = scale * s->size;
  // An odd size gets half a scale step more width: size 21 and width 10 at scale 4 give 42, while
  // at scale 1 the addition is 0.
  const int32_t wd = scale * s->width + (s->size % 2 != 0 ? scale / 2 : 0);
  const bool match = cache_serves(s) ? 1 : 0;
  if (m.selected && std::strcmp(m.face, s->face) == 0 && m.height == h && m.width == wd &&
      m.proportional == s->proportional)
    return match;
  watch_pages();
  host_font_free(m.font);
  m.font = nullptr;
  if (m.work) page_free(m.work, 1);
  m.work = nullptr;
  std::memcpy(m.face, s->face, sizeof m.face);
  m.face[sizeof m.face - 1] = 0;
  m.height = h;
  m.width = wd;
  m.proportional = s->proportional;
  m.vertical = vertical_writing();
  // Set after the page_free above, because the free hook clears it for the work page. It is set
  // even if the font or page cannot be made, so a failed request is not repeated at each call.
  m.selected = true;

  HostFontRequest req{};
  std::memcpy(req.face, m.face, sizeof m.face);
  // Proportional fonts ask for 96% of the height, negated and cut toward zero: 80 becomes -76.
  req.height = s->proportional ? -(96 * h) / 100 : h;
  req.width = s->proportional ? 0 : wd;
  // Escapement is in tenths of a degree, so -900 turns the line to run downwards.
  req.escapement = m.vertical ? -900 : 0;
  req.pitch_family = extra_font_find(s->face) ? (s->proportional ? 2 : 1) : 0;
  m.font = host_font_create(req);
  // The work page: 4 x the width across the writing direction's length, the height along it.
  if (wd > 0 && h > 0)
    m.work = m.vertical ? page_new8(h, 4 * wd, 1) : page_new8(4 * wd, h, 1);
  return match;
}

int font_char_extent(const char* ch, int len) {
  return m.font ? host_font_extent(m.font, ch, len) : 0;
}

// Adds up the advances, taking each from the cache if it has one and from the host font otherwise.
// A null state means the default and a null text counts as empty. Without record the advance list
// is left as it was. The state's font stays selected afterwards.
void text_measure(const TFontState* s, const char* text, bool record, int32_t* total,
                  int32_t* size) {
  if (!s) s = &default_state;
  const int scale = font_scale();
  const bool cached = font_select(s, scale) != 0;
  if (record) m.advances.clear();
  int32_t sum = 0;
  for (const char* t = text ? text : ""; *t;) {
    uint32_t code;
    const int len = char_at(t, &code);
    int a = cached ? fontcache_advance(code) : 0;
    if (a == 0) {
      const int ext = font_char_extent(t, len);
      // The extent at scale 4 is divided by 4, rounding up, and single-byte characters lose one
      // pixel. An extent of 41 gives 11 - 1 = 10 for a single byte and 11 for a two-byte
      // character; max keeps an extent of 0 from going negative.
      a = scale == 4 ? std::max(0, (ext + 3) / 4 - (code <= 256 ? 1 : 0)) : ext;
    }
    sum += a;
    if (record) m.advances.push_back(a);
    t += len;
  }
  if (total) *total = sum;
  if (size) *size = s->size;
}

// Builds the line in the coverage page, then stamps it onto dst in the effect colour and finally
// in the text colour. The return value is the plain advance, without the effect's growth; r
// receives the grown rectangle. A null dst still measures and renders the line.
int32_t text_draw(const TFontState* s, TPage* dst, const char* text, TRect* r, bool record) {
  (void)record;  // the pen always follows the advance list, so every draw refills it
  if (!s) s = &default_state;
  TRect rect{s->x, s->y, 0, 0};
  if (!text || !*text) {
    if (r) *r = rect;
    return 0;
  }
  TPage* cov = coverage_for(s);
  int32_t total = 0;
  text_measure(s, text, true, &total, nullptr);
  const bool vert = vertical_writing();
  if (cov) coverage_clear(cov, vert, total);
  // In vertical writing s->x is the right edge of the column, so the rectangle reaches to the left
  // of it.
  rect = vert ? TRect{s->x - s->size, s->y, s->size, total} : TRect{s->x, s->y, total, s->size};
  // Effect offsets grow with the font and are at least 1: size 20 gives 2 and 1.
  const int s9 = std::max(1, s->size / 9), s18 = std::max(1, s->size / 18);
  const int scale = font_scale();
  const bool cached = font_select(s, scale) != 0;

  int p = 0;
  size_t i = 0;
  for (const char* t = text; *t && cov; ++i) {
    uint32_t code;
    const int len = char_at(t, &code);
    const int a = i < m.advances.size() ? m.advances[i] : 0;
    const bool held = cached && fontcache_advance(code) != 0;
    // A cached glyph is fetched only if its cell fits in the page. One that crosses the edge is
    // rendered instead, because render_char clips.
    const bool fits = vert ? p + s->size <= cov->height && a <= cov->width
                           : p + a <= cov->width;
    if (held && fits) {
      if (vert) fontcache_fetch_v(code, page_row(cov, p), cov->stride, cov->width);
      else fontcache_fetch_h(code, cov->bits + p, cov->stride, std::min(cov->width, total) - p);
    } else {
      render_char(s, t, len, a, p, scale);
      // Only glyphs rendered at scale 4 are kept: scale 1 draws coarser glyphs (and nothing
      // in vertical writing), which the file would keep for good.
      const bool inside = vert ? p + a <= cov->height && s->size <= cov->width
                               : p + a <= cov->width;
      // An advance of 0 is not stored, since fontcache_advance uses 0 for a glyph it does not
      // have.
      if (cached && !held && scale == 4 && m.work && inside && a > 0 && a <= 255) {
        if (vert) fontcache_store_v(code, a, page_row(cov, p), cov->stride);
        else fontcache_store_h(code, a, cov->bits + p, cov->stride);
      }
    }
    p += a;
    t += len;
  }

  // Each pixel takes the darkest of itself and its right, lower and lower-right neighbours, which
  // widens strokes by one pixel to the left and upwards. The scan runs right and down, so it reads
  // neighbours not yet changed and the darkening does not spread further. It comes after the
  // glyphs are stored, so the cache keeps them unemboldened.
  if (cov && !vert && cfg_font_bold()) {
    for (int y = 0; y <= s->size - 2 && y + 1 < cov->height; ++y) {
      uint8_t* row = page_row(cov, y);
      const uint8_t* below = page_row(cov, y + 1);
      for (int x = 0; x <= p - 2 && x + 1 < cov->width; ++x)
        row[x] = std::min({row[x], row[x + 1], below[x], below[x + 1]});
    }
  }

  const TRect cover{0, 0, cov ? std::min(rect.w, cov->width) : 0,
                    cov ? std::min(rect.h, cov->height) : 0};
  TRect painted{0, 0, 0, 0};
  // Works on copies of the rectangles, because page_clip_blit gets pointers to them and the next
  // stamp needs the full ones. The painted area is noted before clipping.
  auto stamp = [&](int dx, int dy, uint32_t colour) {
    if (!cov || !dst || cover.w <= 0 || cover.h <= 0) return;
    TRect sr = cover;
    TRect dr{rect.x + dx, rect.y + dy, 0, 0};
    painted = rect_union(painted, TRect{dr.x, dr.y, cover.w, cover.h});
    if (page_clip_blit(cov, &sr, dst, &dr) == 0) grp_color_fill_alfa(cov, sr, dst, dr, colour & 0xFFFFFF);
  };
  const uint32_t e = static_cast<uint32_t>(s->effect);
  // Bits 24 to 30 choose the effect and the low 24 bits are its colour. The default of -1 gives
  // 127, which matches no case, so the text is drawn plain.
  const int k = static_cast<int>((e >> 24) & 0x7F);
  const int mm = s18;
  auto outline = [&] {
    const int off[8][2] = {{mm, mm}, {-mm, mm}, {mm, -mm}, {-mm, -mm},
                           {mm, 0},  {-mm, 0},  {0, -mm}, {0, mm}};
    for (const auto& o : off) stamp(o[0], o[1], e);
  };
  int grow_w = 0, grow_h = 0;
  switch (k) {
    case 0:
      stamp(s9, s18, e);
      grow_w = s9 + 1, grow_h = s18;
      break;
    case 1:
      outline();
      grow_w = s9 + 1, grow_h = s18;
      break;
    case 2:
    case 8:
      outline();
      stamp(2 * mm, 2 * mm, e);
      stamp(2 * mm, mm, e);
      grow_w = 2 * s9 + 1, grow_h = 2 * s18;
      break;
    case 3:
      // The OR lifts each colour channel to at least 80 hex, giving a paler shadow. It goes down
      // before the outline, which then covers it where they overlap.
      stamp(2 * mm, 2 * mm, e | 0x808080);
      stamp(2 * mm, mm, e | 0x808080);
      outline();
      grow_w = 2 * s9 + 1, grow_h = 2 * s18;
      break;
    case 4:
    case 5:
    case 6:
    case 7: {
      if (cfg_font_shadow()) {
        const uint32_t c = k <= 5 ? e | 0x505050 : e & 0xFFFFFF;
        const int dx = k == 5 ? 2 * mm + 1 : 2 * mm;
        stamp(dx, 2 * mm, c);
        // The second pass at the same place deepens the partly covered edge pixels.
        stamp(dx, 2 * mm, c);
      }
      if (cfg_fuchidori()) outline();
      // The rectangle grows even if the settings turn the shadow and outline off, so the reported
      // size does not depend on them. At size 20 it grows by 5 and 2.
      grow_w = 2 * s9 + 1, grow_h = 2 * s18;
      break;
    }
    default:
      break;
  }
  // Last, so that the text lies on top of its shadow and outline.
  stamp(0, 0, s->colour);
  rect.w += grow_w;
  rect.h += grow_h;
  // The outline's stamps at -m lie left of and above the rectangle: they are marked too.
  if (dst) page_mark_dirty(dst, rect_union(rect, painted));
  if (r) *r = rect;
  return total;
}

// This is the live list, not a copy: the next draw of a non-empty text or recorded measure
// replaces its contents.
std::vector<int32_t>& text_advance_list() { return m.advances; }

void text_coverage_free() {
  TPage* c = m.coverage;
  // Cleared before the free, so the free hook finds no coverage page to forget.
  m.coverage = nullptr;
  if (c) page_free(c, 1);
}

// ---- the per-thread stack and the built-ins

void font_stack_free(TScriptThread* thread) {
  TFontState* s = thread->font_stack;
  // The thread lets go of the list before its states are deleted, and each next pointer is read
  // before its owner goes.
  thread->font_stack = nullptr;
  while (s) {
    TFontState* next = s->next;
    delete s;
    s = next;
  }
}

namespace {

// The new state starts from the defaults, not from the state below it, and outputs to the current
// screen page, or to handle 0 if there is none.
void push_state() {
  auto* s = new TFontState(font_state_new());
  TPage* screen = view_get_screen_page();
  s->page = screen ? screen->handle : 0;
  s->next = current_thread->font_stack;
  current_thread->font_stack = s;
}

int push0() {
  stack_push_int(0);
  return 0;
}

int bi_fontout_push(int) {
  push_state();
  return push0();
}

int bi_fontout_pop(int) {
  // Popping an empty stack does nothing; font_stack_top makes a new state when one is next needed.
  if (TFontState* s = current_thread->font_stack) {
    current_thread->font_stack = s->next;
    delete s;
  }
  return push0();
}

int bi_fontout_locate(int argc) {
  TFontState* s = font_stack_top();
  const int32_t page = arg_int(argc, 1);
  // A nonzero result rejects the handle. The error is reported, output falls back to the screen
  // page, and the position is still taken.
  if (page_check(page)) {
    vm_builtin_error("fontout_locate:", "%s", cp932_text(kOutputPageMissingText));
    TPage* screen = view_get_screen_page();
    s->page = screen ? screen->handle : 0;
  } else {
    s->page = page;
  }
  s->x = arg_int(argc, 2);
  s->y = arg_int(argc, 3);
  return push0();
}

int bi_fontout_color(int argc) {
  TFontState* s = font_stack_top();
  s->colour = static_cast<uint32_t>(arg_int(argc, 1));
  // Leaving out the second argument turns the effect off instead of keeping the old one.
  s->effect = argc >= 2 ? arg_int(argc, 2) : -1;
  return push0();
}

int bi_fontout_font(int argc) {
  TFontState* s = font_stack_top();
  font_state_set_face(s, arg_str(argc, 1));
  // A missing size resets to 20, while a missing width or pitch keeps its present value.
  s->size = argc >= 2 ? arg_int(argc, 2) : 20;
  if (argc >= 3) s->width = arg_int(argc, 3);
  if (argc >= 4) s->pitch = arg_int(argc, 4);
  s->proportional = argc >= 5 ? arg_int(argc, 5) : font_proportional_get();
  // Must come after the fields above, as it compares the face, size and width with the cache.
  font_state_match_cache(s);
  return push0();
}

int bi_fontout(int argc) {
  TFontState* s = font_stack_top();
  TPage* page = page_from_handle(s->page);
  if (!page) {
    vm_builtin_error("fontout:", "%s", cp932_text(kOutputPageMissingText));
    return push0();
  }
  const char* text = arg_str(argc, 1);
  TRect r;
  if (argc < 3) {
    s->x += text_draw(s, page, text, &r, true);
    return push0();
  }
  const int32_t bw = arg_int(argc, 2), bh = arg_int(argc, 3);
  const int32_t align = argc >= 4 ? arg_int(argc, 4) : 0;
  int32_t a = 0;
  // Measured without recording, since text_draw builds the advance list itself.
  text_measure(s, text, false, &a, nullptr);
  // -2 aligns right, -1 left, and other values centre. For a box 200 wide and a text of 120, x
  // moves by 80, 0 or 40.
  if (align == -2) s->x += bw - a;
  else if (align != -1) s->x += (bw - a) / 2;
  const int32_t y0 = s->y;
  s->y += (bh - s->size) / 2;
  s->x += text_draw(s, page, text, &r, true);
  // The vertical centring holds for this draw alone, while x stays behind the text so that the
  // next output follows on.
  s->y = y0;
  return push0();
}

int bi_load_font(int argc) {
  const char* name = arg_str(argc, 1);
  std::string found;
  // The name is tried as given first, then under the font folder. An empty name skips both tests
  // and ends in the error.
  if (*name && hostfs_stat(name).exists) {
    found = name;
  } else {
    const std::string alt = std::string("font\\") + name;
    if (*name && hostfs_stat(alt.c_str()).exists) found = alt;
  }
  if (found.empty()) {
    vm_builtin_error("load_font:", kFileMissingText, name);
    return push0();
  }
  host_font_add_file(hostfs_path(found.c_str()).c_str());
  return push0();
}

int bi_font_antialias_set(int argc) {
  font_antialias_set(arg_int(argc, 1));
  return push0();
}

}  // namespace

TFontState* font_stack_top() {
  // Makes a state on demand, so the built-ins can use the result without a null check.
  if (!current_thread->font_stack) push_state();
  return current_thread->font_stack;
}

std::span<const BuiltinBinding> font_builtins() {
  // Static, because the returned span points into the table and must outlive the call.
  static const BuiltinBinding table[] = {
      {"fontout_push", bi_fontout_push},     {"fontout_pop", bi_fontout_pop},
      {"fontout_locate", bi_fontout_locate}, {"fontout_color", bi_fontout_color},
      {"fontout_font", bi_fontout_font},     {"fontout", bi_fontout},
      {"load_font", bi_load_font},           {"font_antialias_set", bi_font_antialias_set},
  };
  return table;
}
