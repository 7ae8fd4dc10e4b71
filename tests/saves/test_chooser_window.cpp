// Named save and load through the file chooser in a real window under the offscreen driver, tried
// as a player would: synthetic typing, keys and clicks at the rectangles that host/ui reports
// (the chooser's buttons by label, "entry:<name>", "name field") name a file, move between
// folders, answer the overwrite question and press the buttons.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/dialog.h"
#include "host/ime.h"
#include "save_window_fixture.h"
#include "script/savedialog.h"
#include "support/event_name.h"

namespace {

std::string cp(const char* utf8) { return utf8_to_cp932(utf8); }

// The player of DialogPlayer, with time between steps to look, and whether the overwrite
// question was drawn.
struct Player : DialogPlayer {
  using DialogPlayer::DialogPlayer;
  bool question_seen = false;
  int composition_min = 1 << 30, composition_max = 0;   // the widths of the compositions drawn
};

void play(void* user) {
  Player* p = static_cast<Player*>(user);
  p->question_seen |= host_ui_button_rect("はい", nullptr);
  HostRect shown{};
  if (host_ui_button_rect("composition", &shown)) {
    p->composition_min = std::min(p->composition_min, shown.w);
    p->composition_max = std::max(p->composition_max, shown.w);
  }
  p->frame(5, 900);
}

struct ChooserWindow : SaveWindowTest {
  void SetUp() override {
    SaveWindowTest::SetUp();
    host_file_dialog_clear_presets();
    save_dialog_folder_forget();
    host_file_dialog_force_interactive(true);
    host_message_box_force_interactive(true);
  }
  void TearDown() override {
    host_message_box_force_interactive(false);
    host_file_dialog_force_interactive(false);
    SaveWindowTest::TearDown();
  }
  // A game at its save point with the title "第一章".
  void at_save_point() { at_save_point_titled("第一章"); }
  // A script that calls the built-in and keeps its answer in @r, run for one pass while the
  // player takes the steps (through `hook` at every frame): the pass's result.
  int script(const char* builtin, Player& p, HostUiFrameHook hook = play) {
    // A save is taken at a save point of the same script.
    std::string at = std::string(builtin) == "save_as_dialog"
                         ? "push.s " + asm_quoted(cp("第一章")) + "\nbcall save_point 1\npop\n" : "";
    begin(".entry\n" + at + "bcall " + builtin + " 0\nsetd.i @r\nidle: bcalld time_wait 0\njmp idle\n",
          builtin);   // an object of its own: a new one of the same name may be taken for the old
    allow_saving();
    host_ui_set_frame_hook(hook, &p);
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

TEST_F(ChooserWindow, TheNameBeingComposedIsShownAndTheCommittedOneSaved) {
  at_save_point();
  // Enter and Escape while the composition is shown are the input method's; the committed text
  // replaces the selected default name with the caret after it, and the next Enter saves. The
  // long composition comes in two pieces.
  Player p{{"name field", "ctrl+a", "compose:せ", "compose:せーぶでーたのなまえです", "enter", "escape",
            "type:セーブ", "compose:", "type:1", "enter"}};
  ASSERT_EQ(script("save_as_dialog", p), 0);
  EXPECT_EQ(geti("@r"), 0);
  EXPECT_GT(p.composition_min, 4) << "the composition was drawn";
  EXPECT_GE(p.composition_max, 12 * p.composition_min) << "both pieces of the long one";
  EXPECT_GT(bytes(path(cp("セーブ1.sav").c_str())).size(), 16u);
}

// Typing far faster than frames come, all waiting at once: a long commit of the input method in
// the pieces SDL gives it, then characters one event each, most of them with their key going down
// and up as a keyboard sends them (among them the letters of the field's Ctrl shortcuts),
// Backspace and Left between them, then Enter. The name saved is every character in its place.
TEST_F(ChooserWindow, TypingFasterThanFramesLosesNothing) {
  at_save_point();
  struct Burst : Player {
    using Player::Player;
    std::vector<SDL_Event> events;
    std::string name;   // what the events make of the field (UTF-8)
    size_t caret = 0;
    SDL_Event event(Uint32 type) {
      SDL_Event e{};
      e.type = type;
      Uint32 id = SDL_GetWindowID(host_window_sdl());
      (type == SDL_TEXTINPUT ? e.text.windowID : type == SDL_TEXTEDITING ? e.edit.windowID : e.key.windowID) = id;
      return e;
    }
    void key(SDL_Keycode k, SDL_Scancode sc) {
      for (bool down : {true, false}) {
        SDL_Event e = event(down ? SDL_KEYDOWN : SDL_KEYUP);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = sc;
        events.push_back(e);
      }
    }
    void type(char c, bool with_key) {
      SDL_Event e = event(SDL_TEXTINPUT);
      e.text.text[0] = c;
      if (with_key) {
        key(c, (SDL_Scancode)(SDL_SCANCODE_A + (c - 'a')));
        events.insert(events.end() - 1, e);   // the text between the key's down and up
      } else {
        events.push_back(e);
      }
      name.insert(caret++, 1, c);
    }
    void commit(const std::string& text) {
      SDL_Event e = event(SDL_TEXTEDITING);
      std::strcpy(e.edit.text, "せ");
      e.edit.length = 1;
      events.push_back(e);
      for (size_t at = 0; at < text.size();) {
        e = event(SDL_TEXTINPUT);
        at += SDL_utf8strlcpy(e.text.text, text.c_str() + at, sizeof e.text.text);
        events.push_back(e);
      }
      name = text;
      caret = text.size();
    }
  };
  Burst p{{"name field", "ctrl+a", "burst"}};
  p.key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);   // the default name goes
  p.commit("ながいなまえのせーぶでーたをはりつけてみる");
  // As long a name as a save's path allows.
  size_t room = SAVE_PATH_MAX - (root / "savedata").string().size() - 1 - 4;
  for (int i = 0; utf8_to_cp932(p.name).size() < room; i++) {
    p.type("abcxyzvqkmnp"[i % 12], i % 6 != 0);
    if (i % 37 == 36) {
      p.key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
      p.name.erase(--p.caret, 1);
    } else if (i % 23 == 22) {
      p.key(SDLK_LEFT, SDL_SCANCODE_LEFT);
      p.key(SDLK_LEFT, SDL_SCANCODE_LEFT);
      p.caret -= 2;
    }
  }
  p.key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_GT(p.events.size(), 300u);
  HostUiFrameHook burst = [](void* user) {
    Burst& b = *static_cast<Burst*>(user);
    if (b.next < b.steps.size() && b.steps[b.next] == "burst") {
      for (SDL_Event& e : b.events) SDL_PushEvent(&e);
      b.next++;
    }
    play(user);
  };
  ASSERT_EQ(script("save_as_dialog", p, burst), 0);
  EXPECT_EQ(geti("@r"), 0);
  std::vector<std::string> saved;
  for (const auto& f : std::filesystem::directory_iterator(root / "savedata"))
    if (f.path().extension() == ".sav") saved.push_back(f.path().filename().string());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], p.name + ".sav");
}

// A composition still open when Save is clicked goes with that showing: after No to the overwrite
// question the chooser is shown without it, and Enter and Escape are the chooser's again.
TEST_F(ChooserWindow, ACompositionLeftOpenEndsWithItsShowing) {
  at_save_point();
  ASSERT_EQ(save_file_write(path("x.sav").c_str()), 0);
  struct Again : Player {
    using Player::Player;
    bool composition_after_question = false;
  };
  Again p{{"name field", "ctrl+a", "type:x", "compose:か", "保存", "いいえ", "enter", "はい"}};
  HostUiFrameHook hook = [](void* user) {
    Again& a = *static_cast<Again*>(user);
    if (a.question_seen && !host_ui_button_rect("はい", nullptr))
      a.composition_after_question |= host_ui_button_rect("composition", nullptr);
    if (a.frames >= 900) {
      // Out of steps with a composition held: a commit lets the Escape that follows end it.
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      e.text.windowID = SDL_GetWindowID(host_window_sdl());
      SDL_PushEvent(&e);
    }
    play(user);
  };
  ASSERT_EQ(script("save_as_dialog", p, hook), 0);
  EXPECT_EQ(geti("@r"), 0) << "Enter after the question asked again, and Yes saved";
  EXPECT_TRUE(p.question_seen);
  EXPECT_FALSE(p.composition_after_question);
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
