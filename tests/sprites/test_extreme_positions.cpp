// Sprites placed, cut and pasted at the far ends of the script integer range: nothing wraps,
// nothing is drawn outside the pages, and every call still pushes its result.
#include "sprites/sprite_fixture.h"

#include <climits>

TEST_F(SpriteTest, PasteAtTheEndsOfTheIntegerRange) {
  TPage* p = page_new32(10, 10, 0);
  fill(p, 0x123456);
  TPage* out = page_new32(30, 30, 0);
  const int32_t a = callv("sprite_create", {p->handle});
  struct Case {
    int32_t x, y;
  } const cases[] = {{INT32_MIN, INT32_MIN}, {INT32_MIN + 5, 0}, {0, INT32_MIN + 3},
                     {INT32_MAX, INT32_MAX}, {INT32_MAX - 5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(callv("sprite_paste", {a, out->handle, c.x, c.y}), 0) << c.x << "," << c.y;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 30; x++) ASSERT_EQ(pix(out, x, y), 0u) << c.x << "," << c.y;
  }
  // The same for the sprite's own place, reached through a move.
  callv("sprite_move", {a, INT32_MIN, INT32_MIN});
  EXPECT_EQ(callv("sprite_paste", {a, out->handle}), 0);
  callv("sprite_clip", {a, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  EXPECT_EQ(callv("sprite_paste", {a, out->handle}), 0);
  frame_update();
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++) ASSERT_EQ(pix(out, x, y), 0u);
}
