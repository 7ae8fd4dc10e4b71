// Cell maps, page_mark_dirty with its propagation through sprites, the freeze counter and the
// frame built-ins.
#include "graphics/dirty.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/cp932.h"
#include "host/intmath.h"
#include "platform/config.h"
#include "platform/mem.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/thread.h"

namespace {

// Keeps a grid of cells to redraw for each page that has a map, and carries every mark on to the
// pages where sprites show the marked one. page_mark_dirty starts mark, which flags the page's own
// cells and then calls itself for the destination of each sprite that uses the page. The maps form
// one linked list and are counted by reference; a count of 0 frees nothing until
// dirty_map_free_unused sweeps the list. When a page is freed, its map is only detached, so
// holders of the map keep a valid pointer.
TDirtyMap* map_head = nullptr;
TDirtyMap* map_tail = nullptr;
int map_total = 0;
int freeze_count = 0;
bool listening = false;

void page_freed(TPage* p) {
  // The screen page may go before its successor comes (set_frontbuffer frees the old page
  // first): its sprites and map then wait for sprite_retarget_screen.
  const bool screen = p == view_get_screen_page() || p == view_lost_screen_page();
  sprite_page_freed(p, screen);
  for (TDirtyMap* m = map_head; m; m = m->next) {
    if (m->page != p) continue;
    // The map stays until nothing references it; without a page nothing marks or draws it.
    m->page = nullptr;
    m->lost_screen = screen;
    mem_free(m->cells);
    m->cells = nullptr;
    m->cols = m->rows = 0;
    m->redraw_pending = 0;
  }
}

// Registers page_freed once. Both functions that make maps call this before map_new, so no map
// exists whose page could be freed unnoticed.
void listen() {
  if (listening) return;
  listening = true;
  page_on_free(page_freed);
}

// A map of the page with all cells clean, unlinked; null without memory.
TDirtyMap* map_new(TPage* page, int32_t ref_count) {
  TDirtyMap* m = (TDirtyMap*)mem_alloc(sizeof(TDirtyMap));
  if (!m) return nullptr;
  std::memset(m, 0, sizeof *m);
  m->page = page;
  m->ref_count = ref_count;
  const int32_t cw = dirty_cell_w(), ch = dirty_cell_h();
  // Rounds up so that a partial cell at the edge gets its own column: with 80-pixel cells a page
  // 1281 wide has 17.
  m->cols = (int32_t)(((int64_t)page->width + cw - 1) / cw);
  m->rows = (int32_t)(((int64_t)page->height + ch - 1) / ch);
  m->cells = (uint8_t*)mem_alloc((int64_t)m->cols * m->rows);
  if (!m->cells) {
    mem_free(m);
    return nullptr;
  }
  std::memset(m->cells, 0, (size_t)m->cols * (size_t)m->rows);
  map_total++;
  return m;
}

void unlink_map(TDirtyMap* m) {
  if (m->prev) m->prev->next = m->next;
  else map_head = m->next;
  if (m->next) m->next->prev = m->prev;
  else map_tail = m->prev;
  m->prev = m->next = nullptr;
}

void free_map(TDirtyMap* m) {
  unlink_map(m);
  mem_free(m->cells);
  mem_free(m);
  map_total--;
}

void mark_cells(TDirtyMap* m, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (!m->cells) return;
  // Set before clipping, so a rectangle wholly outside the page also leaves the map pending.
  m->redraw_pending = 1;
  const int64_t cw = dirty_cell_w(), ch = dirty_cell_h();
  // Truncating divisions: a rectangle that ends less than a cell left of or above the page
  // still reaches column or row 0.
  const int64_t c0 = std::max<int64_t>(x / cw, 0);
  const int64_t r0 = std::max<int64_t>(y / ch, 0);
  // The last column is inclusive: with 80-pixel cells, x = 70 and w = 20 end at pixel 89, so
  // columns 0 and 1 are marked.
  const int64_t c1 = std::min<int64_t>((x + w - 1) / cw, m->cols - 1);
  const int64_t r1 = std::min<int64_t>((y + h - 1) / ch, m->rows - 1);
  for (int64_t r = r0; r <= r1; r++)
    for (int64_t c = c0; c <= c1; c++) m->cells[r * m->cols + c] = 1;
}

// Sums of rectangle coordinates and sprite offsets stay in 64 bits; far beyond the grid they
// mark nothing anyway.
constexpr int64_t kFar = int64_t(1) << 40;
inline int64_t bound(int64_t v) { return std::clamp<int64_t>(v, -kFar, kFar); }

// Pages that no sprite shows, found during the current page_mark_dirty: marks reaching them
// again need no walk of the sprite list (the list does not change during a call).
TPage* leaves[8];
int leaf_count = 0;

void mark(TPage* p, int64_t x, int64_t y, int64_t w, int64_t h) {
  // Comes before the leaf test, because a page already known as a leaf still needs the cells of
  // this new rectangle marked.
  if (TDirtyMap* m = dirty_map_find(p)) mark_cells(m, x, y, w, h);
  for (int i = 0; i < leaf_count; i++)
    if (leaves[i] == p) return;
  bool shown = false;
  for (TSprite* s = sprite_list_head(); s; s = s->down) {
    TPage* d = s->dest_page;
    if (!d || d == p) continue;
    TPage* src = s->src_page;
    // The alfa page counts as source too: a change there reaches the destination just like one in
    // the picture itself.
    const bool shows_src = src && (p == src || p == src->alfa_page);
    if (!shows_src && !(s->transformable && s->work_page && p == s->work_page)) continue;
    shown = true;
    // Breaks cycles, such as page A shown on B and B shown on A. The flag is held only during the
    // recursion, so the sprite can be used again when the page is reached by another route. As
    // shown is already set, a page met inside a cycle is not stored as a leaf.
    if (s->on_path) continue;
    if (!s->transformable) {
      if (!shows_src) continue;
      s->on_path = 1;
      // Moves the rectangle from source to destination coordinates: a sprite at x = 100 with src_x
      // = 20 turns a mark at 30 into one at 110.
      mark(d, bound((int64_t)s->x - s->src_x + x), bound((int64_t)s->y - s->src_y + y), w, h);
      s->on_path = 0;
    } else if (s->work_page && p == s->work_page) {
      s->on_path = 1;
      mark(d, bound((int64_t)s->work_x + x), bound((int64_t)s->work_y + y), w, h);
      s->on_path = 0;
    } else if (shows_src) {
      s->on_path = 1;
      // The changed rectangle is not mapped through the transformation; a large one from the
      // origin is marked instead, and mark_cells clips it to the grid.
      mark(d, 0, 0, 9999, 9999);
      s->on_path = 0;
      s->render_stamp = 0;
    }
  }
  // A ninth leaf is not stored and merely costs another walk of the sprite list.
  if (!shown && leaf_count < 8) leaves[leaf_count++] = p;
}

// ---- built-ins

int bi_invalidate_rect(int argc) {
  TPage* p = page_from_handle(arg_int(argc, 1));
  if (!p) {
    vm_builtin_error("invalidate_rect", "%s", cp932_text(kPageMissingText));
  } else if (argc >= 5) {
    // Needs the handle and all four values; with fewer arguments the whole page is marked.
    page_mark_dirty(p, TRect{arg_int(argc, 2), arg_int(argc, 3), arg_int(argc, 4), arg_int(argc, 5)});
  } else {
    page_mark_dirty(p, TRect{0, 0, p->width, p->height});
  }
  stack_push_int(0);
  return 0;
}

int bi_screen_freeze(int) {
  freeze_count = i32_add(freeze_count, 1);
  stack_push_int(0);
  return 0;
}

int bi_screen_unfreeze(int) {
  freeze_count = i32_sub(freeze_count, 1);
  stack_push_int(0);
  return 0;
}

}  // namespace

// Splits the client width into 16 columns, rounded up: 1280 gives 80, 1000 gives 63. The minimum
// of 1 keeps the divisions by the cell size valid.
int32_t dirty_cell_w() { return std::max((cfg_client_width() + 15) / 16, 1); }
int32_t dirty_cell_h() { return std::max((cfg_client_height() + 8) / 9, 1); }

TRect dirty_cell_rect(const TDirtyMap* m, int32_t c, int32_t r) {
  const int32_t cw = dirty_cell_w(), ch = dirty_cell_h();
  const int64_t x = (int64_t)c * cw, y = (int64_t)r * ch;
  // Trims the cell at the page edge: on a page 1000 wide with 80-pixel cells, column 12 starts at
  // 960 and is 40 wide. Columns past the edge and maps without a page get size 0.
  const int64_t w = m->page ? std::min<int64_t>(cw, m->page->width - x) : 0;
  const int64_t h = m->page ? std::min<int64_t>(ch, m->page->height - y) : 0;
  return TRect{(int32_t)x, (int32_t)y, (int32_t)std::max<int64_t>(w, 0),
               (int32_t)std::max<int64_t>(h, 0)};
}

void page_mark_dirty(TPage* page, TRect r) {
  // Any nonzero count, negative ones included, drops the mark; it is not made up for when the
  // count returns to 0.
  if (freeze_count != 0 || !page) return;
  // Leaves hold for one call only, since sprites and pages may change between calls.
  leaf_count = 0;
  mark(page, r.x, r.y, r.w, r.h);
  leaf_count = 0;
}

TDirtyMap* dirty_map_list_head() { return map_head; }
int dirty_map_count() { return map_total; }

TDirtyMap* dirty_map_find(const TPage* page) {
  // Detached maps have a null page, so without this test a null argument would match one of them.
  if (!page) return nullptr;
  for (TDirtyMap* m = map_head; m; m = m->next)
    if (m->page == page) return m;
  return nullptr;
}

// Adds ref_count references to the screen page's map in one step. A new map goes to the tail of
// the list, whereas dirty_map_acquire puts its new maps at the head. Null means no screen page or
// no memory.
TDirtyMap* dirty_map_create(int32_t ref_count) {
  TPage* screen = view_get_screen_page();
  if (!screen) return nullptr;
  listen();
  if (TDirtyMap* m = dirty_map_find(screen)) {
    m->ref_count = i32_add(m->ref_count, ref_count);
    return m;
  }
  TDirtyMap* m = map_new(screen, ref_count);
  if (!m) return nullptr;
  m->prev = map_tail;
  if (map_tail) map_tail->next = m;
  else map_head = m;
  map_tail = m;
  return m;
}

TDirtyMap* dirty_map_acquire(TPage* page) {
  if (!page) return nullptr;
  listen();
  if (TDirtyMap* m = dirty_map_find(page)) {
    m->ref_count = i32_add(m->ref_count, 1);
    return m;
  }
  TDirtyMap* m = map_new(page, 1);
  if (!m) return nullptr;
  m->next = map_head;
  if (map_head) map_head->prev = m;
  else map_tail = m;
  map_head = m;
  return m;
}

void dirty_map_release(const TPage* page) {
  TDirtyMap* m = dirty_map_find(page);
  // A map left at 0 stays listed with its cells, so an acquire before the next sweep takes it up
  // again.
  if (m && m->ref_count > 0) m->ref_count--;
}

void dirty_map_free_unused() {
  for (TDirtyMap* m = map_head; m;) {
    // Read first, because free_map releases m together with its links.
    TDirtyMap* next = m->next;
    if (m->ref_count == 0 && m->keep == 0) free_map(m);
    m = next;
  }
}

void dirty_map_free_all() {
  while (map_head) free_map(map_head);
}

// Rebuilds the grid for the current cell size. Old marks do not fit the new cells, so all start
// dirty, unlike in map_new. The dimensions are set only once the cells exist; without memory the
// grid stays empty.
void dirty_map_regrid(TDirtyMap* m) {
  mem_free(m->cells);
  m->cells = nullptr;
  m->cols = m->rows = 0;
  if (!m->page) return;
  const int32_t cw = dirty_cell_w(), ch = dirty_cell_h();
  const int32_t cols = (int32_t)(((int64_t)m->page->width + cw - 1) / cw);
  const int32_t rows = (int32_t)(((int64_t)m->page->height + ch - 1) / ch);
  m->cells = (uint8_t*)mem_alloc((int64_t)cols * rows);
  if (!m->cells) return;
  m->cols = cols;
  m->rows = rows;
  std::memset(m->cells, 1, (size_t)cols * (size_t)rows);
}

void frame_screen_map_release() {
  TDirtyMap* m = dirty_map_find(view_get_screen_page());
  // Unlike dirty_map_release, this leaves the count alone while keep is set.
  if (m && !m->keep && m->ref_count > 0) m->ref_count--;
}

int screen_freeze_get() { return freeze_count; }
void screen_freeze_set(int count) { freeze_count = count; }

std::span<const BuiltinBinding> frame_builtins() {
  // Static, because the returned span only points at the table.
  static const BuiltinBinding table[] = {
      {"invalidate_rect", bi_invalidate_rect},
      {"screen_freeze", bi_screen_freeze},
      {"screen_unfreeze", bi_screen_unfreeze},
  };
  return table;
}
