// Named save and load through the file chooser (preset answers), the default file name, and
// the slot dialog's model: tabs per mode, the stored page, rows, the OK rules and the result.
#include <cstdio>
#include <map>

#include "host/dialog.h"
#include "host/store.h"
#include "platform/config.h"
#include "platform/registry.h"
#include "save_fixture.h"
#include "script/savedialog.h"
#include "support/config_text.h"
#include "support/event_name.h"

namespace {

std::string cp(const char* utf8) { return utf8_to_cp932(utf8); }

TEST(DefaultName, DateTitleCutAndFullWidthForms) {
  const HostLocalTime when{2014, 3, 3, 14, 5, 0};
  const std::string tail = cp("（14年03月03日 14時05分）.sav");
  struct Case {
    const char* title;
    const char* name;  // before the date
  };
  const Case cases[] = {
      {"第一章", "第一章"},
      {"a/b:c", "a／b：c"},
      {"\\,;*?<>|", "￥，；＊？＜＞｜"},
      {"it's \"so\"", "it”s ”so”"},
      {"前半㊥後半", "前半"},
      {"表示", "表示"},  // a trail byte of 0x5C is part of its character, not a "\"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(save_default_name(cp(c.title).c_str(), when), cp(c.name) + tail);
  }
  // A 511-byte title, twice as long in its full-width form, is cut on a character boundary so that
  // the whole name fits the file buffer.
  for (const std::string& title : {std::string(511, '/'), std::string("a") + std::string(510, '\x82')}) {
    std::string t = title;
    if (t[1] == '\x82')
      for (size_t i = 2; i < t.size(); i += 2) t[i] = '\xA0';  // "a" then double-byte characters
    std::string name = save_default_name(t.c_str(), when);
    ASSERT_LE(name.size(), SAVE_NAME_BUFFER - 1);
    ASSERT_GE(name.size(), SAVE_NAME_BUFFER - 2);
    ASSERT_EQ(name.substr(name.size() - tail.size()), tail);
    size_t i = 0;
    while (i < name.size() - tail.size()) i += cp932_is_lead((unsigned char)name[i]) ? 2 : 1;
    EXPECT_EQ(i, name.size() - tail.size());
  }
}

// Slots of the fake source: a chapter and comment with a date and thumbnail, a comment only, an
// empty slot, the "last" file and the newest quick save.
std::map<int32_t, SlotInfo>& slots() {
  static std::map<int32_t, SlotInfo> m;
  return m;
}
void fake_info(int32_t slot, SlotInfo* out) {
  auto it = slots().find(slot);
  *out = it == slots().end() ? SlotInfo{} : it->second;
}
bool fake_thumb(int32_t slot, int32_t* w, int32_t* h, std::vector<uint8_t>* px) {
  if (slot != 101) return false;
  *w = 4;
  *h = 2;
  px->assign(32, 7);
  return true;
}
const SlotSource kFake{fake_info, fake_thumb};

struct SlotModel : ::testing::Test {
  void SetUp() override {
    slots() = {{101, {cp("第一章∵はじめに"), "14/03/03 14:05:00"}},
               {103, {cp("コメントのみ"), "14/03/04 09:00:00"}},
               {104, {cp("日付なし"), ""}},
               {10001, {"auto", "14/03/05 10:00:00"}},
               {10003, {"", "14/03/05 11:00:00"}}};
  }
};

TEST_F(SlotModel, TabsFollowTheModeAndTheStoredPage) {
  struct Case {
    int mode;
    int32_t stored;
    int tabs;
    int32_t base;
  };
  const Case cases[] = {{1, 101, 11, 101}, {0, 101, 10, 101}, {1, 1101, 11, 1101}, {0, 1101, 10, 101},
                        {1, 501, 11, 501},  {0, 555, 10, 101}, {1, 0, 11, 101},     {1, 1201, 11, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.stored);
    SlotDialog d(c.mode, 0, c.stored, kFake);
    EXPECT_EQ(d.view().tab_count, c.tabs);
    EXPECT_EQ(d.base(), c.base);
    EXPECT_EQ(d.view().tab, (c.base - 101) / 100);
  }
  SlotDialog d(1, 0, 101, kFake);
  EXPECT_STREQ(d.view().tabs[10], "Auto / Quick");
  EXPECT_EQ(d.view().ok_label, cp("ロード"));
  EXPECT_FALSE(d.view().ok_enabled);
  d.tab_set(9);
  EXPECT_EQ(d.base(), 1001);
  EXPECT_EQ(d.view().cells[9][0], "100");
}

TEST_F(SlotModel, RowsSplitTitlesAndMarkTheNewSlot) {
  SlotDialog d(0, 103, 101, kFake);
  const auto& c = d.view().cells;
  EXPECT_EQ(c[0][0], "  1");
  EXPECT_EQ(c[0][1], cp("第一章"));
  EXPECT_EQ(c[0][2], cp("はじめに"));
  EXPECT_EQ(c[0][3], "14/03/03 14:05:00");
  EXPECT_EQ(c[2][1], "");
  EXPECT_EQ(c[2][2], cp("コメントのみ"));
  EXPECT_EQ(c[2][4], "NEW");
  EXPECT_EQ(c[0][4], "");
  EXPECT_EQ(c[9][0], " 10");
  EXPECT_EQ(c[9][2], "");
  // The Auto / Quick page of the load dialog.
  SlotDialog l(1, 0, 1101, kFake);
  const auto& q = l.view().cells;
  const char* labels[] = {"Auto", "", "Q 01", "Q 02", "Q 03", "Q 04", "Q 05", "Q 06", "Q 07", "Q 08"};
  const int32_t slot_of[] = {10001, -1, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10010};
  for (int r = 0; r < 10; r++) {
    EXPECT_EQ(q[r][0], labels[r]) << r;
    EXPECT_EQ(l.slot_of(r), slot_of[r]) << r;
  }
  EXPECT_EQ(q[0][4], "NEW");  // the "last" file has a title
  EXPECT_EQ(q[2][4], "NEW");  // the newest quick save has a date
  EXPECT_EQ(q[3][4], "");
}

TEST_F(SlotModel, OkFollowsTheModeAndTheSlotsDate) {
  struct Case {
    int mode;
    int32_t base;
    int row;
    bool ok;
    int32_t result;
  };
  const Case cases[] = {
      {1, 101, 0, true, 101},    {1, 101, 1, false, -1},  {1, 101, 3, false, -1},  // missing, no date
      {0, 101, 1, true, 102},    {0, 101, 3, true, 104},  {1, 1101, 0, true, 10001},
      {1, 1101, 1, false, -1},   {1, 1101, 2, true, 10003}, {1, 1101, 3, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.base << " row " << c.row);
    SlotDialog d(c.mode, 0, c.base, kFake);
    d.select(c.row);
    d.frame();
    EXPECT_EQ(d.view().ok_enabled, c.ok);
    EXPECT_EQ(d.result(), c.result);
    d.ok();
    EXPECT_EQ(d.done(), c.ok);
  }
  // The selected slot's texts and thumbnail; no selection, or the empty row of the Auto / Quick
  // page, empties the three texts again.
  slots()[10001].title = cp("自動∵終わり");
  SlotDialog q(1, 0, 1101, kFake);
  q.select(0);
  q.frame();
  EXPECT_EQ(q.view().chapter, cp("自動"));
  q.select(1);
  q.frame();
  EXPECT_EQ(q.view().chapter, "");
  EXPECT_EQ(q.view().comment, "");
  SlotDialog d(1, 0, 101, kFake);
  d.select(0);
  d.frame();
  EXPECT_EQ(d.view().chapter, cp("第一章"));
  EXPECT_EQ(d.view().comment, cp("はじめに"));
  EXPECT_EQ(d.view().thumb_w, 4);
  ASSERT_NE(d.view().thumb, nullptr);
  d.select(-1);
  d.frame();
  EXPECT_EQ(d.view().chapter, "");
  EXPECT_EQ(d.view().comment, "");
  EXPECT_EQ(d.view().date, "");
  EXPECT_EQ(d.view().thumb, nullptr);
  EXPECT_EQ(d.result(), -1);
  // Activating a row that cannot be chosen leaves the dialog open; a right click cancels.
  d.activate(1);
  EXPECT_FALSE(d.done());
  d.activate(0);
  EXPECT_TRUE(d.done());
  EXPECT_EQ(d.result(), 101);
  SlotDialog e(1, 0, 101, kFake);
  e.select(0);
  e.frame();
  e.cancel();
  EXPECT_TRUE(e.done());
  EXPECT_EQ(e.result(), -1);
}

struct NamedSaves : SaveTest {
  TempDir store{"velmar-store"};
  void SetUp() override {
    SaveTest::SetUp();
    store_set_dir(store.path().c_str());
    host_file_dialog_clear_presets();
    host_slot_dialog_clear_presets();
    save_dialog_folder_forget();
  }
  void TearDown() override {
    host_file_dialog_clear_presets();
    host_slot_dialog_clear_presets();
    store_set_dir(nullptr);
    SaveTest::TearDown();
  }
  // A game at its save point with the title "第一章∵はじめに".
  void at_save_point() { at_save_point_titled("第一章∵はじめに"); }
};

TEST_F(NamedSaves, SaveAsWritesTheChosenFileAndRemembersItsFolder) {
  at_save_point();
  host_file_dialog_preset(path("mine").c_str());
  EXPECT_EQ(save_named_save(), 0);
  EXPECT_TRUE(host_file_dialog_seen().save);
  EXPECT_EQ(host_file_dialog_seen().folder, root.string() + "\\savedata");
  EXPECT_EQ(host_file_dialog_seen().default_name.rfind(cp("第一章∵はじめに（"), 0), 0u);
  EXPECT_GT(bytes(path("mine.sav")).size(), 16u);
  // The next chooser opens in the chosen folder; a long path and Cancel save nothing.
  std::filesystem::create_directory(root / "other");
  host_file_dialog_preset((root.string() + "\\other\\x.sav").c_str());
  EXPECT_EQ(save_named_save(), 0);
  host_file_dialog_preset((root.string() + "\\savedata\\" + std::string(200, 'n')).c_str());
  int before = boxes();
  EXPECT_EQ(save_named_save(), -1);
  EXPECT_EQ(host_file_dialog_seen().folder, root.string() + "\\other");
  EXPECT_EQ(boxes(), before + 1);
  EXPECT_TRUE(last_box_has("ファイル名が長すぎます"));
  host_file_dialog_preset(nullptr);
  EXPECT_EQ(save_named_save(), -1);
  EXPECT_EQ(boxes(), before + 1);
  // With saving disabled by the configuration nothing is written: not reported as saved, and a
  // just-loaded game stays just loaded.
  config_load_text("LOADSAVEDISABLE 1\n");
  save_just_loaded_set(true);
  host_file_dialog_preset(path("off").c_str());
  int rc = save_named_save();
  config_text_done();
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(save_just_loaded());
  EXPECT_FALSE(hostfs_stat(path("off.sav").c_str()).exists);
  // A player is there but no window to draw the chooser in: the dialog failed.
  int shown = boxes();
  host_file_dialog_force_interactive(true);
  EXPECT_EQ(save_named_save(), -1);
  host_file_dialog_force_interactive(false);
  EXPECT_EQ(boxes(), shown + 1);
  EXPECT_TRUE(last_box_has("エラーです"));
  // A file chosen in the top folder: the next chooser opens there.
  char chosen[SAVE_NAME_BUFFER];
  host_file_dialog_preset("/velmar-top.sav");
  ASSERT_EQ(save_file_dialog(chosen, sizeof chosen, 0, ""), 0);
  EXPECT_STREQ(chosen, "/velmar-top.sav");
  host_file_dialog_preset(nullptr);
  EXPECT_EQ(save_file_dialog(chosen, sizeof chosen, 0, ""), 1);
  EXPECT_EQ(host_file_dialog_seen().folder, "/");
}

TEST_F(NamedSaves, LoadAsStartsOnlyFromASoundSaveFile) {
  at_save_point();
  ASSERT_EQ(save_file_write(path("good.sav").c_str()), 0);
  std::vector<uint8_t> good = bytes(path("good.sav"));
  std::vector<uint8_t> foreign = good, damaged(good.begin(), good.begin() + 600);
  foreign[3] = '?';
  write_bytes(path("foreign.sav"), foreign);
  write_bytes(path("damaged.sav"), damaged);
  struct Case {
    const char* file;
    int result;
    int boxes;
  };
  const Case cases[] = {{"foreign.sav", -1, 0}, {"damaged.sav", -1, 1}, {"none.sav", -1, 1}, {"good.sav", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host_file_dialog_preset(path(c.file).c_str());
    save_just_loaded_set(false);
    int before = boxes();
    EXPECT_EQ(save_named_load(), c.result);
    EXPECT_EQ(boxes(), before + c.boxes);
    EXPECT_EQ(save_just_loaded(), c.result == 0);
  }
  EXPECT_FALSE(host_file_dialog_seen().save);
  EXPECT_EQ(host_file_dialog_seen().default_name, "");
  // The built-in: the pass ends with the load (the thread goes no further).
  host_file_dialog_preset(path("good.sav").c_str());
  begin(".entry\nbcall load_as_dialog 0\nsetd.i @r\nidle: bcalld time_wait 0\njmp idle\n", "g");
  EXPECT_EQ(passes(1), VM_LOAD);
  vm_state = 0;
  EXPECT_EQ(save_file_load(), 0);
}

TEST_F(NamedSaves, TheSlotDialogBuiltinGivesThePresetSlotAndKeepsThePage) {
  at_save_point();
  ASSERT_EQ(save_file_write(path("velmar_0205.sav").c_str()), 0);
  const char* game = ".entry\npush.i 0\npush.i 1\nbcall loadsave_dialog 2\nsetd.i @r\n"
                     "idle: bcalld time_wait 0\njmp idle\n";
  struct Case {
    int preset;
    int32_t result;
  };
  const Case cases[] = {{205, 205}, {206, -1}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    host_slot_dialog_preset(c.preset);
    begin(game, "g");
    ASSERT_EQ(passes(1), 0);
    EXPECT_EQ(geti("@r"), c.result);
  }
  // Headless without a preset: cancelled at once; the page of the chosen slot was kept.
  begin(game, "g");
  ASSERT_EQ(passes(1), 0);
  EXPECT_EQ(geti("@r"), -1);
  EXPECT_EQ(reg_read_int(cfg_reg_global(), cfg_reg_local(), "LOADSAVEDLG_NumBase", 0), 201);
}

TEST_F(NamedSaves, TheSlotFilesGiveTitlesDatesAndThumbnailsCheckedAgainstTheFile) {
  at_save_point();
  const uint8_t wide[2 * 2 * 4] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  const uint8_t narrow[1 * 3 * 4] = {21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0};
  save_thumb_set(2, 2, wide);
  ASSERT_EQ(save_file_write(path("velmar_0101.sav").c_str()), 0);
  ASSERT_EQ(save_file_write(path("velmar_quick2.sav").c_str()), 0);
  save_thumb_set(1, 3, narrow);
  ASSERT_EQ(save_file_write(path("velmar_0102.sav").c_str()), 0);
  std::vector<uint8_t> good = bytes(path("velmar_0101.sav"));
  // Sides that the file is too short for; another program's file.
  std::vector<uint8_t> cut(good.begin(), good.begin() + SAVE_HEADER_SIZE + sizeof wide - 1), foreign = good;
  foreign[0] = 'X';
  write_bytes(path("velmar_0103.sav"), cut);
  write_bytes(path("velmar_0104.sav"), foreign);
  // The quick-save ring's place as the dialog opens: slot 10003, the newest, is quick2.
  reg_write_int(cfg_reg_global(), cfg_reg_local(), "QuickNum", 2);
  struct Case {
    int32_t base;
    int row;
    bool dated;
    int32_t thumb_h;  // 0: none
    const uint8_t* pixels;
  };
  // Each thumbnail read into the buffer of the one shown before it, of another size or none.
  const Case cases[] = {{101, 0, true, 2, wide},       {101, 1, true, 3, narrow}, {101, 0, true, 2, wide},
                        {101, 2, true, 0, nullptr},    {101, 3, false, 0, nullptr},
                        {101, 4, false, 0, nullptr},   {1101, 2, true, 2, wide}};
  SlotDialog d(1, 0, 101, slot_source_files());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " row " << c.row);
    if (d.base() != c.base) d.tab_set((c.base - 101) / 100);
    d.select(c.row);
    d.frame();
    EXPECT_EQ(d.view().cells[c.row][3].empty(), !c.dated);
    EXPECT_EQ(d.view().cells[c.row][1], c.dated ? cp("第一章") : "");
    EXPECT_EQ(d.view().thumb_h, c.thumb_h);
    if (!c.pixels) {
      EXPECT_EQ(d.view().thumb, nullptr);
      continue;
    }
    ASSERT_NE(d.view().thumb, nullptr);
    size_t n = size_t(d.view().thumb_w) * size_t(c.thumb_h) * 4;
    EXPECT_EQ(std::vector<uint8_t>(d.view().thumb, d.view().thumb + n), std::vector<uint8_t>(c.pixels, c.pixels + n));
  }
}

}  // namespace
