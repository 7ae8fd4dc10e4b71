// The mouse cursor over the main window: hidden by scripts (the blank cursor "NO_CURSOR" while
// the pointer is over the client area), shown again at engine reset.
#pragma once

// When not hidden yet: the blank cursor replaces the current one while the pointer is over
// the client area.
void cursor_hide();
// Puts the remembered cursor back and ends the hidden state.
void cursor_show();
// 1 unless a hidden state holds a remembered cursor.
int cursor_visible();
// While hidden: the blank cursor is set again (the window's set-cursor requests); 1 when it
// was, 0 when the cursor is not hidden.
int cursor_set_hidden_shape();
