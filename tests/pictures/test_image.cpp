// The picture front end: name resolution and its memo, the decoded-image cache (cost, LRU
// order, eviction, pins), companions, difference pictures and names with trail bytes.
#include <png.h>

#include "pic_fixture.h"
#include "script/dispatch.h"
#include "script/thread.h"

namespace {

class Front : public PicTest {
 protected:
  // A w x h .rct of one colour (B, G, R).
  void flat_rct(const std::string& name, int w, int h, const std::string& colour) {
    std::string px;
    for (int i = 0; i < w * h; i++) px += colour;
    file(name, rct_file("TC00", w, h, rct_pack(px, w, h)));
  }
  void rgba_png(const std::string& name, int w, int h, uint8_t a) {
    std::string px;
    for (int i = 0; i < w * h; i++) px += std::string{(char)0x11, (char)0x22, (char)0x33, (char)a};
    file(name, png_file({.w = w, .h = h, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .pixels = px}));
  }
  std::string resolve(const std::string& name, int* rc = nullptr) {
    char out[kPicNameMax];
    const int r = image_resolve(name.c_str(), out);
    if (rc) *rc = r;
    return r == 0 ? std::string(out) : "-1:" + std::string(out);
  }
};

constexpr uint64_t kCost16 = 16 * 64 + 632;  // a 16 x 16 32-bit picture

TEST_F(Front, ResolveFollowsProbeOrderThenTheCache) {
  flat_rct("bg.rct", 2, 2, bgr(1, 2, 3));
  rgba_png("bg.png", 2, 2, 255);
  flat_rct("ev.rct", 2, 2, bgr(1, 2, 3));
  file("ev.rc8", rc8_file(1, 1, "", "a"));
  EXPECT_EQ(resolve("bg"), "bg.png");
  EXPECT_EQ(resolve("ev"), "ev.rct");
  EXPECT_EQ(resolve("none"), "-1:none");
  // A cached picture answers for every extension and folder of its bare name.
  image_cache_set_budget(1 << 20);
  TPage* p = image_load("bg.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(resolve("bg.png"), "bg.rct");
  EXPECT_EQ(resolve("event\\BG"), "bg.rct");
  EXPECT_EQ(pic_is_exist("bg"), 1);
  EXPECT_EQ(pic_is_exist("nothing"), 0);
  // The out buffer may be the name's own.
  char buf[kPicNameMax] = "ev";
  EXPECT_EQ(image_resolve(buf, buf), 0);
  EXPECT_EQ(std::string(buf), "ev.rct");
}

TEST_F(Front, MemoSparesProbesButNeverRemembersAFailure) {
  rgba_png("m.png", 1, 1, 255);
  EXPECT_EQ(resolve("m"), "m.png");
  remove("m.png");
  EXPECT_EQ(resolve("M"), "m.png");  // answered by the memo
  EXPECT_EQ(resolve("x"), "-1:x");
  EXPECT_EQ(resolve("m"), "-1:m");   // probed again
  EXPECT_EQ(resolve("n"), "-1:n");
  file("n.rc8", rc8_file(1, 1, "", "a"));
  EXPECT_EQ(resolve("n"), "n.rc8");
}

TEST_F(Front, CostFormula) {
  TPage* p32 = page_new32(640, 480, 0);
  TPage* p8 = page_new8(640, 480, 0);
  EXPECT_EQ(image_cache_cost(p32), 1229432u);
  EXPECT_EQ(image_cache_cost(p8), 308856u);
  EXPECT_EQ(image_cache_clamp_budget(1), 16u << 20);
  EXPECT_EQ(image_cache_clamp_budget(100u << 20), 100u << 20);
  EXPECT_EQ(image_cache_clamp_budget(8ull << 30), 256u << 20);
}

TEST_F(Front, BudgetZeroDecodesEveryTime) {
  flat_rct("a.rct", 16, 16, bgr(1, 2, 3));
  TPage* x = image_load("a.rct");
  TPage* y = image_load("a.rct");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_NE(x, y);
  EXPECT_EQ(x->keep, 0);
  EXPECT_EQ(image_cache_count(), 0);
  EXPECT_EQ(image_cache_hit_ratio(), 0);
  image_cache_set_budget(1 << 20);
  image_load("a.rct");
  image_load("a.rct");
  EXPECT_EQ(image_cache_count(), 1);
  EXPECT_EQ(image_cache_hit_ratio(), 25);  // 1 hit in 4 requests
  EXPECT_EQ(image_cache_used(), kCost16);
}

TEST_F(Front, LeastRecentlyUsedIsEvictedFirst) {
  for (const char* n : {"a.rct", "b.rct", "c.rct"}) flat_rct(n, 16, 16, bgr(1, 2, 3));
  image_cache_set_budget(2 * kCost16 + 10);
  image_load("a.rct");
  image_load("b.rct");
  EXPECT_EQ(image_cache_count(), 2);
  image_load("a");  // a hit moves a to the head
  image_load("c.rct");
  EXPECT_EQ(image_cache_count(), 2);
  EXPECT_NE(image_cache_find("a"), nullptr);
  EXPECT_EQ(image_cache_find("b"), nullptr);
  EXPECT_NE(image_cache_find("c"), nullptr);
  EXPECT_EQ(image_cache_used(), 2 * kCost16);
  // An entry larger than the whole budget goes at once; the caller still gets its page.
  image_cache_set_budget(100);
  EXPECT_EQ(image_cache_count(), 0);
  TPage* p = image_load("a.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(image_cache_count(), 0);
  EXPECT_EQ(image_cache_used(), 0u);
}

TEST_F(Front, SharedPagesStayPinnedUntilReleased) {
  flat_rct("a.rct", 16, 16, bgr(1, 2, 3));
  flat_rct("b.rct", 16, 16, bgr(4, 5, 6));
  image_cache_set_budget(kCost16 + 10);
  TPage* first = image_load_shared("a.rct");  // a miss: the decoded page, a copy is cached
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->keep, 0);
  image_release_shared(first);
  TPage* a = image_load_shared("a.rct");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->keep, 1);
  EXPECT_EQ(a, image_cache_find("a"));
  const int32_t handle = a->handle;
  // Loading b puts the cache over its budget; the pinned a is not the one to go.
  TPage* b = image_load_shared("b.rct");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(page_from_handle(handle), a);
  EXPECT_EQ(px(a, 5, 5), 0x030201u);
  EXPECT_EQ(image_cache_find("b"), nullptr);
  image_release_shared(b);
  image_release_shared(a);
  EXPECT_EQ(image_cache_count(), 1);
  // A script reset (unkept pages only) leaves cached pages alone; freeing everything empties
  // the cache instead of leaving it with dangling pages.
  page_free_unkept();
  EXPECT_EQ(page_from_handle(handle), a);
  page_free_all();
  EXPECT_EQ(image_cache_count(), 0);
  EXPECT_EQ(image_cache_used(), 0u);
  EXPECT_EQ(resolve("a"), "a.rct");
}

TEST_F(Front, CachedEightBitPictureComesBackAsAPrivateCopy) {
  std::string pal;
  for (int i = 0; i < 256; i++) pal += bgr((uint8_t)i, 7, (uint8_t)(255 - i));
  file("p.rc8", rc8_file(4, 2, pal, rc8_pack("abcdabcd", 4, 2)));
  image_cache_set_budget(1 << 20);
  EXPECT_EQ(image_is_fullcolor("p.rc8"), 0);
  TPage* x = image_load("p.rc8");
  TPage* y = image_load("p.rc8");  // hit
  ASSERT_NE(y, nullptr);
  EXPECT_NE(y, image_cache_find("p"));
  EXPECT_EQ(y->keep, 0);
  EXPECT_EQ(y->depth, 8);
  EXPECT_EQ(std::memcmp(x->palette, y->palette, 1024), 0);
  EXPECT_EQ(y->palette[4 * 3 + 2], 252);
  EXPECT_EQ(px(y, 1, 1), (uint32_t)'b');
  EXPECT_EQ(image_is_fullcolor("p"), 0);  // answered by the cache
  EXPECT_EQ(image_cache_cost(image_cache_find("p")), 8u + 632 + 1024);
}

TEST_F(Front, FullColourTest) {
  rgba_png("c.png", 2, 2, 255);
  flat_rct("r.rct", 2, 2, bgr(1, 2, 3));
  file("g.bmp", bmp_file({.w = 2, .h = 2, .bits = 8, .pixels = "abcd"}));
  image_cache_set_budget(1 << 20);
  EXPECT_EQ(image_is_fullcolor("c.png"), 1);
  EXPECT_EQ(image_cache_count(), 1);  // the decoded png went into the cache
  EXPECT_EQ(image_is_fullcolor("r.rct"), 1);
  EXPECT_EQ(image_is_fullcolor("g.bmp"), 0);
  EXPECT_EQ(image_is_fullcolor("x.rc8"), 0);
  EXPECT_EQ(image_is_fullcolor("missing.png"), 0);
}

TEST_F(Front, CompanionsComeFromTheFullColourPicture) {
  rgba_png("bg.png", 3, 2, 0x40);
  EXPECT_EQ(resolve("bg_"), "bg_.png");
  TPage* a = image_load("bg_.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->depth, 8);
  EXPECT_EQ(px(a, 2, 1), 255u - 0x40);
  TPage* c = image_load("bg.png");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->depth, 32);
  EXPECT_EQ(px(c, 0, 0), 0x112233u);  // the file holds R, G, B
  // A 32-bit BMP whose A bytes are all 0 has no companion.
  file("n.bmp", bmp_file({.w = 1, .h = 1, .bits = 32, .pixels = std::string(4, '\x01').replace(3, 1, 1, '\0')}));
  EXPECT_EQ(resolve("n"), "n.bmp");
  EXPECT_EQ(resolve("n_"), "-1:n_");
  // A real file under the "_" name is read as a picture of its own.
  flat_rct("own_.rct", 1, 1, bgr(1, 2, 3));
  EXPECT_EQ(resolve("own_"), "own_.rct");
}

TEST_F(Front, DifferencePicturesTakeTheBaseWherePureRed) {
  // Base 3 x 2; the difference keeps everything but its pure-red pixels.
  std::string base_px;
  for (int i = 0; i < 6; i++) base_px += bgr((uint8_t)(10 + i), (uint8_t)(20 + i), (uint8_t)(30 + i));
  file("base.rct", rct_file("TC00", 3, 2, rct_pack(base_px, 3, 2)));
  const std::string red = bgr(0, 0, 255), almost = bgr(0, 0, 254), other = bgr(1, 0, 255);
  const std::string diff_px = red + almost + other + red + red + bgr(9, 9, 9);
  file("d.rct", rct_file("TC01", 3, 2, rct_pack(diff_px, 3, 2), "base.rct"));
  TPage* d = image_load("d.rct");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(px(d, 0, 0), 0x1e140au);  // base pixel 0
  EXPECT_EQ(px(d, 1, 0), 0xfe0000u);
  EXPECT_EQ(px(d, 2, 0), 0xff0001u);
  EXPECT_EQ(px(d, 0, 1), 0x21170du);  // base pixel 3
  EXPECT_EQ(px(d, 1, 1), 0x22180eu);
  EXPECT_EQ(px(d, 2, 1), 0x090909u);

  // A difference of a difference is completed through both; a smaller base fills only the
  // area both pictures cover.
  file("dd.rct", rct_file("TC01", 4, 2, rct_pack(red + red + red + red + red + red + red + red, 4, 2), "d.rct"));
  TPage* dd = image_load("dd.rct");
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(px(dd, 0, 0), 0x1e140au);
  EXPECT_EQ(px(dd, 1, 0), 0xfe0000u);
  EXPECT_EQ(px(dd, 3, 0), 0xff0000u);  // outside the base: left as read
  EXPECT_EQ(page_count(), 2);          // nothing decoded on the way is left behind
}

TEST_F(Front, MissingOrCyclicBasesLeaveThePictureAsRead) {
  const std::string red = bgr(0, 0, 255);
  file("m.rct", rct_file("TC01", 1, 1, red, "nobase.rct"));
  host_message_box_preset(IDRETRY);  // Cancel would end the program
  const int boxes = host_message_box_count();
  TPage* m = image_load("m.rct");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(px(m, 0, 0), 0xff0000u);
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_EQ(std::string(host_message_box_last_text()), utf8_to_cp932("差分元画像[nobase.rct]が存在しません"));

  // A -> B -> A, and a picture naming itself: refused, no endless descent.
  file("a.rct", rct_file("TC01", 1, 1, red, "b.rct"));
  file("b.rct", rct_file("TC01", 1, 1, red, "a.rct"));
  file("self.rct", rct_file("TC01", 1, 1, red, "SELF.rct"));
  for (const char* n : {"a.rct", "self.rct"}) {
    TPage* p = image_load(n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(px(p, 0, 0), 0xff0000u);
  }
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_EQ(page_count(), 3);
}

TEST_F(Front, NamesWithTrailBytes) {
  // "表" ends in 0x5C and "ダ" in 0x5F: neither is a folder separator or an alfa mark.
  const std::string hyo = utf8_to_cp932("表"), da = utf8_to_cp932("ダ");
  ASSERT_EQ(hyo.back(), '\\');
  ASSERT_EQ(da.back(), '_');
  rgba_png("表.png", 1, 1, 0x80);
  rgba_png("ダ.png", 1, 1, 0x80);
  EXPECT_EQ(resolve(hyo), hyo + ".png");
  EXPECT_EQ(resolve("dir\\" + hyo), hyo + ".png");
  EXPECT_EQ(resolve(da), da + ".png");
  char base[kPicNameMax];
  EXPECT_EQ(pic_companion_base((da + ".png").c_str(), base), 0);
  EXPECT_EQ(resolve(da + "_"), da + "_.png");
  char bare[kPicNameMax];
  pic_bare_name((hyo + ".png").c_str(), bare);
  EXPECT_EQ(std::string(bare), hyo);
  image_cache_set_budget(1 << 20);
  TPage* p = image_load((hyo + ".png").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_NE(image_cache_find(hyo.c_str()), nullptr);
  EXPECT_EQ(image_cache_find(utf8_to_cp932("衣").c_str()), nullptr);
  // Over-long names are cut on a character boundary, never inside a double-byte character.
  std::string lng = "a";
  while (lng.size() < 300) lng += hyo;
  pic_bare_name(lng.c_str(), bare);
  EXPECT_LE(std::strlen(bare), 259u);
  EXPECT_EQ(std::strlen(bare) % 2, 1u);
}

}  // namespace

// ---- the two built-ins, called as a script calls them ----

namespace {

class PicBuiltins : public Front {
 protected:
  TScriptThread* thread = nullptr;
  void SetUp() override {
    Front::SetUp();
    thread = thread_create(0);
    thread_switch(thread);
  }
  void TearDown() override {
    threads_free_all();
    thread_switch(nullptr);
    Front::TearDown();
  }
  int32_t call(uint32_t key, const std::string& arg) {
    stack_push_string(arg.c_str());
    EXPECT_EQ(builtin_call(key, 1, false), 0);
    const int32_t r = stack_top()->type == VT_INT ? stack_top()->v.i : -999;
    stack_pop();
    return r;
  }
};

TEST_F(PicBuiltins, PicIsExistAndPicSetKey) {
  flat_rct("here.rct", 1, 1, bgr(1, 2, 3));
  EXPECT_EQ(call(0xD3C06820u, "here"), 1);
  EXPECT_EQ(call(0xD3C06820u, "gone"), 0);
  EXPECT_EQ(call(0xD3C06820u, std::string(400, 'h')), 0);  // cut to 259 bytes, no fault

  // A scrambled picture made with the key decodes once a script sets it.
  pic_set_key("k1");
  const std::string pixels = bgr(5, 6, 7) + bgr(8, 9, 10);
  file("s.rct", rct_file("TS00", 2, 1, rct_pack(pixels, 2, 1)));
  xor_key_clear();
  EXPECT_TRUE(all_zero(rct_load("s.rct")));
  EXPECT_EQ(call(0x7A7B6ED4u, "k1"), 0);
  EXPECT_EQ(call(0x7A7B6ED4u, ""), 0);  // keeps the table
  TPage* p = rct_load("s.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(px(p, 1, 0), 0x0a0908u);
}

}  // namespace
