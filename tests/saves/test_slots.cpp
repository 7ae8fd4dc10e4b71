// Save slots: file names of the numbered, quick and "last" slots, saving and loading through
// the built-ins, titles and dates, copying and deleting, and thumbnails on pages.
#include <array>
#include <cstdlib>
#include <map>

#include "platform/bytes.h"
#include "save_fixture.h"
#include "script/saveslot.h"
#include "script/vm.h"

namespace {

// Fixes how a slot number picks its file. Any negative number and 10001 give the "last" file, 0 to
// 9999 give a four-digit numbered file, and the other numbers from 10000 up give a quick file that
// also depends on the quick counter.
TEST(SlotFiles, NumberedQuickAndLastFiles) {
  // The quick rows all fit (quick - (n - 10003)) mod 8, taken as 0 to 7. With quick = 5, 10003
  // gives 5, 10004 gives 4, and 10010 gives 5 - 7 = -2, which wraps to 6. The extreme values check
  // that neither operand breaks the wrapping.
  const struct {
    int32_t n, quick;
    const char* file;
  } cases[] = {
      {-1, 0, "velmar_last.sav"},
      {-500, 3, "velmar_last.sav"},
      {10001, 5, "velmar_last.sav"},
      {0, 5, "velmar_0000.sav"},
      {7, 5, "velmar_0007.sav"},
      {9999, 5, "velmar_9999.sav"},
      {10003, 5, "velmar_quick5.sav"},
      {10004, 5, "velmar_quick4.sav"},
      {10010, 5, "velmar_quick6.sav"},
      {10000, 5, "velmar_quick0.sav"},
      {10003, 0, "velmar_quick0.sav"},
      {INT32_MAX, 5, "velmar_quick1.sav"},
      {10003, INT32_MIN, "velmar_quick0.sav"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(slot_file(c.n, c.quick), std::string("savedata\\") + c.file) << c.n << " " << c.quick;
  // The numbered form gives no number a special meaning: 10001 is not the "last" file here and -1
  // is simply formatted. The minus sign counts toward the four characters, hence -001.
  EXPECT_EQ(slot_file_numbered(10001), "savedata\\velmar_10001.sav");
  EXPECT_EQ(slot_file_numbered(-1), "savedata\\velmar_-001.sav");
}

TEST(SlotFiles, DateTextInLocalTime) {
  const char* tz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards tz only
  // tells whether the variable was set at all, so that an unset TZ is unset again rather than left
  // empty.
  std::string old = tz ? tz : "";
  // POSIX counts offsets west of Greenwich, so JST-9 means nine hours ahead of UTC. tzset makes
  // the C library take up the change.
  setenv("TZ", "JST-9", 1);
  tzset();
  EXPECT_EQ(slot_date_text(1393823100), "14/03/03 14:05:00");  // 05:05 UTC
  // One second before 2000 in UTC is already 08:59:59 on 1 January in this zone, so the two-digit
  // year must wrap to 00.
  EXPECT_EQ(slot_date_text(946684799), "00/01/01 08:59:59");
  EXPECT_EQ(slot_date_text(-2209024800), "-1/12/31 23:00:00");  // a year before 1900, as printf has it
  if (tz)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// An 8 x 8 image whose pixel (x, y) holds B = x, G = y, R = 8 x + y.
std::vector<uint8_t> grid() {
  std::vector<uint8_t> img(8 * 8 * 4, 0);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t* p = &img[size_t((y * 8 + x) * 4)];
      // Blue and green step by 16 per pixel and reach 112; red reaches 8 * 7 + 7 = 63. Nothing
      // wraps in a byte, and red differs for every pixel, so a sample taken from the wrong place
      // changes the sums.
      p[0] = uint8_t(x * 16);
      p[1] = uint8_t(y * 16);
      p[2] = uint8_t(8 * x + y);
      // Differs from the 0xEE that the filter test puts in its output, so a fourth byte copied
      // from the source would show.
      p[3] = 0x77;
    }
  return img;
}

TEST(SlotFiles, ThumbnailFilterAveragesFourSamplesOfEachBlock) {
  std::vector<uint8_t> img = grid();
  std::vector<uint8_t> out(2 * 2 * 4, 0xEE);
  // Stride 32 is 8 pixels of 4 bytes. Reducing the whole 8 x 8 image to 2 x 2 makes each block 4 x
  // 4 pixels.
  thumb_filter(img.data(), 32, 8, 8, 0, 0, 8, 8, 2, 2, out.data());
  // Block (1, 1) starts at (4, 4); its samples are at (0,0), (1,2), (2,3) and (3,1) from there.
  const int sx[4] = {4, 5, 6, 7}, sy[4] = {4, 6, 7, 5};
  unsigned b = 0, g = 0, r = 0;
  for (int k = 0; k < 4; k++) {
    b += sx[k] * 16;
    g += sy[k] * 16;
    r += 8 * sx[k] + sy[k];
  }
  const uint8_t* p = &out[(1 * 2 + 1) * 4];
  // The sum is shifted after adding, so the average is cut, not rounded: blue is 352 >> 2 = 88,
  // and red is 198 >> 2 = 49 rather than 49.5.
  EXPECT_EQ(p[0], b >> 2);
  EXPECT_EQ(p[1], g >> 2);
  EXPECT_EQ(p[2], r >> 2);
  EXPECT_EQ(p[3], 0xEE);  // the fourth byte is not the filter's
  // A source rectangle half outside the image: those samples read as 0.
  thumb_filter(img.data(), 32, 8, 8, -4, 0, 8, 8, 2, 2, out.data());
  // With the source starting at x = -4, the left block covers columns -4 to -1 and is black, while
  // the right one covers columns 0 to 3 and averages to 24.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[4 + 0], (0 + 16 + 32 + 48) >> 2);
}

// Pages as the thumbnail built-ins see them, without the graphics module: handle -> pixels.
struct FakePage {
  int32_t w, h, depth;
  std::vector<uint8_t> bits;
  // Handle of the page holding this page's alfa, as page 2 names page 4 in the last test; 0 where
  // none is set.
  int32_t alfa = 0;
};
// The fake hooks take no context argument, so the pages and the log of dirty rectangles live at
// namespace scope. They outlast a test, which is why SetUp clears both.
std::map<int32_t, FakePage> pages;
std::vector<std::array<int32_t, 5>> dirty;

// Hands out a pointer into the page's own vector, so what a built-in writes is seen directly in
// pages. Replacing or resizing that vector would leave the pointer dangling. Rows have no padding,
// and an unknown handle gives false.
bool fake_access(int32_t handle, PageAccess* out) {
  auto it = pages.find(handle);
  if (it == pages.end()) return false;
  FakePage& p = it->second;
  int32_t bpp = p.depth / 8;
  *out = PageAccess{p.bits.data(), p.w, p.h, p.w * bpp, p.depth, p.alfa};
  return true;
}
// Page 1 is the screen, so a thumbnail made without naming a page is taken from the grid image.
int32_t fake_screen() { return 1; }
void fake_dirty(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  dirty.push_back({handle, x, y, w, h});
}

struct Slots : SaveTest {
  void SetUp() override {
    SaveTest::SetUp();
    // Starts from the hooks already installed and replaces three, so the other graphics hooks stay
    // as they were.
    GraphicsHooks g = graphics_hooks();
    g.page_access = fake_access;
    g.screen_page = fake_screen;
    g.page_dirty = fake_dirty;
    hooks_set_graphics(g);
    pages.clear();
    dirty.clear();
    // Page 1 is the 32-bit source, page 2 a smaller 32-bit target where clipping can be seen, and
    // page 3 an 8-bit page that the thumbnail built-ins must refuse.
    pages[1] = FakePage{8, 8, 32, grid()};
    pages[2] = FakePage{4, 4, 32, std::vector<uint8_t>(64, 0)};
    pages[3] = FakePage{4, 4, 8, std::vector<uint8_t>(16, 0)};
  }
  void TearDown() override {
    hooks_reset_all();
    bind_all();
    SaveTest::TearDown();
  }
  // Runs a script to its wait, each in an object of its own name (an object written again
  // within the same second would not be read again); the results are in "@" variables.
  int run_script(const std::string& body) {
    begin(".entry\n" + body + "\nw: bcalld time_wait 0\njmp w\n", "s" + std::to_string(++scripts));
    // The result is 0 when the script reached its waiting loop and VM_LOAD when load_slot ended
    // the pass with a load.
    return passes(1);
  }
  int scripts = 0;
};

// The script saves to slot 1 before saving is enabled and to slot 2 after it, so the file of slot
// 2 alone may exist.
TEST_F(Slots, SaveSlotWritesOnlyWhileSavingIsEnabledAndSkipsTheLastFileRightAfterALoad) {
  ASSERT_EQ(run_script(R"(
    push.s "chapter"
    bcalld save_point 1
    push.i 1
    bcalld save_slot 1
    bcalld save_enable 0
    bcalld load_enable 0
    push.s "chapter"
    bcalld save_point 1
    push.i 2
    bcalld save_slot 1
  )"),
            0);
  EXPECT_FALSE(std::filesystem::exists(root / "savedata" / "velmar_0001.sav"));
  EXPECT_TRUE(std::filesystem::exists(root / "savedata" / "velmar_0002.sav"));
  save_just_loaded_set(true);
  std::string last = path("velmar_last.sav");
  // The comma expression pushes the argument first and then yields 1, the argument count. This
  // save is skipped but uses up the just-loaded flag, so the next one, to 10001 and thus the same
  // file, is written.
  builtin_call(0x89018DD1, (stack_push_int(-1), 1), true);  // save_slot(-1)
  EXPECT_TRUE(bytes(last).empty());
  EXPECT_FALSE(save_just_loaded());
  builtin_call(0x89018DD1, (stack_push_int(10001), 1), true);
  EXPECT_FALSE(bytes(last).empty());
}

TEST_F(Slots, LoadSlotStartsALoadOnlyForASoundFile) {
  ASSERT_EQ(run_script(R"(
    bcalld save_enable 0
    bcalld load_enable 0
    push.i 5
    setd.i @five
    bcalld save_point 0
    push.i 3
    bcalld save_slot 1
    push.i 4
    bcall load_slot 1
    setd.i @missing
  )"),
            0);
  EXPECT_EQ(geti("@missing"), -1);
  std::vector<uint8_t> f = bytes(path("velmar_0003.sav"));
  // One missing byte at the end is enough to make the file damaged.
  f.resize(f.size() - 1);
  write_bytes(path("velmar_0004.sav"), f);
  // A damaged file: -1 and the game goes on.
  run_script("push.i 4\nbcall load_slot 1\nsetd.i @damaged");
  EXPECT_EQ(geti("@damaged"), -1);
  EXPECT_FALSE(save_just_loaded());
  // A sound file: the pass ends with 2, and the restart loop's load brings the save back.
  EXPECT_EQ(run_script("push.i 3\nbcall load_slot 1\nsetd.i @started"), VM_LOAD);
  EXPECT_TRUE(save_just_loaded() && save_enabled() && save_point_enabled());
  // The reset comes before the load, so that the 5 read afterwards is meant to come from the file
  // of slot 3 and not from the earlier script.
  vm_reset();
  ASSERT_EQ(save_file_load(), 0);
  EXPECT_EQ(geti("@five"), 5);
}

TEST_F(Slots, TitlesDatesCopiesAndDeletes) {
  ASSERT_EQ(run_script(R"(
    bcalld save_enable 0
    bcalld load_enable 0
    push.s "first∵one"
    bcalld save_point 1
    push.i 1
    bcalld save_slot 1
    push.i 1
    bcall slot_title$ 1
    setd.s @t1
    push.i 2
    bcall slot_title$ 1
    setd.s @t2
    push.i 2
    bcall slot_date$ 1
    setd.s @d2
    push.s "new"
    push.i 2
    bcall slot_title_set 2
    setd.i @set2
    bcall save_point_title$ 0
    setd.s @snap
  )"),
            0);
  // Script strings are CP932 while this source is UTF-8, so the expected text is converted first.
  EXPECT_EQ(gets("@t1"), utf8_to_cp932("first∵one"));
  EXPECT_EQ(gets("@t2"), "");
  EXPECT_EQ(gets("@d2"), "");
  // Setting the title of an empty slot still returns 0, but must not create a file for it.
  EXPECT_EQ(geti("@set2"), 0);
  EXPECT_FALSE(std::filesystem::exists(root / "savedata" / "velmar_0002.sav"));
  EXPECT_EQ(gets("@snap"), utf8_to_cp932("first∵one"));

  // Renaming keeps the file's time; copying gives the copy the source's time.
  std::string one = path("velmar_0001.sav");
  {
    std::vector<uint8_t> b = bytes(one);
    HostFsWriter w;
    ASSERT_TRUE(w.open(one.c_str()));
    w.write(b.data(), b.size());
    // The same bytes are written back with a known old time, so a rename or copy that stamped the
    // current time would be noticed.
    w.set_mtime_ns(int64_t(1393823100) * 1000000000);
    ASSERT_EQ(w.commit(), 0);
  }
  std::string longer(600, 'x');
  ASSERT_EQ(run_script("push.s \"" + longer +
                       "\"\npush.i 1\nbcalld slot_title_set 2\n"
                       "push.i 2\npush.i 1\nbcall copy_slot 2\nsetd.i @copied\n"
                       "push.i 1\npush.i 1\nbcall copy_slot 2\nsetd.i @self\n"
                       "push.i 2\nbcall slot_title$ 1\nsetd.s @t2\n"),
            0);
  // A real copy and a copy of a slot onto itself both return -1, so the result proves nothing
  // about the file; the comparisons below do. The source slot is pushed last.
  EXPECT_EQ(geti("@copied"), -1);
  EXPECT_EQ(geti("@self"), -1);
  // The 600-character title is cut to 511 bytes. Slot 2 shows it because the copy was made after
  // the rename.
  EXPECT_EQ(gets("@t2"), std::string(511, 'x'));
  EXPECT_EQ(hostfs_stat(one.c_str()).mtime, 1393823100);
  EXPECT_EQ(hostfs_stat(path("velmar_0002.sav").c_str()).mtime, 1393823100);
  EXPECT_EQ(bytes(path("velmar_0002.sav")), bytes(one));
  EXPECT_EQ(save_file_check(bytes(one).data(), bytes(one).size()), nullptr);

  ASSERT_EQ(run_script("push.i 2\nbcall delete_slot 1\nsetd.i @del\n"
                       "push.i 2\nbcall delete_slot 1\nsetd.i @again\n"),
            0);
  // Deleting returns -1 both for a slot that had a file and for one already empty.
  EXPECT_EQ(geti("@del"), -1);
  EXPECT_EQ(geti("@again"), -1);
  EXPECT_FALSE(std::filesystem::exists(root / "savedata" / "velmar_0002.sav"));
  EXPECT_TRUE(std::filesystem::exists(root / "savedata" / "velmar_0001.sav"));
}

TEST_F(Slots, SavingSwitches) {
  ASSERT_EQ(run_script(R"(
    bcall save_disabled 0
    setd.i @d0
    bcalld save_enable 0
    bcall save_disabled 0
    setd.i @d1
    bcall save_enable_take 0
    setd.i @take1
    bcall save_enable_take 0
    setd.i @take0
    bcalld load_enable 0
    bcall load_enable_take 0
    setd.i @ltake1
    bcall load_enable_take 0
    setd.i @ltake0
  )"),
            0);
  EXPECT_EQ(geti("@d0"), 1);
  EXPECT_EQ(geti("@d1"), 0);
  // The take built-ins return the switch and clear it in one step, so the second call gives 0.
  EXPECT_EQ(geti("@take1"), 1);
  EXPECT_EQ(geti("@take0"), 0);
  EXPECT_EQ(geti("@ltake1"), 1);
  EXPECT_EQ(geti("@ltake0"), 0);
}

TEST_F(Slots, ThumbnailsGoIntoTheSaveAndBackOntoPages) {
  ASSERT_EQ(run_script(R"(
    bcalld save_enable 0
    bcalld load_enable 0
    push.i 2
    push.i 2
    bcalld save_thumb_make 2
    bcalld save_point 0
    push.i 1
    bcalld save_slot 1
    push.i 2
    push.i 1
    push.i 2
    bcall save_thumb_draw 3
    setd.i @drawn
    push.i 9
    push.i 9
    push.i 2
    bcall save_thumb_draw 3
    setd.i @outside
    push.i 0
    push.i 0
    push.i 2
    push.i 1
    bcall save_thumb_load 4
    setd.i @loaded
    push.i 0
    push.i 0
    push.i 2
    push.i 5
    bcall save_thumb_load 4
    setd.i @none
  )"),
            0);
  EXPECT_EQ(geti("@drawn"), 0);
  EXPECT_EQ(geti("@outside"), -1);
  EXPECT_EQ(geti("@loaded"), 0);
  EXPECT_EQ(geti("@none"), -1);
  // The filter leaves fourth bytes alone, so the zeros here also require that the saved thumbnail
  // holds 0 in them.
  std::vector<uint8_t> want(16, 0);
  thumb_filter(grid().data(), 32, 8, 8, 0, 0, 8, 8, 2, 2, want.data());
  std::vector<uint8_t> f = bytes(path("velmar_0001.sav"));
  EXPECT_EQ(int32_t(bytes_rd32(&f[SAVE_AT_THUMB_W])), 2);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + SAVE_HEADER_SIZE, f.begin() + SAVE_HEADER_SIZE + 16),
            want);
  const FakePage& p2 = pages[2];
  // The load at (0, 0) fills rows 0 and 1 of page 2, so its first 8 bytes are the top row of two
  // pixels. Row 2 still holds the earlier drawing.
  EXPECT_EQ(std::vector<uint8_t>(p2.bits.begin(), p2.bits.begin() + 8),
            std::vector<uint8_t>(want.begin(), want.begin() + 8));
  // Drawn at (1, 2) first: row 2 of page 2 from column 1 holds the top row.
  EXPECT_EQ(p2.bits[size_t(2 * 16 + 4)], want[0]);
  ASSERT_GE(dirty.size(), 2u);
  // Arguments are pushed last to first: 2, 1, 2 means page 2, x = 1, y = 2. The draw at (9, 9)
  // marked nothing, so the next entry is the load's.
  EXPECT_EQ(dirty[0], (std::array<int32_t, 5>{2, 1, 2, 2, 2}));
  EXPECT_EQ(dirty[1], (std::array<int32_t, 5>{2, 0, 0, 2, 2}));

  // A size of 0 leaves no thumbnail, and the next save holds none.
  ASSERT_EQ(run_script(R"(
    bcalld save_enable 0
    bcalld load_enable 0
    push.i 5
    push.i 0
    bcalld save_thumb_make 2
    bcalld save_point 0
    push.i 1
    bcalld save_slot 1
    push.i 0
    push.i 0
    push.i 2
    bcall save_thumb_draw 3
    setd.i @gone
  )"),
            0);
  EXPECT_EQ(geti("@gone"), -1);
  f = bytes(path("velmar_0001.sav"));
  EXPECT_EQ(int32_t(bytes_rd32(&f[SAVE_AT_THUMB_W])), 0);
  EXPECT_EQ(save_file_check(f.data(), f.size()), nullptr);
}

TEST_F(Slots, ThumbnailBuiltinsReportPagesTheyCannotUse) {
  // One report for each call: a page that does not exist, an 8-bit source, an 8-bit page to draw
  // on, then make_thumbnail with a missing and with an 8-bit target.
  expect_reports(5);
  ASSERT_EQ(run_script(R"(
    push.i 7
    push.i 2
    push.i 2
    bcalld save_thumb_make 3
    push.i 3
    push.i 2
    push.i 2
    bcalld save_thumb_make 3
    push.i 0
    push.i 0
    push.i 3
    bcall save_thumb_draw 3
    setd.i @draw8
    push.i 2
    push.i 2
    push.i 0
    push.i 0
    push.i 99
    push.i 4
    push.i 4
    push.i 0
    push.i 0
    push.i 1
    bcalld make_thumbnail 10
    push.i 2
    push.i 2
    push.i 0
    push.i 0
    push.i 3
    push.i 8
    push.i 8
    push.i 0
    push.i 0
    push.i 1
    bcalld make_thumbnail 10
  )"),
            0);
  EXPECT_EQ(boxes(), 5);
  EXPECT_TRUE(last_box_has("make_thumbnail: 32Bitのみのサポートです"));
  int32_t w, h;
  const uint8_t* px;
  // The refused calls must leave no thumbnail behind and mark no page dirty.
  EXPECT_FALSE(save_thumb_get(&w, &h, &px));
  EXPECT_EQ(geti("@draw8"), -1);
  EXPECT_TRUE(dirty.empty());
}

TEST_F(Slots, MakeThumbnailCopiesTheFilteredRectangleAndShowsItsAlfa) {
  pages[4] = FakePage{4, 4, 8, std::vector<uint8_t>(16, 255)};
  pages[2].alfa = 4;
  ASSERT_EQ(run_script(R"(
    push.i 2
    push.i 2
    push.i 3
    push.i 3
    push.i 2
    push.i 8
    push.i 8
    push.i 0
    push.i 0
    push.i 1
    bcall make_thumbnail 10
    setd.i @r
  )"),
            0);
  EXPECT_EQ(geti("@r"), 0);
  std::vector<uint8_t> want(16, 0);
  thumb_filter(grid().data(), 32, 8, 8, 0, 0, 8, 8, 2, 2, want.data());
  const FakePage& p2 = pages[2];
  // The 2 x 2 result placed at (3, 3) of a 4 x 4 page keeps its top left pixel. Its blue is 96 >>
  // 2 = 24, which differs from the zeros the page began with.
  EXPECT_EQ(p2.bits[size_t(3 * 16 + 3 * 4)], want[0]);  // only (3, 3) lies inside
  // Byte 15 is (3, 3) of the alfa page, set to 0 by the call; its neighbour keeps 255, so the alfa
  // is clipped to the same single pixel.
  EXPECT_EQ(pages[4].bits[15], 0);
  EXPECT_EQ(pages[4].bits[14], 255);
  ASSERT_EQ(dirty.size(), 1u);  // the alfa page; the colour page is not marked
  EXPECT_EQ(dirty[0], (std::array<int32_t, 5>{4, 3, 3, 1, 1}));
}

}  // namespace
