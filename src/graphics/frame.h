// Frame composition: the frame limiter, one frame of sprite steps and cell redraws, the kernel
// choice for drawing one sprite rectangle, and the sprite side of a new screen page and of the
// script reset.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// 1 when a frame is due now: never while frozen; with force at once; else when at least
// 1000 / MAX_FPS ms (MAX_FPS clamped to 1..80) lie between now and the last due frame, counted
// as a signed difference of the clock. A due frame restarts the interval.
int frame_due(int force);
// Under Direct3D ("USEDIRECT3D" nonzero) the interval counts from the end of a frame's work.
void frame_timer_restart();
// MAX_FPS is read again at the next frame_due (tests).
void frame_limiter_reset();
// Milliseconds between frames as frame_due applies them (reads MAX_FPS on first use).
int32_t frame_interval_ms();

// Steps the sprites of off-screen pages, redraws the off-screen maps (each after the maps of the
// pages it shows), steps the screen's sprites, redraws the screen's map, frees unused maps.
void frame_update();

// Draws one clipped rectangle of src onto dst at the level, by the source's draw mode and the
// two pages' alfa pages; depth pairs that a kernel does not take fall to the plain forms.
void sprite_blit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int32_t level);

// set_frontbuffer: the old screen's sprites draw on the new page, its map becomes (or joins)
// the new page's map, and every map is gridded again at the new cell size, all cells dirty.
// The old page may have been freed already (its sprites and map wait for the new page then).
void sprite_retarget_screen(TPage* old_page, TPage* new_page);
// The sprite part of a script reset: every sprite stopped, shown and unplaced, unkept ones
// freed; unused maps freed; a map for the screen page; unkept pages freed; the freeze lifted.
void sprite_reset();
// keep = 1 on every sprite and map (after the start object's init has run).
void sprite_keep_all();
