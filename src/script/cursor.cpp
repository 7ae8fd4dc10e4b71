// Cursor visibility (stand-in; see cursor.h).
#include "script/cursor.h"

namespace {
bool hidden;
}

void cursor_hide() { hidden = true; }
void cursor_show() { hidden = false; }
int cursor_visible() { return hidden ? 0 : 1; }
