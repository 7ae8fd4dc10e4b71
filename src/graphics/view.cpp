// View of the screen page (stand-in until the view module is built; see view.h).
#include "graphics/view.h"

#include "graphics/page.h"

static TPage* screen_page = nullptr;
static int band_height = 0;

void view_set_screen_page(TPage* page) { screen_page = page; }
TPage* view_screen_page() { return screen_page; }
void view_release_screen_page() {
  TPage* p = screen_page;
  screen_page = nullptr;
  if (p) page_free(p, 1);
}
void view_menu_band_height_set(int h) { band_height = h; }
