// The view of the screen page in the window: the operations start-up and shutdown call.
//
// Minimal stand-in: the screen page is remembered; painting it into the window, the paint hook
// and the full-screen menu band arrive with the view module itself.
#pragma once

struct TPage;

// Makes the page the one shown in the window (null: none yet; the first call installs the
// paint hook).
void view_set_screen_page(TPage* page);
TPage* view_screen_page();
// Releases the screen page at shutdown, keeping the full-screen menu mode.
void view_release_screen_page();
// Height of the menu band shown over the picture in full screen.
void view_menu_band_height_set(int h);
