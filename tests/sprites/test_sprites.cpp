// The sprite built-ins: creation, moves and positions, waits, priority order, hiding, release.

#include <climits>

#include "sprites/sprite_fixture.h"

TEST_F(SpriteTest, CreateShapes) {
  TPage* p = page_new32(320, 240, 0);
  int32_t h = 0;
  EXPECT_EQ(errors_of("sprite_create", {p->handle}, &h), 0);
  TSprite* s = sprite_from_handle(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->src_w, 320);
  EXPECT_EQ(s->src_h, 240);
  EXPECT_EQ(s->dest_page, screen);
  EXPECT_EQ(callv("sprite_get_pos_x", {h}), kSpriteUnplaced);
  EXPECT_EQ(callv("sprite_len_x", {h}), 320);
  EXPECT_EQ(callv("sprite_len_y", {h}), 240);
  EXPECT_EQ(callv("sprite_get_page", {h}), p->handle);
  EXPECT_EQ(callv("sprite_is_exist", {h}), 1);
  EXPECT_EQ(callv("sprite_is_exist", {p->handle}), 0);
  EXPECT_EQ(sprite_check(h), 0);
  EXPECT_EQ(page_used_by_sprite(p), 1);

  // A zero width is reported and raised to 1; three arguments are reported and show the page.
  EXPECT_EQ(errors_of("sprite_create", {p->handle, 0, 0, 0, 10}, &h), 1);
  EXPECT_EQ(sprite_from_handle(h)->src_w, 1);
  EXPECT_EQ(sprite_from_handle(h)->src_h, 10);
  EXPECT_EQ(errors_of("sprite_create", {p->handle, 1, 2}, &h), 1);
  EXPECT_EQ(sprite_from_handle(h)->src_w, 320);

  // A destination page; a bad one and a bad page give 0.
  TPage* d = page_new32(50, 50, 0);
  EXPECT_EQ(errors_of("sprite_create", {p->handle, 0, 0, 10, 10, d->handle}, &h), 0);
  EXPECT_EQ(sprite_from_handle(h)->dest_page, d);
  EXPECT_EQ(page_used_by_sprite(d), 1);  // a destination counts as used
  EXPECT_EQ(errors_of("sprite_create", {p->handle, 0, 0, 10, 10, 999999}, &h), 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(errors_of("sprite_create", {999999}, &h), 1);
  EXPECT_EQ(h, 0);

  // The transformable twin.
  h = callv("sprite_create_ext", {p->handle});
  EXPECT_EQ(sprite_from_handle(h)->transformable, 1);
  // Sprites and pages share one handle space.
  EXPECT_EQ(page_check(h), 1);
}

TEST_F(SpriteTest, MovesAndPositions) {
  TPage* p = page_new32(20, 20, 0);
  const int32_t h = callv("sprite_create", {p->handle});
  TSprite* s = sprite_from_handle(h);
  // Two jumps before a frame: the second starts from the first's target.
  callv("sprite_move", {h, 100, 50});
  EXPECT_EQ(callv("sprite_get_pos_x", {h}), 100);
  EXPECT_EQ(callv("sprite_get_pos_y", {h}), 50);
  callv("sprite_move", {h, 30, 40});
  EXPECT_EQ(s->move_from_x, 100);
  EXPECT_EQ(s->move_from_y, 50);
  frame_update();
  EXPECT_EQ(s->x, 30);
  EXPECT_EQ(s->y, 40);
  EXPECT_EQ(s->move_state, 2);

  // A timed move: the duration while it runs, then 0.
  callv("sprite_move", {h, 230, 40, 1000});
  EXPECT_EQ(callv("sprite_is_move", {h}), 1000);
  next_pass(500);
  frame_update();
  EXPECT_EQ(s->x, 130);
  EXPECT_EQ(callv("sprite_get_pos_x", {h}), 130);  // a timed move reports where it is
  next_pass(500);
  frame_update();
  EXPECT_EQ(s->x, 230);
  EXPECT_EQ(callv("sprite_is_move", {h}), 0);

  // Easing: x starts slowly (29 after half the time), y evenly; 0x20000000 slows x at the end.
  struct Case {
    uint32_t word;
    int32_t x, y;
  } const cases[] = {
      {0x40000000u + 1000, 29, 50}, {0x20000000u + 1000, 70, 50}, {0x50000000u + 1000, 29, 29},
      {0x08000000u + 1000, 50, 70}, {0x03000000u + 1000, 50, 50},  // bits 24, 25 dropped
  };
  for (const Case& c : cases) {
    callv("sprite_move", {h, 0, 0});
    frame_update();
    callv("sprite_move", {h, 100, 100, (int32_t)c.word});
    next_pass(500);
    frame_update();
    EXPECT_EQ(s->x, c.x) << std::hex << c.word;
    EXPECT_EQ(s->y, c.y) << std::hex << c.word;
  }
  EXPECT_EQ(errors_of("sprite_move", {999999, 1, 2}), 1);
  EXPECT_EQ(errors_of("sprite_get_pos_x", {999999}), 1);
}

TEST_F(SpriteTest, WaitsFollowTheWaitProtocol) {
  TPage* p = page_new32(20, 20, 0);
  const int32_t h = callv("sprite_create", {p->handle});
  TSprite* s = sprite_from_handle(h);
  callv("sprite_move", {h, 100, 0, 100});

  // Pending: nothing pushed, wake at t + 1.
  const int32_t before = top();
  stack_push_int(h);
  EXPECT_TRUE(call("sprite_move_wait", 1));
  EXPECT_EQ(top(), before + 1);  // only the argument
  EXPECT_EQ(current_frame->wake_time, (int32_t)(vm_time + 1));
  stack_pop();
  // Arrives: the wait pushes 0 and clears the wake time.
  next_pass(100);
  frame_update();
  EXPECT_EQ(callv("sprite_move_wait", {h}), 0);
  EXPECT_EQ(current_frame->wake_time, 0);

  // The animation waits end while their state is not 1.
  EXPECT_EQ(callv("sprite_animate_wait", {h}), 0);
  EXPECT_EQ(callv("sprite_alfa_wait", {h}), 0);
  s->alfa_state = 1;
  stack_push_int(h);
  EXPECT_TRUE(call("sprite_alfa_wait", 1));
  stack_pop();
  s->alfa_state = 2;  // a repeating table passed its first round
  EXPECT_EQ(callv("sprite_alfa_wait", {h}), 0);

  // Frozen: the main thread's wait ends at once, another thread's waits.
  callv("sprite_move", {h, 0, 0, 100});
  callv("screen_freeze", {});
  EXPECT_EQ(callv("sprite_move_wait", {h}), 0);
  TScriptThread* other = thread_create(7);
  thread_switch(other);
  stack_push_int(h);
  EXPECT_TRUE(call("sprite_move_wait", 1));
  stack_pop();
  // Skipping to the next choice composes no frame: the wait ends at once.
  skip_set_mode(6);
  EXPECT_EQ(callv("sprite_move_wait", {h}), 0);
  skip_set_mode(0);
  thread_switch(main_thread);
  callv("screen_unfreeze", {});
  EXPECT_EQ(errors_of("sprite_move_wait", {999999}), 1);
}

TEST_F(SpriteTest, PriorityOrderWithGroups) {
  TPage* p = page_new32(10, 10, 0);
  auto make = [&] { return callv("sprite_create", {p->handle}); };
  // Created C, B, A (A on top), then D below them; A, B, C one group (C's).
  const int32_t c = make(), b = make(), a = make(), d = make();
  callv("sprite_priority_low", {d});
  callv("sprite_priority_high_single", {b, c});
  callv("sprite_priority_high_single", {a, b});
  ASSERT_EQ(order(), (std::vector<int32_t>{a, b, c, d}));
  EXPECT_EQ(sprite_from_handle(a)->group, c);

  struct Case {
    const char* name;
    std::vector<int32_t> order;
  } const cases[] = {
      {"sprite_priority_high", {d, a, b, c}},         // above the top of ref's run
      {"sprite_priority_high_single", {a, b, d, c}},  // directly above ref
      {"sprite_priority_low", {a, b, c, d}},          // below the bottom of the run
      {"sprite_priority_low_single", {a, b, c, d}},
  };
  for (const Case& k : cases) {
    callv("sprite_priority_low", {d});  // back to the tail, own group kept
    sprite_from_handle(d)->group = d;
    callv(k.name, {d, c});
    EXPECT_EQ(order(), k.order) << k.name;
    EXPECT_EQ(sprite_from_handle(d)->group, c) << k.name;
  }
  // A run ends where the group changes: E (own group) between A and B splits it.
  callv("sprite_priority_low", {d});
  const int32_t e = make();
  callv("sprite_priority_high_single", {e, b});  // E joins C's group
  sprite_from_handle(e)->group = e;
  callv("sprite_priority_high", {d, c});
  EXPECT_EQ(order(), (std::vector<int32_t>{a, e, d, b, c}));
  // One argument: to the head or tail, group unchanged.
  callv("sprite_priority_high", {c});
  EXPECT_EQ(order().front(), c);
  callv("sprite_priority_low_single", {c});
  EXPECT_EQ(order().back(), c);
  // Relative to itself: the list stays intact.
  const auto was = order();
  callv("sprite_priority_high", {b, b});
  EXPECT_EQ(order(), was);
  EXPECT_EQ(sprite_list_head()->up, nullptr);
  EXPECT_EQ(sprite_list_tail()->down, nullptr);
  EXPECT_EQ(errors_of("sprite_priority_low", {999999}), 1);
  EXPECT_EQ(errors_of("sprite_priority_low", {a, 999999}), 1);
}

TEST_F(SpriteTest, PushAndPop) {
  TPage* p = page_new32(10, 10, 0);
  const int32_t a = callv("sprite_create", {p->handle});
  const int32_t b = callv("sprite_create", {p->handle});
  callv("sprite_move", {a, 0, 0});
  callv("sprite_move", {b, 100, 100});
  frame_update();
  callv("sprite_push", {});
  callv("sprite_push", {});
  callv("sprite_pop", {});
  EXPECT_EQ(sprite_from_handle(a)->hide_count, -1);
  EXPECT_EQ(sprite_from_handle(b)->hide_count, -1);
  EXPECT_TRUE(dirty_cells(screen).empty());  // hiding marks nothing
  callv("sprite_pop", {});
  EXPECT_EQ(dirty_cells(screen), (std::vector<std::pair<int, int>>{{0, 0}, {2, 1}, {2, 2}}));
  callv("sprite_pop", {});
  callv("sprite_pop", {a});
  EXPECT_EQ(sprite_from_handle(a)->hide_count, 0);
  callv("sprite_push", {a});
  EXPECT_EQ(sprite_from_handle(a)->hide_count, -1);
  EXPECT_EQ(sprite_from_handle(b)->hide_count, 0);
  EXPECT_EQ(errors_of("sprite_push", {999999}), 1);
  EXPECT_EQ(errors_of("sprite_pop", {999999}), 1);
}

TEST_F(SpriteTest, ReleaseAndClip) {
  TPage* p = page_new32(100, 100, 0);
  const int32_t a = callv("sprite_create", {p->handle});
  callv("sprite_move", {a, 0, 0});
  frame_update();
  // A zero-sized clip is reported and kept: the sprite draws nothing, and nothing divides by 0.
  EXPECT_EQ(errors_of("sprite_clip", {a, 10, 10, 0, 5}), 1);
  EXPECT_EQ(sprite_from_handle(a)->src_w, 0);
  page_mark_dirty(screen, TRect{0, 0, 640, 480});
  frame_update();
  EXPECT_EQ(callv("sprite_release", {a}), 0);
  EXPECT_EQ(sprite_check(a), 1);
  EXPECT_EQ(page_check(p->handle), 0);  // a borrowed page stays
  EXPECT_EQ(page_used_by_sprite(p), 0);

  // auto_release: the page and its alfa page go with the sprite; a kept sprite stays.
  TPage* alfa = page_new8(100, 100, 0);
  p->alfa_page = alfa;
  const int32_t page = p->handle, alfa_handle = alfa->handle;
  const int32_t b = callv("sprite_create", {p->handle});
  EXPECT_EQ(page_used_by_sprite(alfa), 1);
  callv("sprite_page_auto_release", {b});
  callv("sprite_release", {b});
  EXPECT_EQ(page_check(page), 1);
  EXPECT_EQ(page_check(alfa_handle), 1);
  EXPECT_EQ(errors_of("sprite_release", {b}), 1);
  EXPECT_EQ(errors_of("sprite_page_auto_release", {b}), 1);
}

TEST_F(SpriteTest, PasteDrawsOnceAtTheSpritesPlace) {
  TPage* p = page_new32(10, 10, 0);
  fill(p, 0x123456);
  TPage* out = page_new32(30, 30, 0);
  const int32_t a = callv("sprite_create", {p->handle});
  callv("sprite_move", {a, 25, 25});  // applied by the paste, cut at the page's edge
  EXPECT_EQ(callv("sprite_paste", {a, out->handle}), 0);
  EXPECT_EQ(pix(out, 29, 29), 0x123456u);
  EXPECT_EQ(pix(out, 24, 24), 0u);
  callv("sprite_paste", {a, out->handle, -5, -5});
  EXPECT_EQ(pix(out, 4, 4), 0x123456u);
  EXPECT_EQ(pix(out, 5, 5), 0u);
  EXPECT_EQ(errors_of("sprite_paste", {a, 999999}), 1);
  EXPECT_EQ(errors_of("sprite_paste", {999999, out->handle}), 1);
}

// Sprites placed, cut and pasted at the far ends of the script integer range: nothing wraps,
// nothing is drawn outside the pages, and every call still pushes its result.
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
