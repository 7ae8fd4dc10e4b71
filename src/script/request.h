// System requests: menu commands, function keys and window events turned into a numbered request
// held in one slot and carried out between two passes, so that no script code runs and no file is
// opened inside a window message. Loads and saves are carried out by the engine; the others raise
// a script event, and a script that shows its own menu for one brackets it with sysmenu_begin and
// sysmenu_end, during which the same request is refused and any other waits.
#pragma once
#include <span>

#include "script/dispatch.h"

// Request codes.
enum : int {
  REQ_LOAD_MENU = 1, REQ_LOAD_AS = 2, REQ_SAVE_MENU = 3, REQ_SAVE_AS = 4, REQ_QUICK_LOAD = 5,
  REQ_QUICK_SAVE = 6, REQ_F11 = 91, REQ_FULL_SCREEN = 92, REQ_WINDOW = 93, REQ_WIDE_MODE = 94,
  REQ_CLOSE = 95, REQ_NEXT_CHOICE = 96, REQ_PREV_CHOICE = 97, REQ_F12 = 98, REQ_CONFIG = 99,
  REQ_NO_REQUEST = 9999,  // section code of a menu opened without a request
};

// 1 when a request of that code may be raised now (it is not the open section's), 0 refused;
// an accepted code sets the arrived flag. Every raiser then calls request_post.
int request_try(int code);
// Stops the playing movies, then stores the code as pending (replacing an older one); while input
// is disabled only the screen modes, wide mode and close (92 to 95) are stored.
void request_post(int code);
// Drops the pending request and the arrived flag (a decide, cancel or direction key was pressed).
void request_clear();
// The request carried out last that no script section has taken over yet; 0 none.
int request_current();
// Between passes: a request that arrived while a section is open fires the busy event.
void request_notify_busy();
// Between passes: carries out the pending request; nonzero when a save load was started.
int request_execute();
// Engine reset: no request pending, current or in an open section, none arrived; click areas
// put aside go back to the thread so that the reset frees them with it.
void request_reset();
// A save load begins: the open script section and the current code cleared, the click areas
// that the section put aside freed.
void request_section_clear();
// The waiting request and the code of the open script menu section; 0 none.
int request_pending();
int request_section();

// sysmenu_begin, sysmenu_end.
std::span<const BuiltinBinding> request_builtins();
