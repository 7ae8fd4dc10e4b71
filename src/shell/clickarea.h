// Click areas of script threads: rectangles with callbacks for entering, leaving and clicking,
// polled by the script once per pass, reachable with the arrow keys and hot keys; and the mouse
// gestures (press, click, double click, drag, chord) of the left and right buttons. Events are
// delivered by starting a script call on the polling thread.
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"

struct TScriptThread;

struct TClickArea {
  int32_t id;               // the script's identifier, passed to the callbacks
  int32_t x, y, w, h;       // script coordinates, relative to the thread's origin
  uint32_t on_enter, on_leave, on_click;   // callbacks (function keys, 0 none)
  int32_t state;            // 0 idle, 1 entered, 2 clicked
  int32_t depth;            // the thread's call depth when the area was added
  int32_t hot_key;          // low byte: its virtual key; negative: the default selection
  int32_t pressed;          // its hot key was pressed, until it is left
  TClickArea* next;
};

// Frees a thread's click-area list (thread reset).
void click_areas_free(TScriptThread* thread);

std::span<const BuiltinBinding> clickarea_builtins();
std::span<const BuiltinStackBinding> clickarea_stack_builtins();
