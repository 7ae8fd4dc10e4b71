// The file chooser's model: the folder listing and its filter, entering folders and going up,
// the rules of OK in both modes, the default extension, CP932 names and the overwrite question.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/dialog.h"
#include "host/fs.h"
#include "support/tree_builder.h"

namespace {

std::string cp(const std::string& utf8) { return utf8_to_cp932(utf8); }

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_build(tmp.path(), {{"savedata/a.sav", "a"},
                            {"savedata/B.SAV", "b"},
                            {"savedata/note.txt", "n"},
                            {"savedata/noext", "x"},
                            {"savedata/.hidden.sav", "h"},
                            {"savedata/日本語.sav", "j"},
                            {"savedata/表.sav", "t"},   // 表: a trail byte of 0x5C
                            {"savedata/sub/c.sav", "c"},
                            {"savedata/サブ/", ""},
                            {"savedata/dir.sav/", ""}});
  }
  // The chooser on `folder` (engine path) in the given mode, with the game's pattern.
  HostFileChooser make(bool save, const std::string& folder) const {
    HostFileDialogSpec spec;
    spec.save = save;
    spec.title = "t";
    spec.pattern = "*.sav";
    spec.folder = folder.c_str();
    spec.default_ext = "sav";
    return HostFileChooser(spec);
  }
  static std::vector<std::string> names(const HostFileChooser& c) {
    std::vector<std::string> out;
    for (const HostFileChooser::Entry& e : c.entries()) out.push_back(cp932_to_utf8(e.name) + (e.is_dir ? "/" : ""));
    return out;
  }
  TempDir tmp{"velmar-chooser"};
  std::string saves = tmp.path() + "/savedata";   // ASCII: the same as host and engine path
};

TEST_F(Chooser, ListsFoldersThenMatchingFilesAndMovesBetweenFolders) {
  HostFileChooser c = make(true, tmp.path() + "\\savedata");
  EXPECT_EQ(c.folder(), saves) << "one separator throughout";
  const std::vector<std::string> top = {"dir.sav/", "sub/", "サブ/", "a.sav", "B.SAV", "日本語.sav", "表.sav"};
  EXPECT_EQ(names(c), top) << "hidden files, note.txt and noext are left out";

  c.open(1);   // sub
  EXPECT_EQ(c.folder(), saves + "/sub");
  EXPECT_EQ(names(c), std::vector<std::string>{"c.sav"});
  c.up();
  EXPECT_EQ(names(c), top);
  c.open(2);   // サブ: a CP932 folder name
  EXPECT_EQ(c.folder(), cp(saves + "/サブ"));
  EXPECT_TRUE(c.entries().empty());
  for (int i = 0; i < 64; i++) c.up();
  EXPECT_EQ(c.folder(), "/") << "going up stops at the top";
  EXPECT_FALSE(c.done());

  // Choosing a file puts its name in the field; a folder leaves the field as it was.
  HostFileChooser d = make(true, saves);
  d.set_name("typed");
  d.select(0);
  EXPECT_EQ(d.name(), "typed");
  d.select(5);
  EXPECT_EQ(d.name(), cp("日本語.sav"));
  EXPECT_EQ(d.selected(), 5);
  // OK with the field empty enters the selected folder.
  d.set_name("");
  d.select(1);
  unsigned listed = d.listed();
  d.ok();
  EXPECT_EQ(d.folder(), saves + "/sub");
  EXPECT_NE(d.listed(), listed);
}

TEST_F(Chooser, TheFirstFolderIsTheNearestOneThatExists) {
  struct Case {
    std::string given, shown;
  };
  const Case cases[] = {
      {saves + "/./sub/../sub", saves + "/sub"},
      {saves + "/missing/deeper", saves},
      {saves + "/a.sav", saves},   // a file, not a folder
      {"/velmar-no-such-folder/x", "/"},
      {"", utf8_to_cp932(hostfs_cwd())},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.given);
    EXPECT_EQ(make(false, k.given).folder(), k.shown);
  }
}

TEST_F(Chooser, OkFollowsTheModeAndAddsTheExtension) {
  struct Case {
    bool save;
    const char* typed;     // UTF-8
    const char* chosen;    // below savedata; "" none
    const char* folder;    // folder shown afterwards, below savedata ("" savedata)
    const char* status;    // UTF-8, "" none
    bool asks = false;     // the overwrite question
  };
  const Case cases[] = {
      {true, "new", "new.sav", "", ""},
      {true, "  spaced  ", "spaced.sav", "", ""},
      {true, "new.dat", "new.dat", "", ""},
      {true, "sub/d", "sub/d.sav", "", ""},
      {true, "sub", "", "sub", ""},
      {true, "sub/..//サブ", "", "サブ", ""},
      {true, "表", "", "", "", true},
      {true, "b", "", "", "", true},   // B.SAV: names are the same without case
      {true, "dir", "", "", "ファイル名が正しくありません"},
      {true, "bad?name", "", "", "ファイル名が正しくありません"},
      {true, "a|b", "", "", "ファイル名が正しくありません"},
      {true, "nosuch/x", "", "", "フォルダが見つかりません"},
      {true, "nosuch/", "", "", "フォルダが見つかりません"},
      {true, "   ", "", "", ""},
      {false, "a", "a.sav", "", ""},
      {false, "日本語", "日本語.sav", "", ""},
      {false, "noext", "noext", "", ""},
      {false, "new", "", "", "ファイルが見つかりません"},
      {false, "sub/c.sav", "sub/c.sav", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.save ? "save " : "load ") + k.typed);
    HostFileChooser c = make(k.save, saves);
    c.set_name(cp(k.typed));
    c.ok();
    EXPECT_EQ(c.done(), *k.chosen != 0);
    EXPECT_EQ(c.path(), *k.chosen ? cp(saves + "/" + k.chosen) : "");
    EXPECT_EQ(c.folder(), *k.folder ? cp(saves + "/" + k.folder) : saves);
    if (*k.folder) {
      EXPECT_EQ(c.name(), "") << "the field is emptied when a folder is entered";
    }
    EXPECT_EQ(cp932_to_utf8(c.status()), k.status);
    EXPECT_EQ(c.asking(), k.asks);
  }
  // A path typed whole is taken as it stands.
  HostFileChooser abs = make(false, tmp.path());
  abs.set_name(saves + "\\B.SAV");
  abs.ok();
  EXPECT_EQ(abs.path(), saves + "/B.SAV");
  // In load mode opening a file chooses it.
  HostFileChooser load = make(false, saves);
  load.open(3);
  EXPECT_EQ(load.path(), saves + "/a.sav");
}

TEST_F(Chooser, TheOverwriteQuestionNoGoesBackYesChooses) {
  HostFileChooser c = make(true, saves);
  c.set_name("a");
  c.ok();
  ASSERT_TRUE(c.asking());
  EXPECT_EQ(c.question(), cp("a.sav は既に存在します。\n上書きしますか？"));
  c.open(1);
  c.ok();
  EXPECT_EQ(c.folder(), saves) << "nothing else is done while the question waits";
  c.answer(false);
  EXPECT_FALSE(c.asking());
  EXPECT_FALSE(c.done());
  EXPECT_EQ(c.name(), "a") << "the chooser is back as it was";
  c.ok();
  c.answer(true);
  EXPECT_TRUE(c.done());
  EXPECT_EQ(c.path(), saves + "/a.sav");

  HostFileChooser k = make(true, saves);
  k.set_name("a");
  k.ok();
  k.cancel();
  EXPECT_TRUE(k.done());
  EXPECT_FALSE(k.asking());
  EXPECT_EQ(k.path(), "");
}

TEST_F(Chooser, ACompositionTakesEnterAndEscapeUntilItIsCommitted) {
  HostFileChooser c = make(true, saves);
  c.set_name("a");
  c.compose(cp("せーぶ"));
  EXPECT_TRUE(c.composing());
  EXPECT_EQ(c.name(), "a") << "the composition is not part of the name";
  c.enter();
  c.escape();
  EXPECT_FALSE(c.done()) << "Enter and Escape are the input method's";
  EXPECT_FALSE(c.asking()) << "Enter did not press OK (a.sav exists)";
  EXPECT_EQ(c.composition(), cp("せーぶ"));

  // Committed text takes the composition's place; an empty composition closes it.
  EXPECT_EQ(c.commit(cp("セーブ")), cp("aセーブ").size());
  EXPECT_FALSE(c.composing());
  EXPECT_EQ(c.name(), cp("aセーブ"));
  c.compose(cp("x"));
  c.compose("");
  EXPECT_FALSE(c.composing());
  EXPECT_EQ(c.name(), cp("aセーブ"));
  c.enter();
  EXPECT_TRUE(c.done()) << "with no composition Enter is OK";
  EXPECT_EQ(c.path(), cp(saves + "/aセーブ.sav"));

  HostFileChooser e = make(true, saves);
  e.compose(cp("x"));
  e.compose("");
  e.escape();
  EXPECT_TRUE(e.done());
  EXPECT_EQ(e.path(), "") << "with no composition Escape is Cancel";

  // A commit replaces the field's selection, cut to whole characters and to the name.
  struct Case {
    const char* name;   // UTF-8
    size_t from, to;    // bytes of the CP932 name
    const char* after;
    size_t caret;
  };
  const Case cases[] = {
      {"表ab", 0, 2, "X" "ab", 1},
      {"表ab", 1, 3, "X" "b", 1},    // inside 表: from its start
      {"表ab", 3, 2, "表aX" "b", 4},  // to before from: at the caret
      {"ab", 9, 12, "abX", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HostFileChooser d = make(true, saves);
    d.set_name(cp(k.name));
    d.compose("y");
    EXPECT_EQ(d.commit("X", k.from, k.to), k.caret);
    EXPECT_EQ(d.name(), cp(k.after));
  }
}

// Folder permissions as a player has them: a test run as root (which reads every folder) acts
// as the "nobody" user while this lives.
struct AsPlayer {
  bool dropped = geteuid() == 0 && setegid(65534) == 0 && seteuid(65534) == 0;
  ~AsPlayer() {
    if (dropped && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  }
};

TEST_F(Chooser, AFolderWhoseEntriesCannotBeReadIsNotEntered) {
  namespace fs = std::filesystem;
  tree_build(tmp.path(), {{"savedata/locked/inside.sav", "i"}, {"savedata/サブ/gone/", ""}});
  for (const std::string& f : {tmp.path(), saves, saves + "/サブ"})
    fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(saves + "/locked", fs::perms::none);
  const std::string locked = saves + "/locked";
  {
    AsPlayer player;
    HostFileChooser c = make(true, saves);
    ASSERT_GE(c.entries().size(), 2u);
    ASSERT_EQ(cp932_to_utf8(c.entries()[1].name), "locked");
    unsigned listed = c.listed();
    c.open(1);
    EXPECT_EQ(c.folder(), saves);
    EXPECT_EQ(c.listed(), listed);
    EXPECT_EQ(cp932_to_utf8(c.status()), "フォルダを開けません");
    c.set_name("locked");
    c.ok();
    EXPECT_EQ(c.folder(), saves);
    EXPECT_EQ(c.name(), "locked") << "the field keeps what was typed";
    EXPECT_FALSE(c.done());
    EXPECT_EQ(cp932_to_utf8(c.status()), "フォルダを開けません");
    // The first folder has none before it: it is shown, empty, and says why.
    HostFileChooser first = make(true, locked);
    EXPECT_EQ(first.folder(), locked);
    EXPECT_TRUE(first.entries().empty());
    EXPECT_EQ(cp932_to_utf8(first.status()), "フォルダを開けません");
    first.up();
    EXPECT_EQ(first.folder(), saves);
    EXPECT_EQ(first.status(), "");
  }
  fs::permissions(locked, fs::perms::owner_all);

  // A folder gone since the listing: the listing is made anew and nothing stays selected.
  HostFileChooser g = make(true, cp(saves + "/サブ"));
  g.select(0);
  ASSERT_EQ(g.selected(), 0);
  tree_remove(tmp.path(), "savedata/サブ/gone");
  g.open(0);
  EXPECT_TRUE(g.entries().empty());
  EXPECT_EQ(g.selected(), -1);
  g.set_name("");
  g.ok();
  EXPECT_FALSE(g.done());
}

TEST(ChooserNames, PatternsAndExtensionsByWholeCharacters) {
  struct Match {
    const char* name;      // UTF-8
    const char* patterns;
    bool matches;
  };
  const Match cases[] = {
      {"A.SAV", "*.sav", true},
      {"a.sav.bak", "*.sav", false},
      {"a.dat", "*.sav; *.dat", true},
      {"noext", "*.*", true},
      {"noext", "*", true},
      {"表.sav", "?.sav", true},   // one double-byte character
      {"表.sav", "??.sav", false},
      {"ab.sav", "a*b*.sav", true},
      {"x", "", false},
  };
  for (const Match& m : cases)
    EXPECT_EQ(HostFileChooser::matches(cp(m.name), m.patterns), m.matches) << m.name << " " << m.patterns;

  struct Ext {
    const char* path;      // UTF-8
    const char* with;
  };
  const Ext exts[] = {
      {"dir\\name", "dir\\name.sav"},
      {"dir.x\\name", "dir.x\\name.sav"},
      {"dir\\a.b表", "dir\\a.b表"},   // the trail byte 0x5C after the "." is no separator
      {"dir\\表", "dir\\表.sav"},
      {"dir/.profile", "dir/.profile.sav"},
  };
  for (const Ext& e : exts) EXPECT_EQ(host_file_dialog_with_ext(cp(e.path), "sav"), cp(e.with)) << e.path;
  EXPECT_EQ(host_file_dialog_with_ext("x", ""), "x");
}

TEST(ChooserShown, WithoutAPlayerItIsCancelledWithoutAWindowItFails) {
  HostFileDialogSpec spec;
  spec.save = true;
  std::string path = "untouched";
  host_file_dialog_clear_presets();
  int before = host_file_dialog_seen().count;
  EXPECT_EQ(host_file_dialog(spec, &path), HOST_DIALOG_CANCELLED) << "headless";
  host_file_dialog_force_interactive(true);
  EXPECT_EQ(host_file_dialog(spec, &path), HOST_DIALOG_FAILED) << "no window";
  host_file_dialog_force_interactive(false);
  EXPECT_EQ(path, "untouched");
  EXPECT_EQ(host_file_dialog_seen().count, before + 2);
}

}  // namespace
