// The frame limiter, one frame of sprite work and cell redraws, the kernel choice of a sprite
// rectangle, and the sprite side of a new screen page and of the script reset.
#include "graphics/frame.h"

#include <algorithm>
#include <vector>

#include "graphics/dirty.h"
#include "graphics/kernel.h"
#include "graphics/sprite.h"
#include "graphics/view.h"
#include "host/clock.h"
#include "platform/config.h"

namespace {

int32_t max_fps = 0;  // 0: not read yet
uint32_t frame_last = 0;

// What one sprite draws onto its destination: a source page, its rectangle (clipped to the
// page) and where the rectangle's top-left lands.
struct Drawn {
  TSprite* s;
  TPage* page;
  TRect sr;
  int64_t x, y;
};

// The drawn source of a sprite, as composition and the full redraw see it; false when it
// draws nothing.
bool drawn_source(TSprite* s, Drawn* out) {
  TPage* page;
  TRect sr;
  int64_t x, y;
  if (s->transformable && s->work_page) {
    page = s->work_page, sr = TRect{0, 0, s->work_w, s->work_h}, x = s->work_x, y = s->work_y;
  } else if (s->transformable) {
    return false;  // nothing until its first render
  } else if (s->smooth && s->xfade_page) {
    page = s->xfade_page, sr = TRect{0, 0, s->src_w, s->src_h}, x = s->x, y = s->y;
  } else {
    page = s->src_page, sr = TRect{s->src_x, s->src_y, s->src_w, s->src_h}, x = s->x, y = s->y;
  }
  if (!page) return false;
  // Every kind of source is clipped to its page; a part cut at the left or top moves the
  // placement along, so each source pixel lands where the sprite's marks expect it.
  int64_t x0 = sr.x, y0 = sr.y, x1 = x0 + sr.w, y1 = y0 + sr.h;
  if (x0 < 0) x -= x0, x0 = 0;
  if (y0 < 0) y -= y0, y0 = 0;
  x1 = std::min<int64_t>(x1, page->width);
  y1 = std::min<int64_t>(y1, page->height);
  if (x0 >= x1 || y0 >= y1) return false;
  *out = Drawn{s, page, TRect{(int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0), (int32_t)(y1 - y0)},
               x, y};
  return true;
}

// Draws the part of d inside the cell.
void draw_in_cell(const Drawn& d, TPage* dest, const TRect& cell) {
  int64_t x0 = d.x, y0 = d.y, x1 = d.x + d.sr.w, y1 = d.y + d.sr.h;
  int64_t sx = d.sr.x, sy = d.sr.y;
  if (x0 < cell.x) sx += cell.x - x0, x0 = cell.x;
  if (y0 < cell.y) sy += cell.y - y0, y0 = cell.y;
  x1 = std::min<int64_t>(x1, (int64_t)cell.x + cell.w);
  y1 = std::min<int64_t>(y1, (int64_t)cell.y + cell.h);
  if (x0 >= x1 || y0 >= y1) return;
  const TRect sr{(int32_t)sx, (int32_t)sy, (int32_t)(x1 - x0), (int32_t)(y1 - y0)};
  const TRect dr{(int32_t)x0, (int32_t)y0, sr.w, sr.h};
  sprite_blit(d.page, sr, dest, dr, d.s->level);
}

// Off-screen maps in the order they must be redrawn: a page shown by a sprite on another
// page comes before that page (A -> B -> C: B, then C). A sprite also reads the alfa page of
// what it shows, and composing a page with an alfa page changes that alfa page too, so both
// count as shown. List order otherwise; a cycle is cut.
std::vector<TDirtyMap*> offscreen_order(const TPage* screen) {
  std::vector<TDirtyMap*> maps;
  for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next)
    if (m->page != screen && m->page) maps.push_back(m);
  if (maps.size() < 2) return maps;
  const size_t n = maps.size();
  std::vector<size_t> level(n, 0);
  auto map_of = [&](const TPage* p) -> size_t {
    for (size_t i = 0; i < n; i++)
      if (maps[i]->page == p) return i;
    return n;
  };
  // Each round lifts a page above the pages it shows; n rounds settle every chain, and a
  // cycle stops at the bound.
  for (size_t round = 0; round < n; round++) {
    bool changed = false;
    for (TSprite* s = sprite_list_head(); s; s = s->down) {
      const size_t to = s->dest_page ? map_of(s->dest_page) : n;
      if (to == n) continue;
      for (const TPage* shown : {s->src_page, s->work_page, s->xfade_page}) {
        if (!shown) continue;
        for (size_t from = 0; from < n; from++) {
          const TPage* q = maps[from]->page;
          if (from == to || (q != shown && q != shown->alfa_page && q->alfa_page != shown)) continue;
          if (level[to] < level[from] + 1 && level[from] + 1 <= n) {
            level[to] = level[from] + 1;
            changed = true;
          }
        }
      }
    }
    if (!changed) break;
  }
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; i++) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return level[a] < level[b]; });
  std::vector<TDirtyMap*> out(n);
  for (size_t i = 0; i < n; i++) out[i] = maps[idx[i]];
  return out;
}

}  // namespace

// ---- limiter

int32_t frame_interval_ms() {
  if (max_fps == 0) max_fps = std::clamp(cfg_max_fps(), 1, 80);
  return 1000 / max_fps;
}

int frame_due(int force) {
  if (screen_freeze_get() != 0) return 0;
  const int32_t interval = frame_interval_ms();
  const uint32_t now = host_time_ms();
  if (!force) {
    int64_t d = (int32_t)(now - frame_last);
    if (d < 0) d = -d;
    if (d < interval) return 0;
  }
  frame_last = now;
  return 1;
}

void frame_timer_restart() {
  if (cfg_use_direct3d()) frame_last = host_time_ms();
}

void frame_limiter_reset() {
  max_fps = 0;
  frame_last = 0;
}

// ---- composition

void sprite_blit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level) {
  const int sd = src->depth, dd = dst->depth;
  const bool both32 = sd == 32 && dd == 32;
  // The draw modes and the alfa copy exist for these depth pairs only; other pairs are drawn
  // by the plain forms below.
  if (both32 && src->draw_mode == 1) return grp_add_rect(src, sr, dst, dr, level);
  if (both32 && src->draw_mode == 3) return grp_multiply_rect(src, sr, dst, dr, level);
  if (both32 && src->draw_mode == 4) return grp_lighten_rect(src, sr, dst, dr, level);
  if (src->alfa_page && dd == 32 && (sd == 32 || sd == 8))
    return grp_alfa_copy_rect(src, sr, dst, dr, level);
  const bool pair_ok = (sd == dd && (sd == 32 || sd == 8)) || (sd == 8 && dd == 32) ||
                       (sd == 32 && dd == 8 && level == 0);
  if (!pair_ok) return;
  if (level == 0) grp_copy_rect(src, sr, dst, dr);
  else grp_blend_rect(src, sr, dst, dr, level);
  if (TPage* da = dst->alfa_page) {
    TRect ar = dr;
    if (level == 0) grp_fill_rect(da, &ar, 0);
    else grp_fill_rect_blend(da, &ar, 0, level);
  }
}

void dirty_map_redraw(TDirtyMap* m) {
  if (!m->redraw_pending) return;
  m->redraw_pending = 0;
  TPage* p = m->page;
  if (!p || !m->cells) return;
  // The sprites that draw onto the page, bottom to top, with what each draws.
  std::vector<Drawn> list;
  for (TSprite* s = sprite_list_tail(); s; s = s->up) {
    if (s->dest_page != p || s->hide_count != 0 || s->level == 255) continue;
    Drawn d;
    if (drawn_source(s, &d)) list.push_back(d);
  }
  // A run of dirty cells side by side in a row is composed in one pass per sprite: every pixel
  // gets the same result as cell by cell, and whole rows of memory stream better than cells.
  for (int32_t r = 0; r < m->rows; r++) {
    uint8_t* row = m->cells + (size_t)r * m->cols;
    for (int32_t c = 0; c < m->cols;) {
      if (!row[c]) {
        c++;
        continue;
      }
      int32_t end = c;
      while (end < m->cols && row[end]) row[end++] = 0;
      const TRect first = dirty_cell_rect(m, c, r);
      const TRect last = dirty_cell_rect(m, end - 1, r);
      const TRect run{first.x, first.y, last.x + last.w - first.x, first.h};
      for (const Drawn& d : list) draw_in_cell(d, p, run);
      for (int32_t k = c; k < end; k++) {
        const TRect cr = dirty_cell_rect(m, k, r);
        view_invalidate_rect(&cr);
      }
      c = end;
    }
  }
}

void frame_update() {
  TPage* screen = view_get_screen_page();
  for (TSprite* s = sprite_list_head(); s; s = s->down)
    if (s->dest_page != screen) sprite_step(s);
  if (screen_freeze_get() == 0)
    for (TDirtyMap* m : offscreen_order(screen)) dirty_map_redraw(m);
  for (TSprite* s = sprite_list_head(); s; s = s->down)
    if (s->dest_page == screen) sprite_step(s);
  if (screen_freeze_get() == 0)
    for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next)
      if (m->page && m->page == screen) dirty_map_redraw(m);
  dirty_map_free_unused();
}

// ---- screen page and reset

void sprite_retarget_screen(TPage* old_page, TPage* new_page) {
  if (new_page) {
    // The old page may be gone already: its sprites and map are then the ones left waiting.
    for (TSprite* s = sprite_list_head(); s; s = s->down) {
      if ((old_page && s->dest_page == old_page) || s->lost_screen) s->dest_page = new_page;
      s->lost_screen = 0;
    }
    TDirtyMap* old_map = old_page != new_page ? dirty_map_find(old_page) : nullptr;
    for (TDirtyMap* m = dirty_map_list_head(); m && !old_map; m = m->next)
      if (m->lost_screen) old_map = m;
    for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next) m->lost_screen = 0;
    TDirtyMap* new_map = dirty_map_find(new_page);
    if (old_map && new_map && old_map != new_map) {
      // The new page has a map already: one map per page, with both maps' references.
      new_map->ref_count += old_map->ref_count;
      new_map->keep |= old_map->keep;
      old_map->ref_count = 0;
      old_map->keep = 0;
      old_map->page = nullptr;
    } else if (old_map) {
      old_map->page = new_page;
    }
  }
  for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next) dirty_map_regrid(m);
  dirty_map_free_unused();
}

void sprite_reset() {
  for (TSprite* s = sprite_list_head(); s;) {
    TSprite* next = s->down;
    s->move_state = s->anim_state = s->alfa_state = s->rot_mode = 0;
    s->xmod_state = s->ymod_state = 0;
    s->hide_count = 0;
    s->work_page = nullptr;
    s->x = s->y = kSpriteUnplaced;
    if (s->transformable) {
      s->work_x = kSpriteUnplaced - s->work_w / 2;
      s->work_y = kSpriteUnplaced - s->work_h / 2;
    }
    sprite_free(s);
    s = next;
  }
  dirty_map_free_unused();
  if (!dirty_map_find(view_get_screen_page())) dirty_map_create(1);
  page_free_unkept();
  screen_freeze_set(0);
}

void sprite_keep_all() {
  for (TSprite* s = sprite_list_head(); s; s = s->down) s->keep = 1;
  for (TDirtyMap* m = dirty_map_list_head(); m; m = m->next) m->keep = 1;
}
