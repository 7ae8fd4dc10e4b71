// The velmar program run end to end on small game folders made here: start-up, run mode,
// start object, script errors, the exit built-in, the single instance, the abnormal-end flag
// and the restart loop. Each run gets a private settings store and runtime folder and is
// killed (and fails) when it does not end in time.

#include <algorithm>

#include "platform/bytes.h"
#include "script/savedata.h"
#include "script/savepack.h"
#include "script/vm.h"
#include "shell/menu.h"
#include "startup/run_fixture.h"

namespace {

using namespace startup_test;
using StartupTest = StartupRun;

const char* kNoConfigText = "起動に必要なファイルが不足しています。";

TEST_F(StartupTest, MissingConfigurationFileEndsWithTheBoxAndStatus255) {
  obj("start", traced(kEnd));
  std::string out;
  EXPECT_EQ(run(&out), 255);
  EXPECT_NE(out.find(kNoConfigText), std::string::npos) << out;
}

TEST_F(StartupTest, SystemEndIsAnOrderlyEndWithStatus0) {
  env("TITLEBAR Orderly\n");
  development();
  obj("start", traced(kEnd));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  std::string l = log();
  EXPECT_EQ(count_of(l, "init"), 1) << l;
  EXPECT_EQ(count_of(l, "entry"), 1) << l;
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0);
  // The window state is written at the end; the media handler values are put back.
  EXPECT_EQ(reg_int("NANIDO", -1), 1);
  EXPECT_EQ(reg_int("GameSpeed", -1), 1);
}

// The run mode comes from the update and fastdata mounts; development logs, distribution does not.
TEST_F(StartupTest, RunModeIsChosenByTheMounts) {
  struct Case {
    const char* what;
    int update_arc;      // 0 none, else the archive version of "update.arc"
    bool fastdata_folder;
    bool development;
  };
  const Case cases[] = {
      {"nothing", 0, false, false},
      {"version-1 archive", 1, false, false},
      {"version-2 archive", 2, false, false},
      {"version-3 archive", 3, false, false},
      {"loose fastdata after a version-3 update", 3, true, true},
      {"loose fastdata", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game);
    env("TITLEBAR Modes\n");
    obj("start", traced(kEnd));
    if (c.update_arc) {
      ASSERT_TRUE(arc_write((game / "update.arc").string(), c.update_arc, {{"note.txt", "x"}}));
    }
    if (c.fastdata_folder) put(game / "fastdata" / "note.txt", "x");
    std::string out;
    EXPECT_EQ(run(&out), 0) << out;
    EXPECT_EQ(fs::exists(game / "debugout.log"), c.development);
  }
}

TEST_F(StartupTest, StartupNamesAnotherObjectInAnArchive) {
  env("TITLEBAR Other\nSTARTUP opening\n");
  development();
  ASSERT_TRUE(arc_write((game / "scenario.arc").string(), 2, {{"OPENING.VLO", object(traced(kEnd, "-opening"))}}));
  obj("start", traced(kEnd, "-start"));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  std::string l = log();
  EXPECT_NE(l.find("init-opening"), std::string::npos) << l;
  EXPECT_NE(l.find("entry-opening"), std::string::npos) << l;
  EXPECT_EQ(l.find("-start"), std::string::npos) << l;
}

TEST_F(StartupTest, ScriptErrorInDevelopmentIsLoggedAndEndsWith255) {
  env("TITLEBAR Broken\n");
  development();
  obj("start", traced(kError));
  reg_set("AbnormalTerminateFlg", "0");
  std::string out;
  EXPECT_EQ(run(&out), 255);
  std::string l = log();
  EXPECT_NE(l.find("START.VLO(7) : "), std::string::npos) << l;
  EXPECT_NE(l.find(utf8_to_cp932("イニシャライズされていない配列")), std::string::npos) << l;
  // Cancel in the error box ends through the exit hook: the flag is cleared there too.
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0);
}

TEST_F(StartupTest, SecondInstanceIsRefused) {
  env("TITLEBAR Single\n");
  development();
  obj("start", traced(kForever));
  Child first = start();
  ASSERT_TRUE(wait_log("entry"));
  std::string out;
  EXPECT_EQ(run(&out), 0);
  EXPECT_NE(out.find("既に起動中です"), std::string::npos) << out;
  EXPECT_EQ(count_of(log(), "init"), 1);
  kill_run(first);
}

TEST_F(StartupTest, AbnormalTerminateFlagIsSetWhileRunningAndClearedByAnOrderlyEnd) {
  env("TITLEBAR Flag\n");
  development();
  obj("start", traced(kForever));
  Child r = start();
  ASSERT_TRUE(wait_log("entry"));
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 1);
  kill_run(r);
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 1);

  // The next start sees the abnormal end and asks (No by default), then ends in order.
  obj("start", traced(kEnd));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("異常終了の検出"), std::string::npos) << out;
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0);
}

// A runtime folder that cannot hold the single-instance lock (missing, a file, read-only) does
// not stop the game: the lock goes where it goes without that folder, and the log says so.
TEST_F(StartupTest, UnusableRuntimeFolderFallsBackToTheSharedLockPlace) {
  // A title of this run alone: the shared place is shared with every other run on the machine.
  env("TITLEBAR Runtime " + dir.filename().string() + "\n");
  development();
  obj("start", traced(kEnd));
  put(dir / "runfile", "not a folder");
  fs::create_directories(dir / "readonly");
  fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  for (const fs::path& p : {dir / "missing", dir / "runfile", dir / "readonly"}) {
    SCOPED_TRACE(p.string());
    if (p == dir / "readonly" && geteuid() == 0) continue;   // root writes anywhere
    std::string out;
    EXPECT_EQ(run(&out, {"XDG_RUNTIME_DIR=" + p.string()}), 0) << out;
    std::string l = log();
    EXPECT_EQ(count_of(l, "entry"), 1) << l;
    EXPECT_NE(l.find("single-instance lock: " + p.string()), std::string::npos) << l;
    std::error_code ec;
    fs::remove(game / "debugout.log", ec);
  }
  fs::permissions(dir / "readonly", fs::perms::owner_all);
}

// A game folder whose host path holds a backslash runs: the host part of a path is never read
// with the engine's separator. A box that names host folders shows them with "/".
TEST_F(StartupTest, GameFolderWithABackslashInItsPathRuns) {
  game = dir / "a\\b" / "game";
  env("TITLEBAR Backslash\n");
  obj("start", traced(kEnd));
  put(game / "update" / "one" / "same.png", "1");
  put(game / "update" / "two" / "same.png", "2");
  std::string out;
  EXPECT_EQ(run(&out, {"VELMAR_BOX_ANSWERS=retry"}), 0) << out;
  EXPECT_EQ(count_of(log(), "entry"), 1) << log();
  size_t box = out.find("same.png");
  ASSERT_NE(box, std::string::npos) << out;
  std::string line = out.substr(box, out.find('\n', box) - box);
  EXPECT_NE(line.find("update/one"), std::string::npos) << line;
  EXPECT_NE(line.find("update/two"), std::string::npos) << line;
  EXPECT_EQ(line.find("update\\"), std::string::npos) << line;
}

// Data files that are not regular files never hold up the start: a configuration file that is
// a FIFO is the file's failure (its box, then status 255), not an endless wait.
TEST_F(StartupTest, ConfigurationFileThatIsAFifoDoesNotBlock) {
  development();
  obj("start", traced(kEnd));
  ASSERT_EQ(mkfifo((game / "velmar.env").c_str(), 0644), 0);
  std::string out;
  EXPECT_EQ(run(&out), 255) << out;
  EXPECT_NE(out.find("velmar.env"), std::string::npos) << out;
}

// A terminate signal (or Ctrl+C in the terminal) ends the game in order without asking: the
// abnormal-end flag is cleared, as after any orderly end.
TEST_F(StartupTest, TerminateSignalEndsInOrderWithoutAsking) {
  env("TITLEBAR Signal\n");
  development();
  obj("start", traced(kForever));
  for (int sig : {SIGTERM, SIGINT}) {
    Child r = start();
    ASSERT_TRUE(wait_log("entry"));
    EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 1);
    kill(r.pid, sig);
    EXPECT_EQ(wait_for(r), 0) << sig;
    EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0) << sig;
    std::error_code ec;
    fs::remove(game / "debugout.log", ec);
  }
}

// Ctrl+C and the terminate signal end a script that loops without ever yielding (the window
// stays black, no message is pumped) in the same order, and soon.
TEST_F(StartupTest, SignalEndsAScriptThatNeverYields) {
  env("TITLEBAR Busy\n");
  development();
  obj("start", traced("busy: jmp busy\n"));
  for (int sig : {SIGINT, SIGTERM}) {
    Child r = start();
    ASSERT_TRUE(wait_log("entry"));
    kill(r.pid, sig);
    EXPECT_EQ(wait_for(r, 5000), 0) << sig;
    EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0) << sig;
    std::error_code ec;
    fs::remove(game / "debugout.log", ec);
  }
}

// Returning from the entry ends the main thread: the loop starts the start object again, while
// $init@GLOBAL ran only once. The "#" variable counts the starts across the resets.
TEST_F(StartupTest, EndOfTheMainThreadRestartsTheStartObject) {
  env("TITLEBAR Again\n");
  development();
  obj("start", traced(" load.i #runs@GLOBAL pre++\n push.i 3\n lt.i\n jt again\n" +
                      std::string(kEnd) + "again: ret\n"));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  std::string l = log();
  EXPECT_EQ(count_of(l, "init"), 1) << l;
  EXPECT_EQ(count_of(l, "entry"), 3) << l;
}

// A script's jump target is loaded by the next turn of the loop, once; then the start object
// again.
TEST_F(StartupTest, JumpTargetIsLoadedOnceInsteadOfTheStartObject) {
  env("TITLEBAR Jump\n");
  development();
  obj("start", traced(" load.i #runs@GLOBAL post++\n jt done\n push.s \"other\"\n"
                      " bcalld script_jump 1\nwait: push.i 10\n bcalld time_wait 1\n jmp wait\n"
                      "done:" + std::string(kEnd), "-start"));
  obj("other", ".entry\n line 2\n push.s \"entry-other\"\n bcalld debug_trace 1\n ret\n");
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  std::string l = log();
  size_t a = l.find("entry-start"), b = l.find("entry-other"), c = l.rfind("entry-start");
  ASSERT_NE(a, std::string::npos) << l;
  ASSERT_NE(b, std::string::npos) << l;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(count_of(l, "entry-start"), 2) << l;
  EXPECT_EQ(count_of(l, "entry-other"), 1) << l;
}

TEST_F(StartupTest, MissingInitFunctionIsReportedAndEndsInOrder) {
  env("TITLEBAR NoInit\n");
  obj("start", ".entry\n bcalld system_end 0\n ret\n");
  std::string out;
  EXPECT_EQ(run(&out), 0);
  EXPECT_NE(out.find("$init@GLOBAL 関数がありません"), std::string::npos) << out;
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0);
}

// A client size that makes no screen page ends with a message that says so, not in silence.
TEST_F(StartupTest, ClientSizeWithoutAScreenPageIsReported) {
  for (const char* size : {"CLIENT_WIDTH -5\n", "CLIENT_HEIGHT 0\n"}) {
    SCOPED_TRACE(size);
    env(std::string("TITLEBAR Size\n") + size);
    obj("start", traced(kEnd));
    std::string out;
    EXPECT_EQ(run(&out), 255);
    EXPECT_NE(out.find("screen page"), std::string::npos) << out;
  }
}

TEST_F(StartupTest, StartObjectWithoutEntryIsAScriptError) {
  env("TITLEBAR NoEntry\n");
  development();
  obj("start", ".func $init@GLOBAL\n ret\n");
  std::string out;
  EXPECT_EQ(run(&out), 255);
  EXPECT_NE(log().find(utf8_to_cp932("[start.vls]実行関数が設定されていません。")), std::string::npos);
}

// Started in a folder without the configuration file, the program moves to its own folder and
// mounts everything again from there.
TEST_F(StartupTest, ConfigurationFileIsFoundInTheProgramsFolder) {
  fs::path home = dir / "installed";
  fs::create_directories(home);
  fs::copy_file(std::string(VELMAR_BUILD_DIR) + "/velmar", home / "velmar");
  fs::permissions(home / "velmar", fs::perms::owner_all);
  put(home / "velmar.env", "TITLEBAR Installed\n");
  put(home / "update" / "note.txt", "x");
  put(home / "start.vlo", object(traced(kEnd)));
  fs::path saved_game = game;
  game = dir / "elsewhere";   // the wrong working folder: nothing in it
  fs::create_directories(game);
  std::string exe = (home / "velmar").string();
  std::string arg = game.string();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open((dir / "installed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2);
    setenv("VELMAR_STORE_DIR", (dir / "store").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    char* argv[] = {exe.data(), arg.data(), nullptr};
    execv(exe.c_str(), argv);
    _exit(127);
  }
  Child c;
  c.pid = pid;
  EXPECT_EQ(wait_for(c), 0) << slurp(dir / "installed.txt");
  game = home;
  EXPECT_EQ(count_of(log(), "entry"), 1) << log();
  game = saved_game;
}

// "fastread.inf" names the fast-read folder F: the root folder of the saves and the log. On the
// file system of the game it is not the base folder, so loose files of the game folder are
// found only through the mounts.
TEST_F(StartupTest, FastReadFolderOnTheSameFileSystemIsOnlyTheRoot) {
  fs::path fast = dir / "fast";
  env("TITLEBAR Fast\n");
  development();
  put(game / "fastread.inf", "; the fast-read folder\n  " + fast.string() + "  // here\n");
  obj("start", traced(" line 5\n push.i 0\n eload.i @nothing@GLOBAL\n"));   // not reachable
  put(game / "scenario" / "start.vlo", object(traced(kEnd)));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_TRUE(fs::is_directory(fast / "savedata"));
  EXPECT_FALSE(fs::exists(game / "debugout.log"));
  EXPECT_EQ(count_of(slurp(fast / "debugout.log"), "entry"), 1);
}

// On another file system F is also the base folder, and the data archives are cached in it.
TEST_F(StartupTest, FastReadFolderOnAnotherFileSystemCachesTheArchives) {
  struct stat a {}, b {};
  if (::stat("/dev/shm", &b) != 0 || ::stat(game.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system for the fast-read folder";
  std::string t = "/dev/shm/velmar-fast-XXXXXX";
  ASSERT_NE(mkdtemp(t.data()), nullptr);
  fs::path fast = t;
  env("TITLEBAR Cache\n");
  development();
  put(game / "fastread.inf", fast.string() + "\n");
  ASSERT_TRUE(arc_write((game / "data.arc").string(), 2, {{"START.VLO", object(traced(kEnd))}}));

  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("[data]が新規に作成されました。キャッシュします"), std::string::npos) << out;
  EXPECT_EQ(slurp(fast / "data.arc"), slurp(game / "data.arc"));
  EXPECT_EQ(count_of(slurp(fast / "debugout.log"), "entry"), 1);

  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_EQ(out.find("キャッシュします"), std::string::npos) << out;   // up to date

  ASSERT_TRUE(arc_write((game / "data.arc").string(), 2,
                        {{"START.VLO", object(traced(kEnd, "-new"))}}));
  fs::last_write_time(game / "data.arc", fs::last_write_time(fast / "data.arc") + std::chrono::seconds(10));
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("[data]が更新されました。キャッシュします"), std::string::npos) << out;
  EXPECT_EQ(slurp(fast / "data.arc"), slurp(game / "data.arc"));
  EXPECT_EQ(count_of(slurp(fast / "debugout.log"), "entry-new"), 1);
  fs::remove_all(fast);
}

// "SAVETOMYDOC": the root folder is made in the user's documents folder.
TEST_F(StartupTest, SaveToMyDocumentsMakesTheRootThere) {
  fs::path home = dir / "home";
  fs::create_directories(home);
  env("TITLEBAR Docs\nSAVETOMYDOC 1\nINSTFOL Maker\nINSTTO Title\n");
  development();
  obj("start", traced(kEnd));
  std::string out;
  EXPECT_EQ(run(&out, {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir / "noconfig").string()}), 0) << out;
  fs::path root = home / "Documents" / "Maker" / "Title";
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(count_of(slurp(root / "debugout.log"), "entry"), 1);
  EXPECT_FALSE(fs::exists(game / "debugout.log"));
}

// The bundled demo game, as the build made it, runs to its orderly end, twice.
TEST_F(StartupTest, DemoGameRunsToItsEnd) {
  fs::path demo = fs::path(VELMAR_BUILD_DIR) / "games" / "demo";
  ASSERT_TRUE(fs::exists(demo / "velmar.env"));
  fs::remove_all(game);
  fs::copy(demo, game, fs::copy_options::recursive);
  // What a play of the built demo (scripts/play) left in its folder is not part of the game.
  fs::remove_all(game / "savedata");
  fs::remove(game / "debugout.log");
  development();
  std::string out;
  // The slot dialog in save mode takes the preset slot 105; in load mode, with no preset left,
  // it is cancelled: a headless run never waits for a player.
  EXPECT_EQ(run(&out, {"VELMAR_SLOT_ANSWERS=105"}), 0) << out;
  EXPECT_EQ(reg_int("AbnormalTerminateFlg", -1), 0);
  // It saved slot 1 and resumed there once; its run counter is in the system file.
  std::string log1 = slurp(game / "debugout.log");
  EXPECT_EQ(count_of(log1, "resumed at its save point"), 1);
  EXPECT_TRUE(fs::exists(game / "savedata" / "velmar_0001.sav"));
  EXPECT_EQ(count_of(log1, "demo: saved slot 105"), 1);
  EXPECT_EQ(count_of(log1, "demo: the load was cancelled"), 1);
  EXPECT_TRUE(fs::exists(game / "savedata" / "velmar_0105.sav"));
  EXPECT_EQ(run(&out), 0) << out;
  std::string log2 = slurp(game / "debugout.log");
  EXPECT_EQ(count_of(log2, "resumed at its save point"), 2);
  EXPECT_EQ(count_of(log2, "demo: the save was cancelled"), 1);
  std::string sys = slurp(game / "savedata" / "velmar_system.mss");
  ASSERT_GE(sys.size(), 40024u + 32u);
  // The "#" records in table order: the run counter first, an int of 2.
  EXPECT_EQ(sys[40024 + 4], 0);
  EXPECT_EQ(sys[40024 + 12], 2);
}

// A save whose object is gone when the restart loop loads it: the game starts over at the start
// object, and the refusal is logged.
TEST_F(StartupTest, ASaveWhoseObjectIsGoneStartsOverAtTheStartObject) {
  env("TITLEBAR Gone\n");
  development();
  std::string save(size_t(SAVE_HEADER_SIZE + SAVE_FRAME_SIZE + 16), '\0');
  auto put32 = [&](size_t at, int32_t v) { bytes_wr32(reinterpret_cast<uint8_t*>(&save[at]), uint32_t(v)); };
  std::memcpy(save.data(), SAVE_MAGIC, sizeof SAVE_MAGIC);
  put32(SAVE_AT_COUNTS + 8, 1);  // one stack slot, below frame 0
  std::memcpy(&save[SAVE_HEADER_SIZE], "GONE.VLO", 8);
  put32(SAVE_HEADER_SIZE + 132, 1);  // base
  put32(SAVE_HEADER_SIZE + 136, 1);  // top
  put(game / "savedata" / "velmar_0001.sav", save);
  obj("start", R"(
    .func $init@GLOBAL
    ret
    .entry
    load.i #entries@GLOBAL pre++
    push.i 1
    gt.i
    jt again
    push.s "first entry"
    bcalld debug_trace 1
    push.i 1
    bcalld load_slot 1
    w: push.i 10
    bcalld time_wait 1
    jmp w
    again: push.s "entered again"
    bcalld debug_trace 1
    bcalld system_end 0
  )");
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  std::string l = log();
  EXPECT_EQ(count_of(l, "first entry"), 1) << l;
  EXPECT_EQ(count_of(l, "entered again"), 1) << l;
  EXPECT_EQ(count_of(l, "GONE.VLO"), 1) << l;
}

// The command line as Linux programs have it.
TEST_F(StartupTest, CommandLineOptionsAndAMissingGameFolder) {
  fs::create_directories(dir / "-dash");
  std::string game_arg = game.string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } const cases[] = {
      {{"--help"}, 0, "Usage: velmar [OPTION] [--] [GAME_DIR]"},
      {{"-h"}, 0, "VELMAR_BOX_ANSWERS"},
      {{"--version"}, 0, "velmar "},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{(dir / "no-such-folder").string()}, 2, "cannot enter the game folder"},
      {{game_arg, (dir / "store").string()}, 2, "one game folder only"},
      {{"--", "-dash"}, 2, "cannot enter the game folder -dash"},   // a folder, not an option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::string exe = std::string(VELMAR_BUILD_DIR) + "/velmar";
    std::vector<std::string> args = c.args;
    fs::path out_file = dir / "cmdline.txt";
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> argv{exe.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    Child ch;
    ch.pid = pid;
    EXPECT_EQ(wait_for(ch), c.status);
    EXPECT_NE(slurp(out_file).find(c.says), std::string::npos) << slurp(out_file);
  }
}

// ---- pieces of start-up that need no process ----

TEST(FastRead, SignificantLinesLoseCommentsAndBlanks) {
  std::vector<std::string> lines = fastread_parse("; only a comment\r\n   /mnt/fast cache  // where\n\n"
                                                  "second;x\n\tthird  \n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "/mnt/fast cache");
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2], "third");
}

TEST(WindowPosition, SavedPositionIsKeptOnTheDesktop) {
  AppDesktop d{0, 0, 1920, 1080};
  struct Case {
    int x, y;
    bool saved;
    int ex, ey;
  } const cases[] = {
      {-9999, -9999, false, -9999, 0},   // never saved
      {100, 50, true, 100, 50},
      {-512, 10, true, -512, 10},       // 4/5 of 640 left of the desktop is still allowed
      {-513, 10, false, -513, 10},
      {1792, 10, true, 1792, 10},       // right edge minus a fifth
      {1793, 10, false, 1793, 10},
      {100, -5, true, 100, 0},          // above the top: the top
      {100, 1000, true, 100, 920},      // too low: bottom minus a third of the height
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    EXPECT_EQ(app_window_position(c.x, c.y, 640, 480, d, &x, &y), c.saved) << c.x;
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
}

}  // namespace

namespace {

using namespace startup_test;

// The archive cache on its own, in a game folder that is the current directory.
struct HddCacheTest : ::testing::Test {
  TempDir tmp{"velmar-hdd"};
  fs::path dir = tmp.path(), fast;
  fs::path old_cwd;
  void SetUp() override {
    fast = dir / "fast";
    fs::create_directories(fast);
    old_cwd = fs::current_path();
    fs::current_path(dir);
    host_message_box_clear_presets();
  }
  void TearDown() override {
    fs::current_path(old_cwd);
  }
  static void put(const fs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
  }
  int boxes_after(const std::function<void()>& fn) {
    int n = host_message_box_count();
    fn();
    return host_message_box_count() - n;
  }
  std::string last_box() { return cp932_to_utf8(host_message_box_last_text()); }
};

TEST_F(HddCacheTest, NewCopyThenUpToDate) {
  put(dir / "data.arc", "archive");
  EXPECT_EQ(boxes_after([&] { hdd_cache_sync("data", fast.c_str(), false); }), 1);
  EXPECT_EQ(last_box(), "[data]が新規に作成されました。キャッシュします");
  EXPECT_EQ(slurp(fast / "data.arc"), "archive");
  EXPECT_EQ(fs::last_write_time(fast / "data.arc"), fs::last_write_time(dir / "data.arc"));
  EXPECT_EQ(boxes_after([&] { hdd_cache_sync("data", fast.c_str(), false); }), 0);
  // Nothing but the copy is left in the folder: the temporary file went with the rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(fast), fs::directory_iterator()), 1);
}

TEST_F(HddCacheTest, ClearFlagDiscardsTheCopyFirst) {
  put(dir / "data.arc", "new");
  put(fast / "data.arc", "stale but newer");
  fs::last_write_time(fast / "data.arc", fs::last_write_time(dir / "data.arc") + std::chrono::hours(1));
  EXPECT_EQ(boxes_after([&] { hdd_cache_sync("data", fast.c_str(), true); }), 1);
  EXPECT_EQ(last_box(), "[data]が新規に作成されました。キャッシュします");
  EXPECT_EQ(slurp(fast / "data.arc"), "new");
}

TEST_F(HddCacheTest, MissingOriginalDiscardsTheCopy) {
  put(fast / "data.arc", "copy");
  EXPECT_EQ(boxes_after([&] { hdd_cache_sync("data", fast.c_str(), false); }), 1);
  EXPECT_EQ(last_box(), "[data]のオリジナルファイルが開けません。キャッシュを消去します");
  EXPECT_FALSE(fs::exists(fast / "data.arc"));
  // Neither original nor copy: nothing to say.
  EXPECT_EQ(boxes_after([&] { hdd_cache_sync("data", fast.c_str(), false); }), 0);
}

TEST(ShellState, RestartTargetAndDropPath) {
  EXPECT_STREQ(vm_restart_target_get(), "");
  vm_restart_target_set("chapter2");
  EXPECT_STREQ(vm_restart_target_get(), "chapter2");
  vm_restart_target_clear();
  EXPECT_STREQ(vm_restart_target_get(), "");

  wnd_drop_path_set("C:\\game\\src\\a.vsl");
  EXPECT_STREQ(wnd_drop_path_get(), "C:\\game\\src\\a.vsl");
  wnd_drop_path_set(std::string(300, 'p').c_str());   // does not fit: no path
  EXPECT_STREQ(wnd_drop_path_get(), "");
  wnd_drop_path_set("x");
  wnd_drop_path_clear();
  EXPECT_STREQ(wnd_drop_path_get(), "");
}

}  // namespace

// Where a game keeps its saves and its log: the game folder under any name the host allows, and
// the documents folder only below itself.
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
