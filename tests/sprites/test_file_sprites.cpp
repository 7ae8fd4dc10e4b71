// Sprites made from picture files, with their alfa companions.
#include "sprites/sprite_fixture.h"

#include "graphics/image.h"
#include "graphics/picread.h"
#include "platform/resfs.h"
#include "support/picture_writer.h"
#include "support/tree_builder.h"

namespace {

// Writes small BMP files into a temporary folder, makes sprites from them through the script
// built-ins, and checks the pages, handles and error boxes that result. SetUp points the file
// system at the folder and empties the picture reader and image cache. Each test then writes its
// pictures with bmp before create_file loads them by name without extension.
class FileSpriteTest : public SpriteTest {
 protected:
  TempDir dir{"sprites"};
  void SetUp() override {
    SpriteTest::SetUp();
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
    picread_reset();
    image_cache_reset();
  }
  // Own state is cleared before the base teardown, the reverse of SetUp.
  void TearDown() override {
    picread_reset();
    image_cache_reset();
    fs_clear_all();
    SpriteTest::TearDown();
  }
  // Every pixel byte gets the same value, so a 24-bit picture with 0x40 is the grey 0x404040; 4 x
  // 2 at 24 bits takes 24 bytes.
  void bmp(const std::string& name, int w, int h, int bits, char value) {
    BmpShape b;
    b.w = w, b.h = h, b.bits = bits;
    b.pixels.assign((size_t)(w * h * (bits / 8)), value);
    tree_write(dir.path(), name, bmp_file(b));
  }
  // Returns the handle the built-in pushed, 0 on failure. The errors are the growth of the message
  // box count during this call, so boxes from earlier calls don't count.
  int32_t create_file(const char* fn, const char* name, int* errors = nullptr) {
    retry_next_errors(4);
    const int before = host_message_box_count();
    stack_push_string(name);
    EXPECT_FALSE(call(fn, 1));
    const int32_t h = pop_int();
    if (errors) *errors = host_message_box_count() - before;
    host_message_box_clear_presets();
    return h;
  }
};

}  // namespace

TEST_F(FileSpriteTest, CompanionBecomesTheAlfaPageAndGoesWithTheSprite) {
  bmp("chr.bmp", 4, 2, 24, 0x40);
  bmp("chr_.bmp", 4, 2, 8, 0x10);
  // Counted before loading, so that the last check also catches a page left behind without a known
  // handle.
  const int pages = page_count();
  int errors = 0;
  const int32_t h = create_file("sprite_create_file", "chr", &errors);
  EXPECT_EQ(errors, 0);
  TSprite* s = sprite_from_handle(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->auto_release, 1);
  EXPECT_EQ(s->src_w, 4);
  ASSERT_NE(s->src_page->alfa_page, nullptr);
  EXPECT_EQ(s->src_page->alfa_page->depth, 8);
  EXPECT_EQ(pix(s->src_page->alfa_page, 0, 0), 0x10u);
  // The handles are copied now because the release frees the sprite and its pages, after which s
  // must not be read.
  const int32_t page = s->src_page->handle, alfa = s->src_page->alfa_page->handle;
  callv("sprite_release", {h});
  EXPECT_EQ(page_check(page), 1);
  EXPECT_EQ(page_check(alfa), 1);
  picread_reset();  // the reader's own decoded page
  EXPECT_EQ(page_count(), pages);
}

TEST_F(FileSpriteTest, CompanionFaultsReleaseWhatWasLoaded) {
  bmp("a.bmp", 4, 2, 24, 0x40);
  bmp("a_.bmp", 5, 2, 8, 0x10);   // another size
  bmp("b.bmp", 4, 2, 24, 0x40);
  bmp("b_.bmp", 4, 2, 24, 0x10);  // not 8 bits
  const int pages = page_count();
  int errors = 0;
  EXPECT_EQ(create_file("sprite_create_file", "a", &errors), 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(create_file("sprite_create_file", "b", &errors), 0);
  EXPECT_EQ(errors, 1);
  // The reader may still hold a decoded page, which would upset the count.
  picread_reset();
  EXPECT_EQ(page_count(), pages);
  EXPECT_EQ(sprite_count(), 0);
}

TEST_F(FileSpriteTest, ExtVariantAndDistributionStandIns) {
  bmp("c.bmp", 6, 3, 24, 0x40);
  const int32_t h = create_file("sprite_create_file_ext", "c");
  TSprite* s = sprite_from_handle(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->transformable, 1);
  ASSERT_NE(s->src_page->alfa_page, nullptr);  // a cleared (fully shown) alfa page
  // (5, 2) is the last pixel of the 6 x 3 page.
  EXPECT_EQ(pix(s->src_page->alfa_page, 5, 2), 0u);

  // Distribution: a missing picture is a silent 1 x 1 stand-in, 8 bits for a name with "_".
  run_mode_set(2);
  int errors = 0;
  TSprite* m = sprite_from_handle(create_file("sprite_create_file", "missing", &errors));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(m->src_page->depth, 32);
  EXPECT_EQ(m->src_w, 1);
  TSprite* m8 = sprite_from_handle(create_file("sprite_create_file", "missing_"));
  ASSERT_NE(m8, nullptr);
  EXPECT_EQ(m8->src_page->depth, 8);
  // A name longer than the name buffer names no file.
  run_mode_set(0);
  EXPECT_EQ(create_file("sprite_create_file", std::string(300, 'x').c_str(), &errors), 0);
  EXPECT_EQ(errors, 1);
}
