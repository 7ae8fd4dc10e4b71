// Cursor visibility (see cursor.h).
#include "script/cursor.h"

#include "host/input.h"

namespace {
bool hidden;
bool replaced;   // the blank cursor stands in for the remembered one
}  // namespace

void cursor_hide() {
  if (hidden) return;
  hidden = true;
  if (host_cursor_over_client()) {
    host_cursor_blank(true);
    replaced = true;
  }
}

void cursor_show() {
  if (replaced) host_cursor_blank(false);
  replaced = false;
  hidden = false;
}

int cursor_visible() { return hidden && replaced ? 0 : 1; }

int cursor_set_hidden_shape() {
  if (!hidden) return 0;
  host_cursor_blank(true);
  replaced = true;
  return 1;
}
