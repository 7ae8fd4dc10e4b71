// Click areas and mouse events (see clickarea.h).
#include "shell/clickarea.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "graphics/view.h"
#include "host/clock.h"
#include "host/input.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/wnd.h"
#include "script/cursor.h"
#include "script/input.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

// Gives scripts two kinds of mouse input: rectangular click areas and button gestures. Areas hang
// on a thread's list, and each area poll turns presses, keys and the mouse position into at most
// one callback. For gestures, a window hook notes button messages in now_rec; the gesture poll
// compares that with prev_rec, queues the resulting callbacks and starts them one by one.
// Callbacks are only set up here and run when the thread resumes. Areas belong to a thread, while
// the gesture state is shared by the whole program.
int push0() {
  stack_push_int(0);
  return 0;
}

// Starts a script call of key with the given arguments on the current thread; its result is
// the built-in's result (or dropped with discard). Without a callback the built-in gives 0.
int callback(uint32_t key, std::initializer_list<int32_t> args, bool discard) {
  if (key == 0) {
    if (!discard) stack_push_int(0);
    return 0;
  }
  // Pushed from last to first, so the first argument ends up on top, as vm_call_func expects.
  for (auto it = args.end(); it != args.begin();) stack_push_int(*--it);
  vm_call_func(key, (int)args.size());
  // vm_call_func has pushed a frame, so the caller is now at depth - 1. It also clears discard,
  // which is why the flag is set only afterwards.
  current_thread->frames[current_thread->depth - 1].discard = discard ? 1 : 0;
  return 0;
}

// ---- click areas

bool cleared_since_poll;

// Compares addresses only and never reads through a, so it can be asked about a pointer whose area
// is no longer in the list.
bool in_list(const TScriptThread* t, const TClickArea* a) {
  for (const TClickArea* p = t->click_areas; p; p = p->next)
    if (p == a) return true;
  return false;
}

// A function sees the areas added at its own call depth or deeper. An area added at depth 1 is
// inactive while a function at depth 2 polls; one added by a helper at depth 2 stays active for
// its caller at depth 1.
bool active(const TClickArea* a) { return a->depth >= current_thread->depth; }

// The area's centre in script coordinates becomes the stored mouse position.
void store_centre(const TScriptThread* t, const TClickArea* a, int32_t* cx, int32_t* cy) {
  *cx = t->area_origin_x + a->x + a->w / 2;
  *cy = t->area_origin_y + a->y + a->h / 2;
  // Later polls then find the mouse on the area, so a keyboard selection goes through the same
  // hover step as a real movement.
  input_mouse_set(*cx, *cy);
}

enum Dir { D_NONE, D_LEFT, D_UP, D_RIGHT, D_DOWN };

// The numeric pad digits 4, 8, 6 and 2 act as the arrows they sit under.
Dir direction(int key) {
  switch (key) {
    case VK_LEFT: case VK_NUMPAD0 + 4: return D_LEFT;
    case VK_UP: case VK_NUMPAD0 + 8: return D_UP;
    case VK_RIGHT: case VK_NUMPAD0 + 6: return D_RIGHT;
    case VK_DOWN: case VK_NUMPAD0 + 2: return D_DOWN;
    default: return D_NONE;
  }
}

// Length shared by two spans, 0 when they only touch. Spans 10 to 40 and 25 to 65 share 15. The
// ends are summed in 64 bits so that large script values do not overflow.
int32_t overlap(int32_t a0, int32_t an, int32_t b0, int32_t bn) {
  int64_t lo = std::max<int64_t>(a0, b0), hi = std::min<int64_t>((int64_t)a0 + an, (int64_t)b0 + bn);
  return hi > lo ? (int32_t)std::min<int64_t>(hi - lo, INT32_MAX) : 0;
}

// The nearest keyboard area from s in direction d (the first pass asks for overlap across the
// direction, the second for a distance of more than 16 pixels), or null.
TClickArea* nearest(TScriptThread* t, const TClickArea* s, Dir d) {
  for (int pass = 0; pass < 2; pass++) {
    TClickArea* best = nullptr;
    int64_t best_dist = 9999;
    for (TClickArea* c = t->click_areas; c; c = c->next) {
      // Areas with hot key 0 cannot be reached by keyboard. Comparing ids leaves out s itself and
      // also any other area with the same id.
      if (c->hot_key == 0 || c->id == s->id || !active(c)) continue;
      bool vertical = d == D_UP || d == D_DOWN;
      int64_t edge_c = vertical ? c->y : c->x, edge_s = vertical ? s->y : s->x;
      // Measured between top or left edges, and positive when c lies in direction d.
      int64_t dist = (d == D_DOWN || d == D_RIGHT) ? edge_c - edge_s : edge_s - edge_c;
      if (pass == 0) {
        // The overlap must exceed half the extent of either area. With widths 100 and 40, an
        // overlap of 25 is enough, since 50 is more than 40.
        int32_t ov = vertical ? overlap(s->x, s->w, c->x, c->w) : overlap(s->y, s->h, c->y, c->h);
        int32_t se = vertical ? s->w : s->h, ce = vertical ? c->w : c->h;
        if (!((int64_t)ov * 2 > se || (int64_t)ov * 2 > ce)) continue;
        if (dist <= 0) continue;
      } else if (dist <= 16) {
        continue;
      }
      // The strict comparison lets the earlier area win a tie, and areas 9999 or more away are
      // never chosen.
      if (dist > 0 && dist < best_dist) {
        best = c;
        best_dist = dist;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

// The right and bottom edges are outside, so an area of width or height 0 contains nothing. The
// point must be relative to the thread's area origin.
bool contains(const TClickArea* a, int32_t x, int32_t y) {
  return x >= a->x && (int64_t)x < (int64_t)a->x + a->w && y >= a->y && (int64_t)y < (int64_t)a->y + a->h;
}

int bi_mouse_x(int) {
  stack_push_int(input_mouse_x());
  return 0;
}
int bi_mouse_y(int) {
  stack_push_int(input_mouse_y());
  return 0;
}
int bi_mouse_buttons(int) {
  // Reports what is held down and takes no press away. The wheel bits differ from those passed to
  // the scroll handlers.
  int32_t b = (input_is_down(KEY_DECIDE) ? 1 : 0) | (input_is_down(KEY_CANCEL) ? 2 : 0) |
              (input_is_down(KEY_MIDDLE) ? 4 : 0) | (input_is_down(KEY_WHEEL_UP) ? 8 : 0) |
              (input_is_down(KEY_WHEEL_DOWN) ? 16 : 0);
  stack_push_int(b);
  return 0;
}

int bi_click_area_clear(int) {
  TScriptThread* t = current_thread;
  TCallFrame* f = current_frame;
  click_areas_free(t);
  t->area_origin_x = t->area_origin_y = 0;
  f->area_handler[1] = f->area_handler[2] = f->area_handler[3] = 0;
  // These pointed into the list just freed.
  f->area_current = f->area_pressed = nullptr;
  f->area_flag = 0;
  skip_set_mode(0);
  // Wheel presses and a key left from before the clear must not act on the areas added next.
  input_take_press(KEY_WHEEL_UP);
  input_take_press(KEY_WHEEL_DOWN);
  input_last_key_clear();
  // Makes the next poll treat the mouse as moved, so a new set of areas starts with hovering
  // instead of a keyboard selection.
  cleared_since_poll = true;
  return push0();
}

int bi_click_area_origin(int argc) {
  // Areas store positions without the origin, so changing it also shifts those already added.
  current_thread->area_origin_x = arg_int(argc, 1);
  current_thread->area_origin_y = arg_int(argc, 2);
  return push0();
}

int bi_click_area_add(int argc) {
  // The thread's list owns the area until click_areas_free. It is added at the tail, so wherever
  // the first match counts, the area added earlier wins.
  TClickArea* a = new TClickArea{};
  a->id = arg_int(argc, 1);
  a->x = arg_int(argc, 2);
  a->y = arg_int(argc, 3);
  a->w = arg_int(argc, 4);
  a->h = arg_int(argc, 5);
  a->on_enter = (uint32_t)arg_int(argc, 6);
  a->on_leave = (uint32_t)arg_int(argc, 7);
  a->on_click = (uint32_t)arg_int(argc, 8);
  // The low byte is the key code, 0 means no keyboard access, and a negative value also marks a
  // starting choice for keyboard navigation. For example, -243 & 0xFF is 13, the Enter key.
  a->hot_key = arg_int(argc, 9);
  a->depth = current_thread->depth;
  TClickArea** tail = &current_thread->click_areas;
  while (*tail) tail = &(*tail)->next;
  *tail = a;
  current_frame->area_flag = 0;
  return push0();
}

// Missing handlers are 0 (a single argument leaves the cancel handler empty).
int bi_click_area_handlers(int argc) {
  for (int i = 0; i < 4; i++) current_frame->area_handler[i] = (uint32_t)arg_int(argc, i + 1);
  return push0();
}

// The numbered steps are in order of priority: the first one that has something to report returns,
// and what remains is found by later polls. The script therefore has to keep polling.
int bi_click_area_poll(int, bool discard) {
  TScriptThread* t = current_thread;
  TCallFrame* f = current_frame;
  // A clear made in another frame resets only that frame's pointers, so they are checked against
  // the list before use.
  if (f->area_current && !in_list(t, f->area_current)) f->area_current = nullptr;
  if (f->area_pressed && !in_list(t, f->area_pressed)) f->area_pressed = nullptr;
  const int32_t mx = input_mouse_x(), my = input_mouse_y();
  const int32_t rx = mx - t->area_origin_x, ry = my - t->area_origin_y;

  // 1. This pass's presses and the last key.
  bool decide = t->pending_decide != 0, cancel = t->pending_cancel != 0, middle = t->pending_middle != 0;
  // Cleared at once, so a press that this poll does not act on is dropped and not kept for a later
  // one.
  t->pending_decide = t->pending_cancel = t->pending_middle = 0;
  int key = input_last_key_take();
  const bool key_pressed = key != 0;
  if (cleared_since_poll) {
    cleared_since_poll = false;
    input_mouse_moved_set(1);
  }

  // 2. Keyboard navigation while the keyboard is in use.
  bool kb_sel = false;
  int32_t cx = mx, cy = my;
  if (!input_mouse_moved()) {
    if (!f->area_current) {
      // Navigation starts at the area last remembered, else at the first one with a negative hot
      // key.
      TClickArea* s = f->area_pressed;
      for (TClickArea* a = t->click_areas; !s && a; a = a->next)
        if (a->hot_key < 0) s = a;
      if (s) {
        f->area_current = f->area_pressed = s;
        store_centre(t, s, &cx, &cy);
        kb_sel = true;
      }
    } else if (Dir d = direction(key); d != D_NONE) {
      if (TClickArea* w = nearest(t, f->area_current, d)) {
        f->area_current = f->area_pressed = w;
        store_centre(t, w, &cx, &cy);
        f->area_flag = 1;
        kb_sel = true;
      }
    }
  }

  // 3. Hot keys; a key held marked pressed selects its area again.
  if (!key_pressed)
    for (TClickArea* a = t->click_areas; a; a = a->next)
      if (a->pressed) {
        // A hot key works over several polls. The first selects the area and stores its centre, a
        // following one enters it through the hover step, and once it is entered the key repeated
        // here becomes a decide.
        key = a->hot_key & 0xFF;
        break;
      }
  if (key)
    for (TClickArea* a = t->click_areas; a; a = a->next) {
      if (a->hot_key == 0 || (a->hot_key & 0xFF) != key || !active(a)) continue;
      f->area_current = a;
      f->area_pressed = nullptr;
      store_centre(t, a, &cx, &cy);
      kb_sel = true;
      a->pressed = 1;
      f->area_flag = 1;
      // Only an area already entered is clicked; otherwise the enter callback has to come first.
      if (a->state != 0) decide = true;
      break;
    }

  // 4. The scroll handler takes the wheel, up, down and the extra key.
  if (uint32_t scroll = f->area_handler[3]) {
    // Every source is taken here, so none is left for the next poll. The bits add up: wheel up
    // together with the down key gives 17.
    int32_t bits = (input_take_press(KEY_WHEEL_UP) ? 1 : 0) | (input_take_press(KEY_WHEEL_DOWN) ? 2 : 0) |
                   (input_take_press(KEY_UP) ? 8 : 0) | (input_take_press(KEY_DOWN) ? 16 : 0) |
                   (input_take_press(KEY_EXTRA) ? 4 : 0);
    // The scroll handler gets full script coordinates, unlike the other handlers, whose rx and ry
    // are relative to the area origin.
    if (bits) return callback(scroll, {kb_sel ? cx : mx, kb_sel ? cy : my, bits}, discard);
  }

  // 5. Decide: the entered area is clicked, else the outside-click handler runs.
  if (decide) {
    TClickArea* entered = nullptr;
    for (TClickArea* a = t->click_areas; a; a = a->next)
      if (active(a) && a->state == 1) {
        entered = a;
        break;
      }
    // When a key came in with this poll, the decide counts only if the area was chosen by
    // keyboard. Otherwise nothing is clicked, and the outside handler does not run either.
    if (entered && (!key_pressed || f->area_flag)) {
      // State 2 keeps the area from being clicked again before it has been left.
      entered->state = 2;
      // Moves the stored position far away, so a following poll sends the leave callback and the
      // area can be entered afresh.
      input_mouse_set(-10000, 0);
      return callback(entered->on_click, {entered->id, entered->x, entered->y, entered->w, entered->h},
                      discard);
    }
    if (!entered && f->area_handler[0]) {
      input_mouse_set(-10000, 0);
      return callback(f->area_handler[0], {rx, ry}, discard);
    }
  }

  // 6. Cancel and middle handlers.
  if (cancel && f->area_handler[1]) {
    input_mouse_set(-10000, 0);
    return callback(f->area_handler[1], {rx, ry}, discard);
  }
  if (middle && f->area_handler[2]) return callback(f->area_handler[2], {rx, ry}, discard);

  // 7. Hover: leave the area the mouse is no longer over, or enter the one it is over.
  TClickArea* hit = nullptr;
  // rx and ry date from the start of the poll, so a centre stored above takes effect only in the
  // next one.
  for (TClickArea* a = t->click_areas; a; a = a->next)
    if (contains(a, rx, ry)) {
      hit = a;
      break;
    }
  bool any_entered = false;
  for (TClickArea* a = t->click_areas; a; a = a->next) {
    if (a->state < 1) continue;
    if (a != hit) {
      // A selection made by keyboard survives the leave; a real mouse movement ends it.
      if (input_mouse_moved()) f->area_current = nullptr;
      a->state = 0;
      a->pressed = 0;
      // Ends the poll even when on_leave is 0. The area now under the mouse is entered by a later
      // poll, so leave comes before enter.
      return callback(a->on_leave, {a->id, a->x, a->y, a->w, a->h}, discard);
    }
    any_entered = true;
  }
  if (!any_entered)
    for (TClickArea* a = t->click_areas; a; a = a->next) {
      if (!active(a) || !contains(a, rx, ry)) continue;
      f->area_current = a;
      // Remembered as the place where keyboard navigation starts if the mouse is then left alone.
      f->area_pressed = a->hot_key != 0 ? a : nullptr;
      // Hovering with the real mouse takes back the keyboard choice that the decide step asks for.
      if (input_mouse_moved()) f->area_flag = 0;
      a->state = 1;
      return callback(a->on_enter, {a->id, a->x, a->y, a->w, a->h}, discard);
    }
  if (!discard) stack_push_int(0);
  return 0;
}

// ---- mouse events

struct Button {
  int32_t down_x, down_y;
  // Each time marks something still open: watch_time a press not yet known to be a click or a
  // drag, dbl_time and drag_end_time events the next poll has to report.
  uint32_t down_time, watch_time, dbl_time, drag_end_time;
  int32_t drag;   // 0 none, 1 double-clicked, 2 dragging
};
struct Record {
  int32_t x, y;
  int32_t held[2];
  Button b[2];
};

// The hook and the poll write now_rec; prev_rec is its copy from the end of the last poll. Index 0
// is the left button, 1 the right.
Record now_rec, prev_rec;
bool chord;
uint32_t general_cb[3];     // each poll, position change, wheel
uint32_t button_cb[2][7];   // press, click, double click, drag start, drag move, drag end, chord

// Callbacks of one poll, started one after the other: the poll's call runs again after each
// callback until they are all delivered.
struct Pending {
  uint32_t key;
  int32_t args[4];
  int argc;
};
std::vector<Pending> queue;
// Number of callbacks already started; above 0 it tells the poll that a delivery is under way.
size_t queue_at;
ThreadRef queue_thread;

// Milliseconds as the mouse-event times keep them; 0 means none.
uint32_t stamp() {
  uint32_t t = host_time_ms();
  return t ? t : 1;
}

void to_script(LParam lp, int32_t* x, int32_t* y) {
  *x = view_window_to_page_x(lparam_x(lp));
  *y = view_window_to_page_y(lparam_y(lp));
}

// The cursor is kept on the screen's logical area while a button is held.
void confine(bool on) {
  host_mouse_capture(on);
  if (!on) {
    host_cursor_clip(nullptr);
    return;
  }
  int x0 = view_page_to_window_x(0), y0 = view_page_to_window_y(0);
  // Converts the last pixel inside the area, so the rectangle needs 1 added: corners 0 and 799
  // give a width of 800.
  int x1 = view_page_to_window_x(cfg_client_width() - 1), y1 = view_page_to_window_y(cfg_client_height() - 1);
  HostRect r{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  host_cursor_clip(&r);
}

int mouse_events_hook(WinHandle, uint32_t msg, WParam, LParam lp) {
  int i = -1;
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: i = 0; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP: i = 1; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: confine(true); return 0;
    case WM_MBUTTONUP: confine(false); return 0;
    case WM_SETCURSOR:
      if (cursor_set_hidden_shape()) {
        // For WM_SETCURSOR a result of 1 tells Windows that the cursor has been set.
        wnd_hook_set_result(1);
        return 1;
      }
      return 0;
    default: return 0;
  }
  Button& b = now_rec.b[i];
  if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) {
    confine(false);
    // Releases after a chord, or without a recorded press, change nothing, since held is already
    // 0.
    if (now_rec.held[i]) {
      now_rec.held[i] = 0;
      // The release of a double click must not be reported as a single click too.
      if (b.drag == 1) b.watch_time = 0;
      if (b.drag == 2) {
        b.drag = 0;
        b.drag_end_time = stamp();
      }
    }
  } else {
    confine(true);
    now_rec.held[i] = 1;
    to_script(lp, &b.down_x, &b.down_y);
    // Windows sends the double-click message in place of the second button-down, so it also has to
    // count as a press.
    if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
      b.dbl_time = stamp();
      b.drag = 1;
    } else {
      b.down_time = b.watch_time = stamp();
      b.drag = 0;
    }
  }
  if (now_rec.held[0] && now_rec.held[1]) {
    host_mouse_capture(false);
    // Clearing both makes the two releases that follow do nothing but lift the confinement.
    now_rec.held[0] = now_rec.held[1] = 0;
    chord = true;
  }
  return 0;
}

void enqueue(uint32_t key, std::initializer_list<int32_t> args) {
  if (!key) return;
  // At most four arguments fit into Pending.
  Pending p{key, {}, (int)args.size()};
  std::copy(args.begin(), args.end(), p.args);
  queue.push_back(p);
}

// One poll of the gestures: the callbacks it calls, in order.
void gestures_poll() {
  Record& r = now_rec;
  int cx, cy;
  cursor_client_pos(&cx, &cy);
  r.x = view_window_to_page_x(cx);
  r.y = view_window_to_page_y(cy);
  // Without a wheel handler the presses are not taken and stay available to other readers.
  if (general_cb[2]) {
    int32_t bits = (input_take_press(KEY_WHEEL_UP) ? 1 : 0) | (input_take_press(KEY_WHEEL_DOWN) ? 2 : 0) |
                   (input_take_press(KEY_EXTRA) ? 4 : 0);
    if (bits) enqueue(general_cb[2], {r.x, r.y, bits});
  }
  // Only a button that was dragging at the last poll gets its chord callback. The reset then drops
  // every open click, drag and double click, while the position is kept.
  if (chord) {
    for (int i = 0; i < 2; i++)
      if (prev_rec.b[i].drag == 2) enqueue(button_cb[i][6], {r.b[i].down_x, r.b[i].down_y});
    int32_t x = r.x, y = r.y;
    r = Record{};
    prev_rec = Record{};
    r.x = x;
    r.y = y;
    chord = false;
  } else {
    uint32_t now = host_time_ms();
    for (int i = 0; i < 2; i++) {
      Button& b = r.b[i];
      const uint32_t* cb = button_cb[i];
      // A press and release that both fall between two polls give no press callback; the click is
      // still reported through watch_time.
      if (r.held[i] && !prev_rec.held[i]) enqueue(cb[0], {r.x, r.y});
      if (b.dbl_time) {
        enqueue(cb[2], {r.x, r.y});
        // Clearing watch_time cancels the single click still waiting from the first press.
        b.down_time = b.watch_time = b.dbl_time = 0;
      } else if (b.watch_time) {
        int32_t moved = std::max(std::abs(b.down_x - r.x), std::abs(b.down_y - r.y));
        // Until the mouse is more than 8 away on either axis or 250 ms have passed, the press
        // stays undecided. After that a held button becomes a drag and a released one a click, so
        // a double click can still arrive in between.
        if (moved > 8 || (int32_t)(now - b.watch_time) > 250) {
          if (r.held[i]) b.drag = 2;
          else enqueue(cb[1], {b.down_x, b.down_y});
          b.watch_time = 0;
        }
      }
      if (b.drag == 2) {
        // The first poll of a drag reports its start at the point of the press; later ones report
        // a move each time, even if the mouse stands still.
        if (prev_rec.b[i].drag == 2) enqueue(cb[4], {r.x, r.y});
        else enqueue(cb[3], {b.down_x, b.down_y});
      }
      if (b.drag_end_time) {
        enqueue(cb[5], {r.x, r.y});
        b.down_time = b.drag_end_time = 0;
        b.drag = 0;
      }
    }
  }
  if (r.x != prev_rec.x || r.y != prev_rec.y) enqueue(general_cb[1], {r.x, r.y, r.held[0], r.held[1]});
  enqueue(general_cb[0], {r.x, r.y, r.held[0], r.held[1]});
  // Comes last, as every comparison above needs the state of the previous poll.
  prev_rec = r;
}

uint32_t cb_arg(int argc, int k) { return (uint32_t)arg_int(argc, k); }

int bi_mouse_events_begin(int argc) {
  for (int i = 0; i < 3; i++) general_cb[i] = cb_arg(argc, i + 1);
  now_rec = prev_rec = Record{};
  chord = false;
  now_rec.x = input_mouse_x();
  now_rec.y = input_mouse_y();
  // A position that differs for certain, so the first poll reports a position change.
  prev_rec.x = now_rec.x - 999;
  prev_rec.y = now_rec.y - 999;
  wnd_hook_add(mouse_events_hook);   // once: a hook already in the chain stays where it is
  return push0();
}

int bi_mouse_events_end(int) {
  wnd_hook_remove(mouse_events_hook);
  confine(false);
  return push0();
}

int set_button_handlers(int argc, int i) {
  for (int k = 0; k < 7; k++) button_cb[i][k] = cb_arg(argc, k + 1);
  return push0();
}
int bi_mouse_left_handlers(int argc) { return set_button_handlers(argc, 0); }
int bi_mouse_right_handlers(int argc) { return set_button_handlers(argc, 1); }

// Each callback of a poll runs as a call of its own: before starting one the call instruction
// is made to run again, so that the next one starts when it returns.
int bi_mouse_events_poll(int, bool discard) {
  // If another thread polls during a delivery, the rest of the queue is dropped and that thread
  // starts its own.
  bool continuing = queue_at > 0 && thread_get(queue_thread) == current_thread;
  if (!continuing) {
    queue.clear();
    queue_at = 0;
    gestures_poll();
    queue_thread = thread_ref(current_thread);
  }
  if (queue_at >= queue.size()) {
    queue.clear();
    queue_at = 0;
    if (!discard) stack_push_int(0);
    return 0;
  }
  const Pending& p = queue[queue_at++];
  // With two callbacks queued the call runs three times: it starts the first, then the second, and
  // then finds queue_at equal to the size and finishes with 0.
  current_frame->ip -= 8;   // back onto this call
  for (int k = p.argc; k > 0; k--) stack_push_int(p.args[k - 1]);
  vm_call_func(p.key, p.argc);
  // Callback results are dropped, because only the final run leaves the poll's own result.
  current_thread->frames[current_thread->depth - 1].discard = 1;
  return 0;
}

}  // namespace

void click_areas_free(TScriptThread* thread) {
  TClickArea* a = thread->click_areas;
  while (a) {
    // Read before the delete, as the link goes with the area.
    TClickArea* n = a->next;
    delete a;
    a = n;
  }
  thread->click_areas = nullptr;
}

std::span<const BuiltinBinding> clickarea_builtins() {
  static const BuiltinBinding table[] = {
      {"mouse_x", bi_mouse_x},
      {"mouse_y", bi_mouse_y},
      {"mouse_buttons", bi_mouse_buttons},
      {"click_area_clear", bi_click_area_clear},
      {"click_area_origin", bi_click_area_origin},
      {"click_area_add", bi_click_area_add},
      {"click_area_handlers", bi_click_area_handlers},
      {"mouse_events_begin", bi_mouse_events_begin},
      {"mouse_events_end", bi_mouse_events_end},
      {"mouse_left_handlers", bi_mouse_left_handlers},
      {"mouse_right_handlers", bi_mouse_right_handlers},
  };
  return table;
}

// These two get the discard flag and look after their result themselves, since a callback may have
// to supply it later.
std::span<const BuiltinStackBinding> clickarea_stack_builtins() {
  static const BuiltinStackBinding table[] = {
      {"click_area_poll", bi_click_area_poll},
      {"mouse_events_poll", bi_mouse_events_poll},
  };
  return table;
}
