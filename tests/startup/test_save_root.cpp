// Where a game keeps its saves and its log: the game folder under any name the host allows, and
// the documents folder only below itself.
#include "startup/run_fixture.h"

#include <algorithm>

namespace {

using namespace startup_test;
using SaveRootTest = StartupRun;

// A game folder whose path the engine's code page cannot spell, or that is longer than the root
// folder holds, still starts, and its log lands inside it.
TEST_F(SaveRootTest, AnyGameFolderKeepsItsFilesInside) {
  std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f');
  const char* const names[] = {"Café", "ゲーム", "long"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    game = dir / (std::string(name) == "long" ? deep : name);
    env("TITLEBAR Folder\n");
    development();
    obj("start", traced(kEnd));
    std::string out;
    EXPECT_EQ(run(&out), 0) << out;
    EXPECT_EQ(count_of(log(), "entry"), 1) << out;
  }
  // Nothing was made beside the game folders.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> want{"Café", "game", std::string(200, 'd'), "run", "store", "ゲーム"};
  std::sort(want.begin(), want.end());
  for (const std::string& n : left) {
    if (n.rfind("stderr-", 0) != 0) {
      EXPECT_NE(std::find(want.begin(), want.end(), n), want.end()) << n;
    }
  }
}

// "INSTFOL" and "INSTTO" name folders below the documents folder; a value that would lead out
// of it is refused, and the saves stay in the game folder.
TEST_F(SaveRootTest, SaveToMyDocumentsStaysBelowTheDocumentsFolder) {
  fs::path home = dir / "home";
  fs::create_directories(home / "Documents");
  struct Case {
    const char* fol;
    const char* to;
    bool refused;
  } const cases[] = {
      {"..\\..\\escaped", "Title", true},
      {"Maker", "..\\..\\..\\escaped", true},
      {"Maker", "a/../../../escaped", true},
      {"Maker\\Series", "Title", false},
      {"\\Maker", "/Title", false},      // a leading separator stays below the documents
      {"Maker..", "..Title", false},
      {"表..", "Title", false},            // the second byte of 表 is no separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fol) + " | " + c.to);
    fs::remove_all(game);
    fs::remove_all(home / "Documents");
    fs::create_directories(home / "Documents");
    env(utf8_to_cp932(std::string("TITLEBAR Docs\nSAVETOMYDOC 1\nINSTFOL ") + c.fol + "\nINSTTO " + c.to + "\n"));
    development();
    obj("start", traced(kEnd));
    std::string out;
    EXPECT_EQ(run(&out, {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir / "noconfig").string()}), 0)
        << out;
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_FALSE(fs::exists(home / "escaped"));
    EXPECT_FALSE(fs::exists("/escaped"));
    if (c.refused) {
      EXPECT_EQ(count_of(log(), "entry"), 1) << out;
      EXPECT_NE(out.find("SAVETOMYDOC"), std::string::npos) << out;
    } else {
      EXPECT_FALSE(fs::exists(game / "debugout.log"));
      int logs = 0;
      for (const auto& e : fs::recursive_directory_iterator(home / "Documents"))
        if (e.path().filename() == "debugout.log") logs++;
      EXPECT_EQ(logs, 1);
    }
  }
}

}  // namespace
