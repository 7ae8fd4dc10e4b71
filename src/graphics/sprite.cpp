// Sprites: the record, the list (head topmost), making and releasing, the move step, and the
// sprite built-ins. Arguments: the first on top, argument k at top - k.
#include "graphics/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "graphics/dirty.h"
#include "graphics/frame.h"
#include "graphics/image.h"
#include "graphics/kernel.h"
#include "graphics/picread.h"
#include "graphics/transform.h"
#include "graphics/view.h"
#include "host/cp932.h"
#include "host/intmath.h"
#include "platform/config.h"
#include "platform/mem.h"
#include "script/clock.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

TSprite* head = nullptr;  // topmost
TSprite* tail = nullptr;  // bottommost
int total = 0;
std::unordered_map<int32_t, TSprite*> by_handle;

void link_at_head(TSprite* s) {
  s->up = nullptr;
  s->down = head;
  if (head) head->up = s;
  else tail = s;
  head = s;
}

void unlink(TSprite* s) {
  if (s->up) s->up->down = s->down;
  else head = s->down;
  if (s->down) s->down->up = s->up;
  else tail = s->up;
  s->up = s->down = nullptr;
}

// Frees a page that belongs to the sprite, with the alfa page that was made for it.
void free_owned_page(TPage*& p) {
  if (!p) return;
  TPage* a = p->owns_alfa ? p->alfa_page : nullptr;
  TPage* q = p;
  p = nullptr;
  page_free(q, 1);
  if (a) page_free(a, 1);
}

// ---- arguments and reports

int push(int32_t n) {
  stack_push_int(n);
  return 0;
}

// Texts of several reports.
const char* const kNoSprite = "スプライトが存在しません";
const char* const kSizeMsg = "大きさが０以下のスプライトは作成できません";

// The sprite of argument k, or null after the missing-sprite message of `who`.
TSprite* arg_sprite(int argc, int k, const char* who) {
  TSprite* s = sprite_from_handle(arg_int(argc, k));
  if (!s) vm_builtin_error(who, "%s", cp932_text(kNoSprite));
  return s;
}

// ---- the move step

constexpr double kPi = 3.1415926535;

// The part of delta reached at t of d with the slow-start or slow-end flag.
double eased(double delta, int32_t t, int32_t d, bool slow_start, bool slow_end) {
  if (d == 0) return delta;
  if (slow_start) return delta - delta * std::sin((double)(d - (double)t) * kPi / d * 0.5);
  if (slow_end) return delta * std::sin((double)t * kPi / d * 0.5);
  return delta * (double)t / (double)d;
}

}  // namespace

// ---- records and the list

TSprite* sprite_alloc(TPage* src, int32_t src_x, int32_t src_y, int32_t src_w, int32_t src_h,
                      TPage* dest) {
  if (!dest) return nullptr;
  const int32_t handle = handle_new();
  if (handle == 0) return nullptr;
  TSprite* s = (TSprite*)mem_alloc(sizeof(TSprite));
  if (!s) return nullptr;
  if (!dirty_map_acquire(dest)) {
    mem_free(s);
    return nullptr;
  }
  std::memset(s, 0, sizeof(TSprite));
  s->src_page = src;
  s->src_x = s->orig_x = src_x;
  s->src_y = s->orig_y = src_y;
  s->src_w = src_w;
  s->src_h = src_h;
  s->dest_page = dest;
  s->x = s->y = s->move_from_x = s->move_from_y = kSpriteUnplaced;
  s->angle = 0.0f;
  s->xscale = s->yscale = 1.0f;
  s->anim_step_start = s->alfa_step_start = (int32_t)vm_time;
  s->handle = handle;
  s->group = handle;
  link_at_head(s);
  by_handle.emplace(handle, s);
  total++;
  return s;
}

void sprite_free(TSprite* s) {
  if (!s || s->keep || sprite_from_handle(s->handle) != s) return;
  unlink(s);
  by_handle.erase(s->handle);
  total--;
  if (s->dest_page) dirty_map_release(s->dest_page);
  free_owned_page(s->work_page);
  free_owned_page(s->xfade_page);
  mem_free(s);
}

void sprite_free_all() {
  while (head) {
    head->keep = 0;
    sprite_free(head);
  }
}

int sprite_count() { return total; }

TSprite* sprite_from_handle(int32_t handle) {
  auto it = by_handle.find(handle);
  return it == by_handle.end() ? nullptr : it->second;
}

int sprite_check(int32_t value) { return sprite_from_handle(value) ? 0 : 1; }

int page_used_by_sprite(const TPage* p) {
  if (!p) return 0;
  auto uses = [p](const TPage* q) { return q && (q == p || q->alfa_page == p); };
  for (TSprite* s = head; s; s = s->down)
    if (uses(s->src_page) || uses(s->dest_page) || uses(s->work_page) || uses(s->xfade_page))
      return 1;
  return 0;
}

TSprite* sprite_list_head() { return head; }
TSprite* sprite_list_tail() { return tail; }

namespace {

// Links an unlinked sprite directly above ref (null: at the head).
void insert_above(TSprite* s, TSprite* ref) {
  if (!ref) {
    link_at_head(s);
    return;
  }
  s->down = ref;
  s->up = ref->up;
  if (ref->up) ref->up->down = s;
  else head = s;
  ref->up = s;
}

// Links an unlinked sprite directly below ref (null: at the tail).
void insert_below(TSprite* s, TSprite* ref) {
  if (!ref) {
    s->up = tail;
    s->down = nullptr;
    if (tail) tail->down = s;
    else head = s;
    tail = s;
    return;
  }
  s->up = ref;
  s->down = ref->down;
  if (ref->down) ref->down->up = s;
  else tail = s;
  ref->down = s;
}

}  // namespace

void sprite_link_above(TSprite* s, TSprite* ref) {
  if (s == ref) return;
  unlink(s);
  insert_above(s, ref);
}

void sprite_link_below(TSprite* s, TSprite* ref) {
  if (s == ref) return;
  unlink(s);
  insert_below(s, ref);
}

// Page listener part of the sprites (called by the cell maps' listener before maps drop the
// page): no sprite keeps a reference to a freed page.
void sprite_page_freed(TPage* p, bool screen) {
  for (TSprite* s = head; s; s = s->down) {
    if (s->src_page == p) s->src_page = nullptr;
    if (s->dest_page == p) {
      if (screen) s->lost_screen = 1;
      else dirty_map_release(p);
      s->dest_page = nullptr;
    }
    if (s->work_page == p) s->work_page = nullptr;
    if (s->xfade_page == p) {
      // A smoothed sprite whose cross-fade page went (the reset frees unkept pages) draws its
      // cell plainly from then on.
      s->xfade_page = nullptr;
      s->smooth = 0;
    }
  }
}

void sprite_mark_area(TSprite* s) {
  if (!s->transformable) {
    page_mark_dirty(s->src_page, TRect{s->src_x, s->src_y, s->src_w, s->src_h});
  } else if (s->work_page) {
    page_mark_dirty(s->work_page, TRect{0, 0, s->work_w, s->work_h});
  }
}

// ---- steps

void sprite_move_step(TSprite* s) {
  if (s->move_state != 1) return;
  int32_t t = vm_time_diff(vm_time, (uint32_t)s->move_start);
  if (t >= s->move_ms) {
    s->move_state = 2;
    t = s->move_ms;
  }
  int32_t nx, ny;
  if (s->move_ms == 0) {
    nx = i32_add(s->move_from_x, s->move_dx);
    ny = i32_add(s->move_from_y, s->move_dy);
  } else {
    const uint32_t e = s->move_ease;
    nx = f2i(s->move_from_x + eased(s->move_dx, t, s->move_ms, e & 0x40000000u, e & 0x20000000u));
    ny = f2i(s->move_from_y + eased(s->move_dy, t, s->move_ms, e & 0x10000000u, e & 0x08000000u));
  }
  if (nx == s->x && ny == s->y) return;
  if (!s->transformable) {
    // The old rectangle is where the sprite is drawn now, also for a second jump before a
    // frame (its start is the first jump's target, where it never was drawn).
    page_mark_dirty(s->dest_page, TRect{s->x, s->y, s->src_w, s->src_h});
    s->x = nx;
    s->y = ny;
    page_mark_dirty(s->dest_page, TRect{s->x, s->y, s->src_w, s->src_h});
  } else {
    // The re-render marks the old square and the new one.
    s->x = nx;
    s->y = ny;
    s->render_stamp = 0;
  }
  s->marked = 1;
}

namespace {

// Time since a step start on the wrapping script clock, as a distance.
int64_t since(uint32_t now, int32_t start) {
  const int64_t d = vm_time_diff(now, (uint32_t)start);
  return d < 0 ? -d : d;
}

// The fields every animation table has.
struct Table {
  int32_t& state;
  int32_t& step_start;
  int32_t& step_ms;
  int32_t& index;
  int32_t count;
};

// The catch-up rule: from the step that ran out to the one that holds now, over at most 100
// entries, so a late frame skips entries rather than slowing the animation. ms(k) is entry
// k's step length (negative: a stop entry), leave(k) runs as entry k is left and enter(k) as
// it starts a step. Returns the time into the current step.
template <class Ms, class Leave, class Enter>
int64_t catch_up(Table t, uint32_t now, Ms ms, Leave leave, Enter enter) {
  int64_t e = since(now, t.step_start);
  if (t.count <= 0) {
    t.state = 0;
    return 0;
  }
  if (e < t.step_ms) return e;
  for (int i = 0; i < 100; i++) {
    e -= t.step_ms;
    if (t.index >= 0) leave(t.index);
    if (++t.index >= t.count) {
      t.index = 0;
      t.state = 2;
    }
    const int32_t w = ms(t.index);
    if (w < 0) {
      t.state = 0;
      e = 0;
      break;
    }
    t.step_ms = w;
    enter(t.index);
    if (e < t.step_ms) break;
  }
  t.step_start = (int32_t)(now - (uint32_t)e);
  return e;
}

// The source rectangle's position for cell n: -2 the creation rectangle, else column n mod k
// and row n / k of a grid of cells of the sprite's size, k cells to a row of the source page.
void cell_pos(const TSprite* s, int32_t n, int32_t* x, int32_t* y) {
  if (n == -2) {
    *x = s->orig_x;
    *y = s->orig_y;
    return;
  }
  int32_t k = s->src_page && s->src_w > 0 ? s->src_page->width / s->src_w : 1;
  if (k < 1) k = 1;
  *x = i32_mul(s->src_w, n % k);
  *y = i32_mul(s->src_h, n / k);
}

// Marks the sprite's cell once per step (through the source page it reaches the destination).
void mark_cell(TSprite* s) {
  if (s->marked) return;
  s->marked = 1;
  page_mark_dirty(s->src_page, TRect{s->src_x, s->src_y, s->src_w, s->src_h});
}

int clamp_level(int64_t v) { return (int)std::clamp<int64_t>(v, 0, 255); }

void cell_step(TSprite* s, uint32_t now) {
  if (s->anim_state == 0) return;
  if (s->anim_count <= 0) {
    s->anim_state = 0;
    return;
  }
  if (since(now, s->anim_step_start) < s->anim_step_ms) return;
  const bool first = s->anim_index < 0 || s->anim_index >= s->anim_count;
  const int32_t before = first ? 0 : s->anim_table[s->anim_index].cell;
  catch_up(Table{s->anim_state, s->anim_step_start, s->anim_step_ms, s->anim_index, s->anim_count},
           now, [s](int k) { return s->anim_table[k].ms; }, [](int) {}, [](int) {});
  s->xfade_last = s->anim_step_start;
  s->xfade_restart = 1;
  const int32_t cell = s->anim_table[s->anim_index].cell;
  cell_pos(s, cell, &s->src_x, &s->src_y);
  if (first || cell != before) {
    s->render_stamp = 0;
    mark_cell(s);
  }
}

// The smoothed cell: the current cell with the next one faded in over the step, recomputed at
// most every 50 ms.
void xfade_step(TSprite* s, uint32_t now) {
  if (s->smooth != 1 || !s->xfade_page) return;
  const bool restart = s->xfade_restart == 1;
  if (!restart && since(now, s->xfade_last) < 50) return;
  s->xfade_last = (int32_t)now;
  if (restart) {
    if (s->anim_count > 0) {
      int32_t next = s->anim_index + 1;
      if (next < 0 || next > s->anim_count - 1) next = 0;
      cell_pos(s, s->anim_table[next].cell, &s->xfade_x, &s->xfade_y);
    } else {
      s->xfade_x = s->src_x;
      s->xfade_y = s->src_y;
    }
    s->render_stamp = 0;
  }
  if (!restart && s->src_x == s->xfade_x && s->src_y == s->xfade_y) return;
  s->xfade_restart = 0;
  const int64_t e = since(now, s->anim_step_start);
  const int level = clamp_level(255 - e * 255 / std::max(s->anim_step_ms, 1));
  TPage* xp = s->xfade_page;
  const TRect cell{s->src_x, s->src_y, s->src_w, s->src_h};
  const TRect next{s->xfade_x, s->xfade_y, s->src_w, s->src_h};
  const TRect to{0, 0, s->src_w, s->src_h};
  TPage* sa = s->src_page ? s->src_page->alfa_page : nullptr;
  if (s->src_page) grp_copy_rect(s->src_page, cell, xp, to);
  if (sa && xp->alfa_page) grp_copy_rect(sa, cell, xp->alfa_page, to);
  if (s->anim_state != 0 && level != 255 && s->src_page) {
    grp_blend_rect(s->src_page, next, xp, to, level);
    if (sa && xp->alfa_page) grp_blend_rect(sa, next, xp->alfa_page, to, level);
  }
  mark_cell(s);
}

void alfa_step(TSprite* s, uint32_t now) {
  if (s->alfa_state == 0) return;
  int64_t t = catch_up(
      Table{s->alfa_state, s->alfa_step_start, s->alfa_step_ms, s->alfa_index, s->alfa_count},
      now, [s](int k) { return s->alfa_table[k].ms; },
      [s](int k) { s->alfa_prev = s->alfa_table[k].level; }, [](int) {});
  if (s->alfa_index < 0 || s->alfa_index >= s->alfa_count) return;
  const TSpriteLevelEntry& e = s->alfa_table[s->alfa_index];
  int32_t level = e.level;
  if (e.ms > 0 && s->alfa_step_ms > 0) {
    t = std::clamp<int64_t>(t, 0, s->alfa_step_ms);
    level = clamp_level(((s->alfa_step_ms - t) * s->alfa_prev + (int64_t)e.level * t) / s->alfa_step_ms);
  }
  if (level == s->level) return;
  s->level = level;
  if (s->marked) return;
  // A transformed sprite takes the level when its work page is drawn: no re-render.
  if (!s->transformable) mark_cell(s);
  else if (s->work_page) page_mark_dirty(s->work_page, TRect{0, 0, s->work_w, s->work_h});
}

void rotation_step(TSprite* s, uint32_t now) {
  if (s->rot_mode == 0) return;
  int64_t t = since(now, s->rot_start);
  double a;
  if (s->rot_ms == 0) {
    a = s->rot_to;
    s->rot_mode = 0;
  } else {
    if (s->rot_mode == 1 && t >= s->rot_ms) {
      t = s->rot_ms;
      s->rot_mode = 0;
    }
    a = s->rot_from + ((double)s->rot_to - s->rot_from) / s->rot_ms * (double)t;
    // A continuous turn grows without end: the angle stays within one turn.
    if (s->rot_mode == 2) a = std::fmod(a, 360.0);
  }
  if ((float)a != s->angle) {
    s->angle = (float)a;
    s->render_stamp = 0;
  }
}

// One scale table (x or y fields), eased by the axis's pair of flags.
void scale_step(TSprite* s, uint32_t now, int32_t& state, int32_t& step_start, int32_t& step_ms,
                int32_t& index, int32_t count, float& scale, float& prev, uint32_t& ease,
                const TSpriteScaleEntry* table, uint32_t slow_start, uint32_t slow_end) {
  if (state == 0) return;
  const int64_t t = catch_up(
      Table{state, step_start, step_ms, index, count}, now,
      [table](int k) { return (int32_t)((uint32_t)table[k].ms & kSpriteMsMask); },
      [&prev, table](int k) { prev = table[k].value; },
      [&ease, table](int k) { ease = (uint32_t)table[k].ms & kSpriteEaseMask; });
  if (index < 0 || index >= count) return;
  const TSpriteScaleEntry& e = table[index];
  const int32_t d = (int32_t)((uint32_t)e.ms & kSpriteMsMask);
  double v = e.value;
  if (d > 0) {
    const int32_t tt = (int32_t)std::clamp<int64_t>(t, 0, step_ms);
    if (ease & (slow_start | slow_end))
      v = prev + eased((double)e.value - prev, tt, step_ms, ease & slow_start, ease & slow_end);
    else if (step_ms > 0)
      v = ((double)(step_ms - tt) * prev + (double)tt * e.value) / step_ms;
  }
  if ((float)v != scale) {
    scale = (float)v;
    s->render_stamp = 0;
  }
}

// Renders a transformed sprite into its work page: a square of 100 n pixels centred on the
// sprite's position that holds the turned and scaled cell, cut to the logical screen.
void render(TSprite* s, uint32_t now) {
  if (s->work_page) page_mark_dirty(s->work_page, TRect{0, 0, s->work_w, s->work_h});
  s->render_stamp = (int32_t)now;
  const int64_t hw = s->src_w / 2, hh = s->src_h / 2;
  const double r = std::sqrt((double)(hw * hw + hh * hh));
  const double a = std::trunc(std::fabs((double)s->xscale) * r) + 1;
  const double b = std::trunc(std::fabs((double)s->yscale) * r) + 1;
  const double nd = std::trunc((std::max(a, b) + 50) / 50);
  // A square past the largest page side draws nothing.
  if (!(nd * 100 <= kPageMaxSide)) {
    s->work_w = s->work_h = 0;
    return;
  }
  const int32_t n = (int32_t)nd, side = 100 * n;
  int64_t wx = (int64_t)s->x - 50 * n, wy = (int64_t)s->y - 50 * n;
  int64_t ox = 0, oy = 0;
  if (wx < 0) ox = wx, wx = 0;
  if (wy < 0) oy = wy, wy = 0;
  const int64_t ww = std::min<int64_t>(side, (int64_t)cfg_client_width() - wx);
  const int64_t wh = std::min<int64_t>(side, (int64_t)cfg_client_height() - wy);
  if (ww <= 0 || wh <= 0 || ox < -side || oy < -side) {
    s->work_w = s->work_h = 0;
    return;
  }
  s->work_x = (int32_t)wx, s->work_y = (int32_t)wy;
  s->work_w = (int32_t)ww, s->work_h = (int32_t)wh;
  TPage* src = s->src_page;
  // The picture comes from the cross-fade page (32-bit) when smoothed, else from the source;
  // the work page takes the depth of what is drawn into it.
  TPage* from = s->smooth && s->xfade_page ? s->xfade_page : src;
  const bool eight = from && from->depth == 8;
  TPage* w = s->work_page;
  if (w && w->width == s->work_w && w->height == s->work_h && (w->depth == 8) == eight) {
    // A reused page starts as clear as a new one: no picture of an earlier angle stays.
    std::memset(w->bits, 0, (size_t)w->stride * w->height);
    if (w->alfa_page) std::memset(w->alfa_page->bits, 255, (size_t)w->alfa_page->stride * w->alfa_page->height);
  } else {
    free_owned_page(s->work_page);
    w = eight ? page_new8(s->work_w, s->work_h, 0) : page_new32(s->work_w, s->work_h, 0);
    if (!w) return;
    if (eight) std::memcpy(w->palette, from->palette, 1024);
    if (src && src->alfa_page) {
      if (TPage* wa = page_new8_noclear(s->work_w, s->work_h, 0)) {
        std::memset(wa->bits, 255, (size_t)wa->stride * wa->height);
        w->alfa_page = wa;
        w->owns_alfa = 1;
      }
    }
    s->work_page = w;
  }
  if (src) w->draw_mode = src->draw_mode;
  const TRect to{(int32_t)ox, (int32_t)oy, side, side};
  if (s->smooth && s->xfade_page)
    grp_modify_copy_rect(s->xfade_page, TRect{0, 0, s->src_w, s->src_h}, w, to, s->angle, s->xscale, s->yscale);
  else if (src)
    grp_modify_copy_rect(src, TRect{s->src_x, s->src_y, s->src_w, s->src_h}, w, to, s->angle, s->xscale, s->yscale);
  page_mark_dirty(w, to);
}

}  // namespace

void sprite_xmodify_step(TSprite* s) {
  scale_step(s, vm_time, s->xmod_state, s->xmod_step_start, s->xmod_step_ms, s->xmod_index,
             s->xmod_count, s->xscale, s->xmod_prev, s->xmod_ease, s->xmod_table, 0x40000000u,
             0x20000000u);
}

void sprite_ymodify_step(TSprite* s) {
  scale_step(s, vm_time, s->ymod_state, s->ymod_step_start, s->ymod_step_ms, s->ymod_index,
             s->ymod_count, s->yscale, s->ymod_prev, s->ymod_ease, s->ymod_table, 0x10000000u,
             0x08000000u);
}

void sprite_step(TSprite* s) {
  const uint32_t now = vm_time;
  s->marked = 0;
  sprite_move_step(s);
  cell_step(s, now);
  xfade_step(s, now);
  alfa_step(s, now);
  if (!s->transformable) return;
  rotation_step(s, now);
  sprite_xmodify_step(s);
  sprite_ymodify_step(s);
  if (s->render_stamp == 0 && s->level != 255 && s->hide_count == 0) render(s, now);
}

// ---- built-ins

namespace {

// Clips an ordered source rectangle to its page and the placement (x, y) by the same amount.
bool clip_source(const TPage* p, TRect* sr, int64_t* x, int64_t* y) {
  int64_t x0 = sr->x, y0 = sr->y, x1 = x0 + sr->w, y1 = y0 + sr->h;
  if (x0 < 0) *x -= x0, x0 = 0;
  if (y0 < 0) *y -= y0, y0 = 0;
  x1 = std::min<int64_t>(x1, p->width);
  y1 = std::min<int64_t>(y1, p->height);
  if (x0 >= x1 || y0 >= y1) return false;
  *sr = TRect{(int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0), (int32_t)(y1 - y0)};
  return true;
}


// The destination of a creation: argument 6 when given, else the screen page. Null after the
// message when it is not a page.
bool creation_dest(int argc, TPage** out) {
  if (argc >= 6) {
    *out = page_from_handle(arg_int(argc, 6));
    if (!*out) {
      vm_builtin_error("sprite_create", "転送先ページが存在しません");
      return false;
    }
    return true;
  }
  *out = view_get_screen_page();
  if (!*out) {
    vm_builtin_error("sprite_create", "転送先ページが存在しません");
    return false;
  }
  return true;
}

int32_t create_plain(int argc) {
  TPage* page = page_from_handle(arg_int(argc, 1));
  if (!page) {
    vm_builtin_error("sprite_create", "%s", cp932_text(kPageMissingText));
    return 0;
  }
  if (argc != 1 && argc != 5 && argc != 6)
    vm_builtin_error("sprite_create",
                     "パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい");
  TRect r{0, 0, page->width, page->height};
  if (argc >= 5) r = TRect{arg_int(argc, 2), arg_int(argc, 3), arg_int(argc, 4), arg_int(argc, 5)};
  TPage* dest = nullptr;
  if (!creation_dest(argc, &dest)) return 0;
  if (r.w <= 0 || r.h <= 0) {
    vm_builtin_error("sprite_create", "%s", cp932_text(kSizeMsg));
    if (r.w <= 0) r.w = 1;
    if (r.h <= 0) r.h = 1;
  }
  TSprite* s = sprite_alloc(page, r.x, r.y, r.w, r.h, dest);
  return s ? s->handle : 0;
}

// The picture of a file name, resolved; in distribution a missing picture is a cleared 1 x 1
// stand-in, in development it is reported until it is found (or the program ends).
TPage* load_file_page(const char* name) {
  char file[260];
  for (;;) {
    std::memcpy(file, name, std::strlen(name) + 1);
    if (image_resolve(file, file) == 0) break;
    if (run_mode_get() == 1) {
      const size_t n = std::strlen(name);
      return n && name[n - 1] == '_' && (n < 2 || cp932_cut(name, n, n - 1) == n - 1)
                 ? page_new8(1, 1, 0)
                 : page_new32(1, 1, 0);
    }
    vm_builtin_error("sprite_create_file", kFileMissingText, name);
  }
  return image_load(file);
}

int32_t create_file(int argc) {
  const char* name = arg_str(argc, 1);
  if (std::strlen(name) > 259) {
    // The name buffer holds 259 bytes: a longer name names no file.
    vm_builtin_error("sprite_create_file", kFileMissingText, name);
    return 0;
  }
  TPage* page = load_file_page(name);
  if (!page) return 0;
  if (argc != 1 && argc != 5 && argc != 6)
    vm_builtin_error("sprite_create_file",
                     "パラメータは１個か５個か６個(_file, _x, _y, _xl, _yl, _topage)のどれかにして下さい");
  TRect r{0, 0, page->width, page->height};
  if (argc >= 5) r = TRect{arg_int(argc, 2), arg_int(argc, 3), arg_int(argc, 4), arg_int(argc, 5)};
  TPage* dest = nullptr;
  if (!creation_dest(argc, &dest)) {
    page_free(page, 1);
    return 0;
  }
  // Alfa companion: the bare name with "_".
  char bare[260], comp[264];
  pic_bare_name(name, bare);
  std::snprintf(comp, sizeof comp, "%s_", bare);
  if (std::strlen(comp) <= 259 && image_resolve(comp, comp) == 0) {
    TPage* a = image_load(comp);
    if (a) {
      bool ok = true;
      if (a->depth != 8) {
        vm_builtin_error("sprite_create_file", "ファイル[%s]は8ビットでは有りません", comp);
        ok = false;
      } else if (a->width != page->width || a->height != page->height) {
        vm_builtin_error("sprite_create_file", "ページの大きさをそろえる必要が有ります。");
        ok = false;
      }
      if (!ok) {
        page_free(a, 1);
        page_free(page, 1);
        return 0;
      }
      if (page->alfa_page && page->owns_alfa) page_free(page->alfa_page, 1);
      page->alfa_page = a;
      page->owns_alfa = 1;
    }
  }
  TSprite* s = sprite_alloc(page, r.x, r.y, r.w, r.h, dest);
  if (!s) {
    if (page->alfa_page && page->owns_alfa) page_free(page->alfa_page, 1);
    page_free(page, 1);
    return 0;
  }
  s->auto_release = 1;
  return s->handle;
}

int bi_sprite_create(int argc) { return push(create_plain(argc)); }

int bi_sprite_create_ext(int argc) {
  const int32_t h = create_plain(argc);
  if (TSprite* s = sprite_from_handle(h)) s->transformable = 1;
  return push(h);
}

int bi_sprite_create_file(int argc) { return push(create_file(argc)); }

int bi_sprite_create_file_ext(int argc) {
  const int32_t h = create_file(argc);
  if (TSprite* s = sprite_from_handle(h)) {
    s->transformable = 1;
    TPage* p = s->src_page;
    if (p && !p->alfa_page) {
      if (TPage* a = page_new8(p->width, p->height, 0)) {
        p->alfa_page = a;
        p->owns_alfa = 1;
      }
    }
  }
  return push(h);
}

int bi_sprite_release(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_release");
  if (!s) return push(0);
  sprite_mark_area(s);
  if (s->auto_release && s->src_page) {
    TPage* p = s->src_page;
    if (p->alfa_page) page_free(p->alfa_page, 0);
    page_free(p, 0);
  }
  sprite_free(s);
  return push(0);
}

int bi_sprite_page_auto_release(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_page_auto_release");
  if (s) s->auto_release = 1;
  return push(0);
}

int bi_sprite_paste(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_paste");
  if (!s) return push(0);
  TPage* page = page_from_handle(arg_int(argc, 2));
  if (!page) {
    vm_builtin_error("sprite_paste", "%s", cp932_text(kOutputPageMissingText));
    return push(0);
  }
  sprite_move_step(s);
  if (s->transformable && s->render_stamp == 0) sprite_step(s);
  int64_t x, y;
  if (argc >= 4) {
    x = arg_int(argc, 3);
    y = arg_int(argc, 4);
    if (s->transformable) x -= s->work_w / 2, y -= s->work_h / 2;
  } else if (s->transformable) {
    x = s->work_x, y = s->work_y;
  } else {
    x = s->x, y = s->y;
  }
  if (s->hide_count != 0 || s->level == 255 || (s->transformable && !s->work_page)) return push(0);
  TPage* sp = s->transformable ? s->work_page : s->src_page;
  if (!sp) return push(0);
  TRect sr = s->transformable ? TRect{0, 0, s->work_w, s->work_h}
                              : TRect{s->src_x, s->src_y, s->src_w, s->src_h};
  if (!clip_source(sp, &sr, &x, &y)) return push(0);
  // The placement clipped to the page, the source start moved along; in 64 bits, so that a
  // place near the end of the integer range cannot wrap before the empty test drops it.
  int64_t x0 = x, y0 = y, x1 = x + sr.w, y1 = y + sr.h, sx = sr.x, sy = sr.y;
  if (x0 < 0) sx -= x0, x0 = 0;
  if (y0 < 0) sy -= y0, y0 = 0;
  x1 = std::min<int64_t>(x1, page->width);
  y1 = std::min<int64_t>(y1, page->height);
  if (x0 >= x1 || y0 >= y1) return push(0);
  const TRect dr{(int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0), (int32_t)(y1 - y0)};
  sr = TRect{(int32_t)sx, (int32_t)sy, dr.w, dr.h};
  sprite_blit(sp, sr, page, dr, s->level);
  page_mark_dirty(page, dr);
  return push(0);
}

int bi_sprite_clip(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_clip:");
  if (!s) return push(0);
  // The old extent is marked too: a smaller rectangle must not leave the rest of the old
  // picture on the destination.
  sprite_mark_area(s);
  s->src_x = arg_int(argc, 2);
  s->src_y = arg_int(argc, 3);
  s->src_w = arg_int(argc, 4);
  s->src_h = arg_int(argc, 5);
  if (s->src_w <= 0 || s->src_h <= 0) vm_builtin_error("sprite_create", "%s", cp932_text(kSizeMsg));
  sprite_mark_area(s);
  return push(0);
}

int bi_sprite_move(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_move");
  if (!s) return push(0);
  int32_t sx = s->x, sy = s->y;
  if (s->move_state != 0 && s->move_ms == 0) {
    sx = i32_add(s->move_from_x, s->move_dx);
    sy = i32_add(s->move_from_y, s->move_dy);
  }
  sprite_mark_area(s);
  s->move_dx = i32_sub(arg_int(argc, 2), sx);
  s->move_dy = i32_sub(arg_int(argc, 3), sy);
  if (argc >= 4) {
    const uint32_t w = (uint32_t)arg_int(argc, 4);
    s->move_ms = (int32_t)(w & kSpriteMsMask);
    s->move_ease = w & kSpriteEaseMask;
  } else {
    s->move_ms = 0;
    s->move_ease = 0;
  }
  s->move_state = 1;
  s->move_start = (int32_t)vm_time;
  s->move_from_x = sx;
  s->move_from_y = sy;
  return push(0);
}

// The three waits: done at once for a missing sprite, on the main thread while frozen, while
// skipping to the next choice (no frame is composed then, so nothing would ever arrive), or
// when the watched state is no longer 1; else wait until the next millisecond.
int sprite_wait(int argc, const char* who, int32_t TSprite::*state) {
  TSprite* s = arg_sprite(argc, 1, who);
  if (!s) return push(0);
  if ((current_thread->id == 0 && screen_freeze_get() != 0) || s->*state != 1 ||
      skip_to_choice_active()) {
    current_frame->wake_time = 0;
    return push(0);
  }
  current_frame->wake_time = vm_wake_time(vm_time + 1);
  return 1;
}

int bi_sprite_move_wait(int argc) {
  return sprite_wait(argc, "sprite_move_wait", &TSprite::move_state);
}
int bi_sprite_animate_wait(int argc) {
  return sprite_wait(argc, "sprite_animate_wait", &TSprite::anim_state);
}
int bi_sprite_alfa_wait(int argc) {
  return sprite_wait(argc, "sprite_alfa_wait", &TSprite::alfa_state);
}

int bi_sprite_get_pos_x(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_get_pos_x");
  if (!s) return push(0);
  return push(s->move_ms != 0 ? s->x : i32_add(s->move_from_x, s->move_dx));
}

int bi_sprite_get_pos_y(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_get_pos_y");
  if (!s) return push(0);
  return push(s->move_ms != 0 ? s->y : i32_add(s->move_from_y, s->move_dy));
}

int bi_sprite_is_move(int argc) {
  TSprite* s = arg_sprite(argc, 1, "is_sprite_move");
  if (!s) return push(0);
  return push(s->move_state == 1 ? s->move_ms : 0);
}

int bi_sprite_push(int argc) {
  if (argc == 0) {
    for (TSprite* s = head; s; s = s->down) s->hide_count = i32_sub(s->hide_count, 1);
  } else if (argc == 1) {
    TSprite* s = arg_sprite(argc, 1, "sprite_push:");
    if (s) s->hide_count = i32_sub(s->hide_count, 1);
  }
  return push(0);
}

void pop_one(TSprite* s) {
  if (s->hide_count < 0) s->hide_count++;
  if (s->hide_count == 0)
    page_mark_dirty(s->src_page, TRect{s->src_x, s->src_y, s->src_w, s->src_h});
}

int bi_sprite_pop(int argc) {
  if (argc == 0) {
    for (TSprite* s = head; s; s = s->down) pop_one(s);
  } else if (argc == 1) {
    TSprite* s = arg_sprite(argc, 1, "sprite_pop:");
    if (s) pop_one(s);
  }
  return push(0);
}

enum class Prio { high, low, high_single, low_single };

int priority(int argc, const char* name, Prio how) {
  TSprite* s = sprite_from_handle(arg_int(argc, 1));
  if (!s) {
    vm_builtin_error(name, "第１パラメータの%s", cp932_text(kNoSprite));
    return push(0);
  }
  TSprite* ref = nullptr;
  if (argc >= 2) {
    ref = sprite_from_handle(arg_int(argc, 2));
    if (!ref) {
      vm_builtin_error(name, "第２パラメータの%s", cp932_text(kNoSprite));
      return push(0);
    }
  }
  if (ref == s) {
    // Placed relative to itself: the sprite keeps its place.
    sprite_mark_area(s);
    return push(0);
  }
  if (!ref) {
    if (how == Prio::high || how == Prio::high_single) sprite_link_above(s, nullptr);
    else sprite_link_below(s, nullptr);
  } else {
    unlink(s);
    s->group = ref->group;
    TSprite* at = ref;
    if (how == Prio::high) {
      while (at->up && at->up->group == ref->group) at = at->up;
      insert_above(s, at);
    } else if (how == Prio::low) {
      while (at->down && at->down->group == ref->group) at = at->down;
      insert_below(s, at);
    } else if (how == Prio::high_single) {
      insert_above(s, ref);
    } else {
      insert_below(s, ref);
    }
  }
  sprite_mark_area(s);
  return push(0);
}

int bi_sprite_priority_high(int argc) { return priority(argc, "sprite_priority_high", Prio::high); }
int bi_sprite_priority_low(int argc) { return priority(argc, "sprite_priority_low", Prio::low); }
int bi_sprite_priority_high_single(int argc) {
  return priority(argc, "sprite_priority_high_single", Prio::high_single);
}
int bi_sprite_priority_low_single(int argc) {
  return priority(argc, "sprite_priority_low_single", Prio::low_single);
}

int bi_sprite_is_exist(int argc) { return push(sprite_from_handle(arg_int(argc, 1)) ? 1 : 0); }

int bi_sprite_get_page(int argc) {
  TSprite* s = arg_sprite(argc, 1, "ps_sprite_get_page:");
  return push(s && s->src_page ? s->src_page->handle : 0);
}

int bi_sprite_len_x(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_len_x");
  return push(s ? s->src_w : 0);
}

int bi_sprite_len_y(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_len_x");
  return push(s ? s->src_h : 0);
}

// ---- animation built-ins

// The values after the sprite, read as (value, ms) pairs and an odd trailing value that
// becomes a stop entry. A list of more than max_pairs pairs or max_entries entries is refused
// whole with the built-in's message; nothing is read beyond the arguments.
struct Pairs {
  int pairs;
  bool trailing;
  int entries() const { return pairs + (trailing ? 1 : 0); }
};
Pairs pairs_of(int argc) {
  const int values = argc > 1 ? argc - 1 : 0;
  return Pairs{values / 2, values % 2 == 1};
}
bool pairs_fit(const Pairs& p, int max_pairs, int max_entries, const char* name) {
  if (p.pairs <= max_pairs && p.entries() <= max_entries) return true;
  vm_builtin_error(name, "アニメデータが多すぎです！");
  return false;
}
// Value and ms of entry k of the list (ms -1 for the trailing value).
int32_t pair_ms(int argc, const Pairs& p, int k) { return k < p.pairs ? arg_int(argc, 3 + 2 * k) : -1; }
int64_t pair_ms_sum(int argc, const Pairs& p) {
  int64_t sum = 0;
  for (int k = 0; k < p.pairs; k++) sum += arg_int(argc, 3 + 2 * k);
  return sum;
}
// The step start aligned to the script clock: a multiple of the table's length.
int32_t aligned_start(int64_t sum) {
  const int64_t len = sum == 0 ? 1 : (sum < 0 ? -sum : sum);
  const int64_t now = (int32_t)vm_time;
  return (int32_t)(len * (now / len));
}

void cells_start(TSprite* s) {
  s->anim_state = 1;
  s->anim_step_ms = 0;
  s->anim_index = -1;
  s->anim_step_start = (int32_t)vm_time;
  if (s->anim_count == 1)
    page_mark_dirty(s->src_page, TRect{s->src_x, s->src_y, s->src_w, s->src_h});
}

// Writes the list's entries into the cell table from entry `at` on.
void cells_write(TSprite* s, int argc, const Pairs& p, int at) {
  for (int k = 0; k < p.entries(); k++)
    s->anim_table[at + k] = TSpriteCellEntry{arg_int(argc, 2 + 2 * k), pair_ms(argc, p, k)};
  s->anim_count = at + p.entries();
}

int cells_define(int argc, const char* name, bool abs) {
  TSprite* s = arg_sprite(argc, 1, "sprite_animate_define");
  if (!s) return push(0);
  const Pairs p = pairs_of(argc);
  if (p.entries() == 0) {
    s->anim_state = 0;
    s->anim_count = 0;
    s->anim_index = 0;
    return push(0);
  }
  if (!pairs_fit(p, abs ? 64 : 63, 64, name)) return push(0);
  cells_write(s, argc, p, 0);
  cells_start(s);
  if (abs) s->anim_step_start = aligned_start(pair_ms_sum(argc, p));
  return push(0);
}

int bi_sprite_animate_define(int argc) { return cells_define(argc, "sprite_animate_define", false); }
int bi_sprite_animate_define_abs(int argc) {
  return cells_define(argc, "sprite_animate_define_abs", true);
}

int bi_sprite_animate_add(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_animate_add");
  if (!s) return push(0);
  const Pairs p = pairs_of(argc);
  if (p.entries() == 0) return push(0);
  const int had = std::clamp(s->anim_count, 0, 64);
  if (!pairs_fit(p, 63 - had, 64 - had, "sprite_animate_add")) return push(0);
  cells_write(s, argc, p, had);
  if (had == 0) cells_start(s);
  return push(0);
}

// The alfa table from the list, faded from the current level; a list of no values stops it.
int levels_define(int argc, const char* name, bool abs) {
  TSprite* s = arg_sprite(argc, 1, "sprite_alfa_define");
  if (!s) return push(0);
  const Pairs p = pairs_of(argc);
  if (p.entries() == 0) {
    s->alfa_state = 0;
    s->alfa_count = 0;
    return push(0);
  }
  if (!pairs_fit(p, 32, 32, name)) return push(0);
  for (int k = 0; k < p.entries(); k++)
    s->alfa_table[k] = TSpriteLevelEntry{arg_int(argc, 2 + 2 * k), pair_ms(argc, p, k)};
  s->alfa_count = p.entries();
  s->alfa_prev = s->level;
  s->alfa_state = 1;
  s->alfa_step_ms = 0;
  s->alfa_index = -1;
  s->alfa_step_start = abs ? aligned_start(pair_ms_sum(argc, p)) : (int32_t)vm_time;
  return push(0);
}

int bi_sprite_alfa_define(int argc) { return levels_define(argc, "sprite_alfa_define", false); }
int bi_sprite_alfa_define_abs(int argc) {
  return levels_define(argc, "sprite_alfa_define_abs", true);
}

int bi_sprite_alfa_set(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_alfa_set");
  if (!s) return push(0);
  const int32_t level = arg_int(argc, 2), ms = arg_int(argc, 3);
  s->alfa_table[0] = TSpriteLevelEntry{level, ms};
  s->alfa_table[1] = TSpriteLevelEntry{level, -1};
  s->alfa_count = 2;
  if (ms != 0) {
    s->alfa_prev = s->level;
    s->alfa_state = 1;
    s->alfa_step_ms = 0;
    s->alfa_index = -1;
    s->alfa_step_start = (int32_t)vm_time;
  } else {
    s->alfa_state = 0;
    s->level = level;
    sprite_mark_area(s);
  }
  return push(0);
}

int bi_sprite_tl_set(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_tl_set");
  if (!s) return push(0);
  // A stop entry that only a running alfa animation takes up at its next step.
  s->alfa_table[0] = TSpriteLevelEntry{arg_int(argc, 2), -1};
  s->alfa_count = 1;
  s->alfa_step_ms = 0;
  s->alfa_index = -1;
  return push(0);
}

int bi_sprite_set_smooth_animation(int argc) {
  TSprite* s = arg_sprite(argc, 1, "ps_sprite_set_smooth_animation:");
  if (!s || s->smooth) return push(0);
  TPage* xp = page_new32_noclear(s->src_w, s->src_h, 0);
  if (!xp) return push(0);
  if (s->src_page && s->src_page->alfa_page) {
    if (TPage* a = page_new8_noclear(s->src_w, s->src_h, 0)) {
      std::memset(a->bits, 255, (size_t)a->stride * a->height);
      xp->alfa_page = a;
      xp->owns_alfa = 1;
    }
  }
  s->smooth = 1;
  s->xfade_restart = 1;
  s->xfade_page = xp;
  return push(0);
}

int bi_sprite_rotate(int argc) {
  TSprite* s = arg_sprite(argc, 1, "sprite_rotate");
  if (!s) return push(0);
  const float to = (float)arg_float(argc, 2);
  const int32_t ms = arg_int(argc, 3);
  s->transformable = 1;
  s->rot_from = s->angle;
  s->rot_to = to;
  s->rot_start = (int32_t)vm_time;
  s->rot_ms = ms;
  s->rot_mode = argc >= 4 && arg_int(argc, 4) != 0 ? 2 : 1;
  if (ms == 0) {
    s->rot_mode = 0;
    if (s->angle != to) s->render_stamp = 0;
    s->angle = s->rot_from = to;
  }
  return push(0);
}

// The fields of one scale table.
struct ScaleFields {
  int32_t TSprite::*state;
  float TSprite::*scale;
  int32_t TSprite::*step_start;
  int32_t TSprite::*step_ms;
  int32_t TSprite::*index;
  int32_t TSprite::*count;
  float TSprite::*prev;
  uint32_t TSprite::*ease;
  TSpriteScaleEntry (TSprite::*table)[32];
};
constexpr ScaleFields kXScale{&TSprite::xmod_state,    &TSprite::xscale,     &TSprite::xmod_step_start,
                              &TSprite::xmod_step_ms,  &TSprite::xmod_index, &TSprite::xmod_count,
                              &TSprite::xmod_prev,     &TSprite::xmod_ease,  &TSprite::xmod_table};
constexpr ScaleFields kYScale{&TSprite::ymod_state,    &TSprite::yscale,     &TSprite::ymod_step_start,
                              &TSprite::ymod_step_ms,  &TSprite::ymod_index, &TSprite::ymod_count,
                              &TSprite::ymod_prev,     &TSprite::ymod_ease,  &TSprite::ymod_table};

void scale_start(TSprite* s, const ScaleFields& f) {
  s->*f.state = 1;
  s->*f.prev = s->*f.scale;
  s->*f.step_ms = 0;
  s->*f.ease = 0;
  s->*f.index = -1;
  s->*f.step_start = (int32_t)vm_time;
}

int scale_set(int argc, const ScaleFields& f, const char* who) {
  TSprite* s = arg_sprite(argc, 1, who);
  if (!s) return push(0);
  const float v = (float)arg_float(argc, 2);
  const int32_t ms = arg_int(argc, 3);
  (s->*f.table)[0] = TSpriteScaleEntry{v, ms};
  (s->*f.table)[1] = TSpriteScaleEntry{v, -1};
  s->*f.count = 2;
  s->transformable = 1;
  if (ms != 0) {
    scale_start(s, f);
  } else {
    s->*f.state = 0;
    if (s->*f.scale != v) s->render_stamp = 0;
    s->*f.scale = v;
  }
  return push(0);
}

int scale_define(int argc, const ScaleFields& f, const char* name) {
  TSprite* s = arg_sprite(argc, 1, name);
  if (!s) return push(0);
  const Pairs p = pairs_of(argc);
  s->transformable = 1;
  if (p.entries() == 0) {
    s->*f.state = 0;
    s->*f.count = 0;
    return push(0);
  }
  if (!pairs_fit(p, 32, 32, name)) return push(0);
  for (int k = 0; k < p.entries(); k++)
    (s->*f.table)[k] = TSpriteScaleEntry{(float)arg_float(argc, 2 + 2 * k), pair_ms(argc, p, k)};
  s->*f.count = p.entries();
  scale_start(s, f);
  return push(0);
}

int bi_sprite_xmodify_set(int argc) {
  return scale_set(argc, kXScale, "sprite_xmodify_set");
}
int bi_sprite_ymodify_set(int argc) {
  return scale_set(argc, kYScale, "sprite_ymodify_set");
}
int bi_sprite_xmodify_define(int argc) {
  return scale_define(argc, kXScale, "sprite_xmodify_define");
}
int bi_sprite_ymodify_define(int argc) {
  return scale_define(argc, kYScale, "sprite_ymodify_define");
}

int scale_get(int argc, float TSprite::*scale, const char* who) {
  TSprite* s = arg_sprite(argc, 1, who);
  stack_push_float(s ? s->*scale : 1.0f);
  return 0;
}
int bi_sprite_xmodify_get(int argc) {
  return scale_get(argc, &TSprite::xscale, "ps_sprite_xmodify_get%:");
}
int bi_sprite_ymodify_get(int argc) {
  return scale_get(argc, &TSprite::yscale, "ps_sprite_ymodify_get%:");
}

}  // namespace

std::span<const BuiltinBinding> sprite_builtins() {
  static const BuiltinBinding table[] = {
      {"sprite_create", bi_sprite_create},
      {"sprite_create_ext", bi_sprite_create_ext},
      {"sprite_create_file", bi_sprite_create_file},
      {"sprite_create_file_ext", bi_sprite_create_file_ext},
      {"sprite_release", bi_sprite_release},
      {"sprite_page_auto_release", bi_sprite_page_auto_release},
      {"sprite_paste", bi_sprite_paste},
      {"sprite_clip", bi_sprite_clip},
      {"sprite_move", bi_sprite_move},
      {"sprite_move_wait", bi_sprite_move_wait},
      {"sprite_get_pos_x", bi_sprite_get_pos_x},
      {"sprite_get_pos_y", bi_sprite_get_pos_y},
      {"sprite_is_move", bi_sprite_is_move},
      {"sprite_push", bi_sprite_push},
      {"sprite_pop", bi_sprite_pop},
      {"sprite_alfa_wait", bi_sprite_alfa_wait},
      {"sprite_animate_wait", bi_sprite_animate_wait},
      {"sprite_priority_low", bi_sprite_priority_low},
      {"sprite_priority_high", bi_sprite_priority_high},
      {"sprite_priority_low_single", bi_sprite_priority_low_single},
      {"sprite_priority_high_single", bi_sprite_priority_high_single},
      {"sprite_is_exist", bi_sprite_is_exist},
      {"sprite_get_page", bi_sprite_get_page},
      {"sprite_len_x", bi_sprite_len_x},
      {"sprite_len_y", bi_sprite_len_y},
      {"sprite_alfa_set", bi_sprite_alfa_set},
      {"sprite_tl_set", bi_sprite_tl_set},
      {"sprite_alfa_define", bi_sprite_alfa_define},
      {"sprite_alfa_define_abs", bi_sprite_alfa_define_abs},
      {"sprite_animate_define", bi_sprite_animate_define},
      {"sprite_animate_add", bi_sprite_animate_add},
      {"sprite_animate_define_abs", bi_sprite_animate_define_abs},
      {"sprite_set_smooth_animation", bi_sprite_set_smooth_animation},
      {"sprite_rotate", bi_sprite_rotate},
      {"sprite_xmodify_define", bi_sprite_xmodify_define},
      {"sprite_xmodify_set", bi_sprite_xmodify_set},
      {"sprite_ymodify_define", bi_sprite_ymodify_define},
      {"sprite_ymodify_set", bi_sprite_ymodify_set},
      {"sprite_xmodify_get%", bi_sprite_xmodify_get},
      {"sprite_ymodify_get%", bi_sprite_ymodify_get},
  };
  return table;
}
