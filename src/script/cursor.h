// The mouse cursor over the main window: hidden by scripts, shown again at engine reset.
//
// Minimal stand-in: the hidden state only; swapping the system cursor arrives with the click
// areas and mouse events.
#pragma once

void cursor_hide();
void cursor_show();
// 1 unless a hidden state holds a remembered cursor.
int cursor_visible();
