// Sprites: a rectangle of one page (the source) shown at a position on another page (the
// destination, the screen page unless a script names one), stacked by priority, moved, hidden,
// faded and optionally rotated and scaled through a rendered work page. Scripts hold a sprite
// as an integer handle from the counter that pages use; a value is a sprite only while it is in
// the sprite list.
#pragma once
#include <cstdint>
#include <span>
#include <span>

#include "graphics/page.h"
#include "script/dispatch.h"

// A sprite that has never been placed sits here, beyond every page.
constexpr int32_t kSpriteUnplaced = 100000;
// Duration and easing parts of a move or scale duration word.
constexpr uint32_t kSpriteMsMask = 0x84FFFFFFu;
constexpr uint32_t kSpriteEaseMask = 0x78000000u;

struct TSpriteCellEntry {
  int32_t cell;  // -2: the rectangle given at creation
  int32_t ms;    // negative: the animation stops on this cell
};
struct TSpriteLevelEntry {
  int32_t level;
  int32_t ms;
};
struct TSpriteScaleEntry {
  float value;
  int32_t ms;  // duration word with easing flags
};

struct TSprite {
  TPage* src_page;
  int32_t src_x, src_y, src_w, src_h;
  TPage* dest_page;
  int32_t x, y;              // top-left, or for a transformable sprite the centre
  int32_t auto_release;      // 1: release frees the source page and its alfa page
  int32_t orig_x, orig_y;
  int32_t level;             // 0 shown .. 255 not drawn
  int32_t group;             // handle of the sprite that founded the priority group
  int32_t hide_count;        // 0 drawn; push -1, pop +1 up to 0
  int32_t marked;            // the current step has marked the sprite
  int32_t move_state;        // 0 none, 1 moving (or a jump waiting), 2 arrived
  uint32_t move_ease;
  int32_t move_start;
  int32_t move_ms;
  int32_t move_from_x, move_from_y;
  int32_t move_dx, move_dy;
  int32_t anim_state;
  int32_t anim_step_start, anim_step_ms;
  int32_t anim_index, anim_count;
  TSpriteCellEntry anim_table[64];
  int32_t alfa_state;
  int32_t alfa_step_start, alfa_step_ms;
  int32_t alfa_index, alfa_count;
  int32_t alfa_prev;
  TSpriteLevelEntry alfa_table[32];
  int32_t smooth;
  int32_t xfade_last;
  int32_t xfade_restart;
  int32_t xfade_x, xfade_y;
  TPage* xfade_page;
  int32_t transformable;
  TPage* work_page;
  int32_t render_stamp;
  int32_t work_w, work_h, work_x, work_y;
  int32_t rot_mode;
  float angle;
  float rot_from, rot_to;
  int32_t rot_start, rot_ms;
  int32_t xmod_state;
  float xscale;
  int32_t xmod_step_start, xmod_step_ms, xmod_index, xmod_count;
  float xmod_prev;
  uint32_t xmod_ease;
  TSpriteScaleEntry xmod_table[32];
  int32_t ymod_state;
  float yscale;
  int32_t ymod_step_start, ymod_step_ms, ymod_index;
  float ymod_prev;
  int32_t ymod_count;
  uint32_t ymod_ease;
  TSpriteScaleEntry ymod_table[32];
  int32_t keep;
  TSprite* up;    // toward the head (topmost)
  TSprite* down;  // toward the tail
  int32_t handle;
  int32_t on_path;      // set while page_mark_dirty follows this sprite
  int32_t lost_screen;  // its destination was the screen page, freed before a new one came
};

// New sprite linked at the head (drawn over all others), unplaced, its own group; the
// destination's cell map is referenced (made when missing). Null when no handle or memory.
TSprite* sprite_alloc(TPage* src, int32_t src_x, int32_t src_y, int32_t src_w, int32_t src_h,
                      TPage* dest);
// Nothing for a kept sprite; else unlinks it, drops its map reference, frees its work and
// cross-fade pages and the record. The source page is not touched.
void sprite_free(TSprite* s);
int sprite_count();
// 0 when the value is a sprite's handle, 1 otherwise.
int sprite_check(int32_t value);
TSprite* sprite_from_handle(int32_t handle);
// 1 when some sprite reads from or draws into the page: as source, the source's alfa page,
// destination, work or cross-fade page (or their alfa pages). page_release refuses such a page.
int page_used_by_sprite(const TPage* page);
TSprite* sprite_list_head();
TSprite* sprite_list_tail();

// page_mark_dirty of what the sprite shows: the source rectangle for a plain sprite, the work
// page for a transformable one (nothing before it has one).
void sprite_mark_area(TSprite* s);

// The frame step: advances the sprite to the script clock of the pass. The move part alone is
// sprite_move_step (also used by sprite_paste).
void sprite_step(TSprite* s);
void sprite_move_step(TSprite* s);
// The x- and y-scale parts of the step.
void sprite_xmodify_step(TSprite* s);
void sprite_ymodify_step(TSprite* s);

// Moves s within the list: to the head or tail, or directly above or below ref.
void sprite_link_above(TSprite* s, TSprite* ref);  // ref null: head
void sprite_link_below(TSprite* s, TSprite* ref);  // ref null: tail

// A page is about to be freed: every sprite drops its references to it (the cell maps' page
// listener calls this first). Sprites that drew on the screen page wait for the next one
// (sprite_retarget_screen) with their map reference kept.
void sprite_page_freed(TPage* page, bool screen);

// Frees every sprite, kept or not (exit, tests).
void sprite_free_all();

// Start-up and the restart loop: keep = 1 on every sprite and cell map once the start object's
// init has run (defined with the frame composition), and, each time the interpreter returns,
// the screen map that is not kept loses the reference the script reset gave it.
void sprite_keep_all();
void frame_screen_map_release();

// The sprite and sprite animation built-ins.
std::span<const BuiltinBinding> sprite_builtins();
