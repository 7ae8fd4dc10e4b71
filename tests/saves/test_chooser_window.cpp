// Named save and load through the file chooser in a real window under the offscreen driver, tried
// as a player would: synthetic typing, keys and clicks at the rectangles that host/ui reports
// name a file, move between folders, answer the overwrite question and press the buttons.
#include <SDL.h>

#include <string>
#include <vector>

#include "host/dialog.h"
#include "host/ime.h"
#include "host/store.h"
#include "host/ui.h"
#include "platform/wnd.h"
#include "save_fixture.h"
#include "script/savedialog.h"
#include "support/event_name.h"
#include "support/window_fixture.h"

namespace {

std::string cp(const char* utf8) { return utf8_to_cp932(utf8); }

// What the player does, one step a few frames after the other, each once its item is drawn:
// "type:<text>" types text, "ctrl+a" selects the whole field, "enter" and "escape" press their
// keys, "double:<label>" double-clicks an item, any other step clicks the item of that label.
struct Player {
  std::vector<std::string> steps;
  size_t next = 0;
  int frames = 0, wait = 0;
  bool question_seen = false;   // the overwrite question's Yes button was drawn
};

uint32_t window_id() { return SDL_GetWindowID(host_window_sdl()); }

// A key pressed and released; `mod` is held while it goes down and let go with it.
void push_key(SDL_Keycode k, SDL_Scancode sc, uint16_t mod = 0) {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = down ? mod : 0;
    SDL_PushEvent(&e);
  }
}

void push_text(const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window_id();
  utf8.copy(e.text.text, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void play(void* user) {
  Player* p = static_cast<Player*>(user);
  p->question_seen |= host_ui_button_rect("はい", nullptr);
  if (++p->frames > 900) {   // never hang: No ends the question, Escape the chooser
    HostRect no{};
    if (host_ui_button_rect("いいえ", &no)) push_click(no.x + no.w / 2, no.y + no.h / 2);
    else push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    return;
  }
  if (p->next >= p->steps.size() || ++p->wait < 5) return;
  const std::string& step = p->steps[p->next];
  if (step.rfind("type:", 0) == 0) {
    push_text(step.substr(5));
  } else if (step == "ctrl+a") {
    push_key(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
  } else if (step == "enter") {
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  } else if (step == "escape") {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  } else {
    bool dbl = step.rfind("double:", 0) == 0;
    HostRect r{};
    if (!host_ui_button_rect((dbl ? step.substr(7) : step).c_str(), &r)) return;
    int x = r.x + r.w / 2, y = r.y + r.h / 2;
    push_click(x, y);
    if (dbl) push_click(x, y, SDL_BUTTON_LEFT, 2);
  }
  p->next++;
  p->wait = 0;
}

struct ChooserWindow : SaveTest {
  TempDir store{"velmar-store"};
  WinHandle hwnd = 0;
  void SetUp() override {
    SaveTest::SetUp();
    store_set_dir(store.path().c_str());
    host_file_dialog_clear_presets();
    save_dialog_folder_forget();
    ASSERT_EQ(host_video_init(), 0);
    hwnd = host_window_create("chooser", HOST_POS_DEFAULT, HOST_POS_DEFAULT, 800, 600, main_wnd_proc);
    ASSERT_NE(hwnd, 0u);
    wnd_set_main_window(hwnd);
    drain();
    host_file_dialog_force_interactive(true);
    host_message_box_force_interactive(true);
  }
  void TearDown() override {
    host_ui_set_frame_hook(nullptr, nullptr);
    host_message_box_force_interactive(false);
    host_file_dialog_force_interactive(false);
    host_window_destroy(hwnd);
    wnd_set_main_window(0);
    drain();
    store_set_dir(nullptr);
    SaveTest::TearDown();
  }
  static void drain() {
    HostMsg m;
    while (host_peek_message(&m)) {
    }
  }
  // A game at its save point with the title "第一章".
  void at_save_point() {
    begin(".entry\npush.s " + asm_quoted(cp("第一章")) + "\nbcall save_point 1\npop\n"
          "idle: bcalld time_wait 0\njmp idle\n");
    allow_saving();
    ASSERT_EQ(passes(1), 0);
  }
  // A script that calls the built-in and keeps its answer in @r, run for one pass while the
  // player takes the steps: the pass's result.
  int script(const char* builtin, Player& p) {
    // A save is taken at a save point of the same script.
    std::string at = std::string(builtin) == "save_as_dialog"
                         ? "push.s " + asm_quoted(cp("第一章")) + "\nbcall save_point 1\npop\n" : "";
    begin(".entry\n" + at + "bcall " + builtin + " 0\nsetd.i @r\nidle: bcalld time_wait 0\njmp idle\n",
          builtin);   // an object of its own: a new one of the same name may be taken for the old
    allow_saving();
    host_ui_set_frame_hook(play, &p);
    int rc = passes(1);
    host_ui_set_frame_hook(nullptr, nullptr);
    EXPECT_EQ(p.next, p.steps.size()) << "every item was drawn and used";
    EXPECT_FALSE(host_ui_box_active());
    EXPECT_FALSE(host_text_input_active()) << "text input ends with the chooser";
    return rc;
  }
};

TEST_F(ChooserWindow, AScriptSavesUnderATypedNameAndLoadsItBack) {
  at_save_point();
  Player save{{"name field", "ctrl+a", "type:セーブ", "type:1", "保存"}};
  ASSERT_EQ(script("save_as_dialog", save), 0);
  EXPECT_EQ(geti("@r"), 0);
  std::vector<uint8_t> written = bytes(path(cp("セーブ1.sav").c_str()));
  ASSERT_GT(written.size(), 16u) << "the typed name with the default extension";
  EXPECT_EQ(std::string(written.begin(), written.begin() + 16), std::string(SAVE_MAGIC, 16));
  EXPECT_FALSE(save.question_seen);

  // Loading: the chooser lists the file; a double click on it starts the load.
  Player load{{"double:entry:セーブ1.sav"}};
  EXPECT_EQ(script("load_as_dialog", load), VM_LOAD);
  vm_state = 0;
  EXPECT_EQ(save_file_load(), 0);
  EXPECT_EQ(save_title(), cp("第一章"));
}

TEST_F(ChooserWindow, FoldersTheOverwriteQuestionAndTheWaysOut) {
  at_save_point();
  std::filesystem::create_directory(root / "savedata" / "sub");
  hostfs_invalidate();
  // Into "sub" by a double click, a name typed over the default one, and Enter.
  Player into{{"double:entry:sub/", "ctrl+a", "type:x", "enter"}};
  ASSERT_EQ(script("save_as_dialog", into), 0);
  EXPECT_EQ(geti("@r"), 0);
  std::string x = root.string() + "/savedata/sub/x.sav";
  ASSERT_GT(bytes(x).size(), 16u);
  uint64_t inode = hostfs_stat(x.c_str()).inode;

  // The chooser opens in "sub" again: the same name asks first; No goes back, Escape saves
  // nothing.
  struct Case {
    std::vector<std::string> steps;
    int result;
  };
  const Case cases[] = {
      {{"ctrl+a", "type:x", "保存", "いいえ", "escape"}, -1},
      {{"ctrl+a", "type:x", "保存", "いいえ", "キャンセル"}, -1},
      {{"ctrl+a", "type:x", "enter", "はい"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps.back());
    set_var("@r", int_value(99));
    Player p{c.steps};
    ASSERT_EQ(script("save_as_dialog", p), 0);
    EXPECT_EQ(geti("@r"), c.result);
    EXPECT_TRUE(p.question_seen);
    // The file is written over (a new file put in its place) only after Yes.
    EXPECT_EQ(hostfs_stat(x.c_str()).inode != inode, c.result == 0);
  }
  // Up again and a file loaded by its typed name without the extension.
  ASSERT_EQ(save_file_write(path("top.sav").c_str()), 0);
  Player up{{"上へ", "ctrl+a", "type:top", "開く"}};
  EXPECT_EQ(script("load_as_dialog", up), VM_LOAD);
  vm_state = 0;
}

}  // namespace
