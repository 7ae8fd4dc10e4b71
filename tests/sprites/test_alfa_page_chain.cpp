// Sprites that draw into another page's alfa page: the page that shows that alfa page is
// composed after it, in the same frame.
#include "sprites/sprite_fixture.h"

TEST_F(SpriteTest, PageShownThroughADrawnAlfaPageIsCurrentInOneFrame) {
  // M (8-bit) drawn onto A's alfa page; A shown on B through that alfa page; B on the screen.
  // B's map is made last, so it comes first in the list.
  TPage* a = page_new32(40, 40, 0);
  fill(a, 0x0000FF);
  a->alfa_page = page_new8(40, 40, 0);
  a->owns_alfa = 1;
  fill(a->alfa_page, 255);  // A hidden at first
  TPage* m = page_new8(40, 40, 0);
  TPage* b = page_new32(80, 80, 0);
  fill(b, 0xFF0000);
  TSprite* mt = sprite_alloc(m, 0, 0, 40, 40, a->alfa_page);
  TSprite* ab = sprite_alloc(a, 0, 0, 40, 40, b);
  TSprite* bs = sprite_alloc(b, 0, 0, 80, 80, screen);
  mt->x = mt->y = 0;
  ab->x = ab->y = 0;
  bs->x = bs->y = 0;
  ASSERT_EQ(dirty_map_list_head()->page, b);

  fill(m, 0);  // A fully shown
  page_mark_dirty(m, TRect{0, 0, 40, 40});
  frame_update();
  EXPECT_EQ(pix(a->alfa_page, 10, 10), 0u);
  EXPECT_EQ(pix(b, 10, 10), 0x0000FFu);
  EXPECT_EQ(pix(screen, 10, 10), 0x0000FFu);
}
