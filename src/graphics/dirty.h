// Dirty cells: every page that sprites draw onto has a cell map, a grid of 16 x 9 cells of the
// logical screen, where drawing marks what the next frame must compose again. A mark on any page
// also reaches, through every sprite that shows the page, the cells that sprite covers on its
// own destination. A freeze counter stops marking and composing while a script prepares a
// change.
#pragma once
#include <cstdint>
#include <span>
#include <span>

#include "graphics/page.h"
#include "script/dispatch.h"

struct TDirtyMap {
  TPage* page;             // the page whose cells are tracked; null once that page was freed
  int32_t ref_count;       // sprites drawing onto the page, plus the reset's reference
  int32_t redraw_pending;  // 1 after a mark since the last redraw
  int32_t cols;
  int32_t rows;
  uint8_t* cells;          // cols x rows, row-major, 1 = dirty
  int32_t keep;            // 1: survives script resets
  TDirtyMap* prev;
  TDirtyMap* next;
  int32_t lost_screen;     // its page was the screen page, freed before a new one came
};

// Cell size from the logical screen size ("CLIENT_WIDTH" x "CLIENT_HEIGHT"): (W + 15) / 16 by
// (H + 8) / 9, at least 1 x 1.
int32_t dirty_cell_w();
int32_t dirty_cell_h();
// Cell (c, r) of the map's page, cut at the page's right and bottom edges.
TRect dirty_cell_rect(const TDirtyMap* map, int32_t c, int32_t r);

// Marks the rectangle on the page's map and, recursively, the same rectangle moved by every
// sprite that shows the page onto that sprite's destination (the whole destination for a
// transformable sprite's source). Nothing while frozen or for no page. A chain of sprites that
// leads back to a page already on the way is not followed again.
void page_mark_dirty(TPage* page, TRect r);

TDirtyMap* dirty_map_list_head();
int dirty_map_count();
TDirtyMap* dirty_map_find(const TPage* page);
// Map for the current screen page with the given reference count, all cells clean, linked at
// the tail; an existing map of that page is taken instead (its count raised by ref_count).
// Null without a screen page or memory.
TDirtyMap* dirty_map_create(int32_t ref_count);
// A sprite starts drawing onto the page: its map's count + 1, or a new map with count 1 linked
// at the head. Null when memory cannot be had.
TDirtyMap* dirty_map_acquire(TPage* page);
// A sprite stops drawing onto the page: its map's count - 1 (never below 0).
void dirty_map_release(const TPage* page);
// Unlinks and frees every map whose reference count and keep are both 0.
void dirty_map_free_unused();
// Frees the map's cells and gives it cols x rows of its page at the current cell size, every
// cell dirty (the logical screen size changed). A map without a page gets no cells.
void dirty_map_regrid(TDirtyMap* map);
// Composes the map's dirty cells again from the sprites that draw onto its page, bottom to top,
// and invalidates each composed cell in the view.
void dirty_map_redraw(TDirtyMap* map);
// Every map, also kept ones (tests).
void dirty_map_free_all();

// Freeze nesting: any nonzero value, a negative one too, means frozen.
int screen_freeze_get();
void screen_freeze_set(int count);

// The built-ins invalidate_rect, screen_freeze and screen_unfreeze.
std::span<const BuiltinBinding> frame_builtins();
