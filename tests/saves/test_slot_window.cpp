// The slot dialog in a real window under the offscreen driver, tried as a player would: synthetic
// clicks and keys at the rectangles that host/ui reports choose a page, a row and OK, or cancel.
#include <SDL.h>

#include <string>
#include <vector>

#include "host/dialog.h"
#include "platform/config.h"
#include "platform/registry.h"
#include "save_window_fixture.h"
#include "script/savedialog.h"
#include "support/event_name.h"

namespace {

// The player of DialogPlayer, and what is checked in every frame: the thumbnail's place and the
// list ending above it, and whether the Auto / Quick page is offered.
struct Player : DialogPlayer {
  using DialogPlayer::DialogPlayer;
  bool thumb_seen = false, thumb_at_place = true, list_above_thumb = true;
  bool auto_quick_tab = false;
};

void play(void* user) {
  Player* p = static_cast<Player*>(user);
  HostRect client{}, thumb{}, last_row{};
  if (host_ui_button_rect("client", &client) && host_ui_button_rect("thumbnail", &thumb)) {
    p->thumb_seen = true;
    p->thumb_at_place &= thumb.x == client.x + 10 && thumb.y == client.y + 202;
    p->list_above_thumb &= host_ui_button_rect("row 9", &last_row) && last_row.y + last_row.h <= thumb.y;
  }
  p->auto_quick_tab |= host_ui_button_rect("Auto / Quick", nullptr);
  p->frame();
}

struct SlotWindow : SaveWindowTest {
  void SetUp() override {
    SaveWindowTest::SetUp();
    host_slot_dialog_clear_presets();
    host_slot_dialog_force_interactive(true);
  }
  void TearDown() override {
    host_slot_dialog_force_interactive(false);
    SaveWindowTest::TearDown();
  }
  // Slot 203 saved with a title of chapter and comment and a 16 x 12 thumbnail.
  void save_203() {
    at_save_point_titled("第二章∵森へ");
    std::vector<uint8_t> px(16 * 12 * 4, 200);
    save_thumb_set(16, 12, px.data());
    ASSERT_EQ(save_file_write(path("velmar_0203.sav").c_str()), 0);
  }
  // The model run in the window while the player takes the steps (through `hook` at every
  // frame): the result.
  int32_t run(int mode, Player& p, HostUiFrameHook hook = play) {
    SlotDialog dlg(mode, 0, 101, slot_source_files());
    host_ui_set_frame_hook(hook, &p);
    bool shown = host_slot_dialog(dlg.view(), dlg.input());
    host_ui_set_frame_hook(nullptr, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(p.next, p.steps.size()) << "every item was drawn and used";
    EXPECT_TRUE(dlg.done());
    EXPECT_FALSE(host_ui_box_active());
    return dlg.result();
  }
};

TEST_F(SlotWindow, AScriptLoadsTheSlotChosenByClicks) {
  save_203();
  Player p{{"Page 2", "row 2", "ロード"}};
  host_ui_set_frame_hook(play, &p);
  begin(".entry\npush.i 0\npush.i 1\nbcall loadsave_dialog 2\nsetd.i @r\n"
        "idle: bcalld time_wait 0\njmp idle\n", "g");
  ASSERT_EQ(passes(1), 0);
  host_ui_set_frame_hook(nullptr, nullptr);
  EXPECT_EQ(p.next, p.steps.size()) << "every item was drawn and clicked";
  EXPECT_EQ(geti("@r"), 203);
  EXPECT_EQ(reg_read_int(cfg_reg_global(), cfg_reg_local(), "LOADSAVEDLG_NumBase", 0), 201);
  EXPECT_TRUE(p.auto_quick_tab) << "the Auto / Quick page is offered when loading";
  EXPECT_TRUE(p.thumb_seen);
  EXPECT_TRUE(p.thumb_at_place) << "the thumbnail 1:1 at (10, 202) of the client area";
  EXPECT_TRUE(p.list_above_thumb);
}

TEST_F(SlotWindow, OkFollowsTheModelAndEveryWayOutEndsTheDialog) {
  save_203();
  struct Case {
    int mode;
    std::vector<std::string> steps;
    int32_t result;
  };
  const Case cases[] = {
      // An empty row cannot be loaded: the disabled OK does nothing; a right click cancels.
      {1, {"Page 2", "row 4", "ロード", "right:client"}, -1},
      {1, {"Page 2", "double:row 2"}, 203},
      {1, {"Page 2", "row 2", "enter"}, 203},
      {1, {"Page 2", "row 2", "キャンセル"}, -1},
      // Saving: every row can be chosen, and there is no Auto / Quick page.
      {0, {"row 4", "セーブ"}, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps.back());
    Player p{c.steps};
    EXPECT_EQ(run(c.mode, p), c.result);
    EXPECT_EQ(p.auto_quick_tab, c.mode == 1);
  }
}

// Two slots whose thumbnails have the same size, selected one after the other: each is drawn with
// its own pixels, though the model reads the second into the buffer of the first.
TEST_F(SlotWindow, EachSelectedSlotShowsItsOwnThumbnail) {
  save_203();
  std::vector<uint8_t> px(16 * 12 * 4, 40);
  save_thumb_set(16, 12, px.data());
  ASSERT_EQ(save_file_write(path("velmar_0204.sav").c_str()), 0);
  struct Looker : Player {
    using Player::Player;
    std::vector<uint32_t> shown;   // each thumbnail colour drawn, once per change
  };
  Looker p{{"Page 2", "row 2", "row 3", "キャンセル"}};
  HostUiFrameHook hook = [](void* user) {
    Looker& l = *static_cast<Looker*>(user);
    HostRect t{};
    if (host_ui_button_rect("thumbnail", &t)) {
      uint32_t v = 0;
      SDL_Rect one{t.x + t.w / 2, t.y + t.h / 2, 1, 1};
      if (SDL_RenderReadPixels(host_window_renderer(), &one, SDL_PIXELFORMAT_RGB888, &v, 4) == 0 &&
          (l.shown.empty() || l.shown.back() != (v & 0xFFFFFF)))
        l.shown.push_back(v & 0xFFFFFF);
    }
    play(user);
  };
  EXPECT_EQ(run(1, p, hook), -1);
  EXPECT_EQ(p.shown, (std::vector<uint32_t>{0xC8C8C8u, 0x282828u}));
}

}  // namespace
