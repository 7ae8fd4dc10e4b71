// Settings store and registry access: typed values, long values, deletion rules, safety of the
// files against failed writes, killed processes and concurrent writers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/fs.h"
#include "host/store.h"
#include "platform/registry.h"
#include "support/tree_builder.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a store of its own, one level below a temporary folder, so that a test can also
// see whether anything was created beside the store.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_set_dir(dir_.c_str());
  }
  void TearDown() override {
    store_set_dir(nullptr);
    // Disarms a planned write failure that the test didn't use up; otherwise it would strike the
    // first write of a later test.
    hostfs_fail_next_write_after(-1);
  }
  TempDir outer_{"velmar-store"};
  std::string dir_ = outer_ / "store";
};

// The two names form the user key "Software\\GAME_SYS\\GAME_RUN". Tests reach that same key by the
// short reg_ calls and by the full path in the store_ calls.
constexpr const char* A = "GAME_SYS";
constexpr const char* B = "GAME_RUN";

TEST_F(RegistryTest, IntegersAreDecimalText) {
  ASSERT_EQ(store_set_text(STORE_USER, "Software\\GAME_SYS\\GAME_RUN", "twelve", "12", false), 0);
  ASSERT_EQ(store_set_text(STORE_USER, "Software\\GAME_SYS\\GAME_RUN", "letters", "abc", false), 0);
  ASSERT_EQ(store_set_text(STORE_USER, "Software\\GAME_SYS\\GAME_RUN", "mixed", " -3x", false), 0);
  ASSERT_EQ(store_set_number(STORE_USER, "Software\\GAME_SYS\\GAME_RUN", "number", 77, false), 0);
  // Text without digits reads as 0, not as the default. " -3x" skips the blank and stops at the x,
  // giving -3. The default 99 appears only for a missing value or one that isn't text, such as
  // "number".
  struct { const char* name; int want; } cases[] = {
      {"twelve", 12}, {"letters", 0}, {"mixed", -3}, {"number", 99}, {"missing", 99}, {"TWELVE", 12},
  };
  for (auto& c : cases) EXPECT_EQ(reg_read_int(A, B, c.name, 99), c.want) << c.name;

  // The smallest int, written as a subtraction because 2147483648 alone doesn't fit in an int.
  ASSERT_EQ(reg_write_int(A, B, "neg", -2147483647 - 1), 0);
  EXPECT_EQ(reg_read_int(A, B, "neg", 0), -2147483647 - 1);
  // A number value is not text: the string read fails and leaves the default.
  char buf[16];
  EXPECT_EQ(reg_read_string(A, B, "number", "dflt", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "dflt");
}

TEST_F(RegistryTest, TextsRoundTripWhole) {
  const std::string long_value(600, 'L');
  // Holds bytes that a text format or a path could trip over: blanks, a percent sign, a line
  // break, a tab, and double-byte characters whose second byte equals a backslash or a bar. The
  // blank at the end must survive too.
  const std::string odd = "a b%c\nd\te\x95\x5c\x83\x7c end ";
  ASSERT_EQ(reg_write_string(A, B, "long", long_value.c_str()), 0);
  ASSERT_EQ(reg_write_string(A, B, "odd", odd.c_str()), 0);
  ASSERT_EQ(reg_write_string(A, B, "empty", ""), 0);
  ASSERT_EQ(reg_write_string_flush(A, B, "flushed", "yes"), 0);

  char buf[2048];
  EXPECT_EQ(reg_read_string(A, B, "long", "d", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), long_value);
  EXPECT_EQ(reg_read_string(A, B, "odd", "d", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), odd);
  // A stored empty text is a hit: the call returns 0 and doesn't fall back to the default.
  EXPECT_EQ(reg_read_string(A, B, "empty", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(reg_read_string(A, B, "flushed", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "yes");

  // Cut to the caller's buffer; a missing value gives the default, cut the same way.
  ASSERT_EQ(reg_write_string(A, B, "six", "abcdef"), 0);
  // A size of 4 leaves room for three characters and the terminator. Cutting isn't an error, so
  // the result is still 0.
  EXPECT_EQ(reg_read_string(A, B, "six", "d", buf, 4), 0);
  EXPECT_STREQ(buf, "abc");
  // The buffer is filled even though the call returns -1, so callers that ignore the result still
  // get usable text.
  EXPECT_EQ(reg_read_string(A, B, "none", "defaults", buf, 4), -1);
  EXPECT_STREQ(buf, "def");

  // Overwriting keeps one value; names compare without case.
  ASSERT_EQ(reg_write_string(A, B, "SIX", "x"), 0);
  EXPECT_EQ(reg_read_string(A, B, "six", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "x");
  int subkeys = -1, values = -1;
  // The path in lower case finds the key that was written in upper case.
  ASSERT_EQ(store_key_info(STORE_USER, "software\\game_sys\\game_run", &subkeys, &values), 0);
  EXPECT_EQ(subkeys, 0);
  // long, odd, empty, flushed and six: writing SIX replaced six and added nothing.
  EXPECT_EQ(values, 5);
}

TEST_F(RegistryTest, MachineValuesStayInTheirOwnTree) {
  const char* mci = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions";
  ASSERT_EQ(reg_write_key_string(REG_ROOT_MACHINE, mci, "mpg", "MPEGVideo", 1), 0);
  char buf[64];
  EXPECT_EQ(reg_read_key_string(REG_ROOT_MACHINE, mci, "mpg", "", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "MPEGVideo");
  // The same path in the user tree holds nothing, so a value written for the machine doesn't show
  // through.
  EXPECT_EQ(reg_read_key_string(REG_ROOT_USER, mci, "mpg", "none", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "none");
}

TEST_F(RegistryTest, NamesCannotLeaveTheStore) {
  // Taken as file paths, these names would climb out of the store. They have to be kept as plain
  // names and still be found again under the same spelling.
  ASSERT_EQ(reg_write_string("..", "../../escape", "v/../x", "1"), 0);
  ASSERT_EQ(reg_write_string(".hidden", "\x95\x5c" "key", "n", "2"), 0);
  EXPECT_EQ(reg_read_int("..", "../../escape", "v/../x", 0), 1);
  EXPECT_EQ(reg_read_int(".hidden", "\x95\x5c" "key", "n", 0), 2);
  // Everything lies below the store's folder; nothing appeared beside it.
  for (const auto& e : fs::directory_iterator(outer_.path())) EXPECT_EQ(e.path().filename(), "store");
  // The double-byte name with a "\" trail byte is one level, not two.
  std::vector<std::string> names;
  // Had the backslash byte split the name, the list would hold "\x95" with "key" one level below
  // it.
  ASSERT_EQ(store_subkey_names(STORE_USER, "Software\\.hidden", names), 0);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "\x95\x5c" "key");
}

// Deleting "a\\b" takes everything under b, and then "a" as well, but only if no other key or
// value is left in it.
TEST_F(RegistryTest, DeleteKeysKeepsTheFirstNameWhileItHoldsSomething) {
  struct Case {
    const char* what;
    bool sibling, value;
    bool first_stays;
  } cases[] = {
      {"nothing else", false, false, false},
      {"a sibling key", true, false, true},
      {"a value of its own", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(reg_write_string("a", "b", "v", "1"), 0);
    // Gives b keys of its own, so the deletion has to remove a whole subtree and not just an empty
    // key.
    ASSERT_EQ(store_set_text(STORE_USER, "Software\\a\\b\\deep\\deeper", "x", "1", false), 0);
    if (c.sibling) {
      ASSERT_EQ(reg_write_string("a", "other", "v", "1"), 0);
    }
    if (c.value) {
      ASSERT_EQ(store_set_text(STORE_USER, "Software\\a", "own", "1", false), 0);
    }
    // Returns 0 in all three rows, so the result doesn't tell whether the first name stayed.
    EXPECT_EQ(reg_delete_keys("a", "b"), 0);
    EXPECT_EQ(store_key_exists(STORE_USER, "Software\\a\\b"), 0);
    EXPECT_EQ(store_key_exists(STORE_USER, "Software\\a"), c.first_stays ? 1 : 0);
    EXPECT_EQ(store_key_exists(STORE_USER, "Software"), 1);
    // Clears what the row left behind. Otherwise the sibling from the second row would keep "a"
    // alive in the third, and its value would prove nothing.
    reg_delete_tree(REG_ROOT_USER, "Software", "a");
  }
  EXPECT_EQ(reg_delete_keys("missing", "b"), -1);

  // The machine form works on the machine tree only.
  ASSERT_EQ(reg_write_string("a", "b", "v", "1"), 0);
  ASSERT_EQ(reg_write_key_string(REG_ROOT_MACHINE, "Software\\a\\b", "v", "1", 0), 0);
  EXPECT_EQ(reg_delete_keys_machine("a", "b"), 0);
  EXPECT_EQ(store_key_exists(STORE_MACHINE, "Software\\a"), 0);
  // The user tree has the same key and value, and both survive the machine deletion.
  EXPECT_EQ(reg_read_int("a", "b", "v", 0), 1);

  // The result tells whether there was something to delete: 0 for a name that isn't there, 1 for a
  // tree that was removed.
  EXPECT_EQ(reg_delete_tree(REG_ROOT_USER, "Software", "nothing"), 0);
  EXPECT_EQ(reg_delete_tree(REG_ROOT_USER, "Software\\a", "b"), 1);
}

TEST_F(RegistryTest, AFailedWriteKeepsTheOldValues) {
  ASSERT_EQ(reg_write_string(A, B, "keep", "old"), 0);
  hostfs_fail_next_write_after(10);  // partway through the values file
  // The planned failure is used up by this write, so the next one goes through. It rewrites the
  // same key, and "keep" must still come out as "old".
  EXPECT_EQ(reg_write_string(A, B, "keep", "new"), -1);
  EXPECT_EQ(reg_write_string(A, B, "other", "x"), 0);
  char buf[16];
  EXPECT_EQ(reg_read_string(A, B, "keep", "", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "old");
  // No temporary file is left behind.
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST_F(RegistryTest, TheSameValueAgainLeavesTheFileAsItIs) {
  const char* key = "Software\\GAME_SYS\\GAME_RUN";
  ASSERT_EQ(store_set_text(STORE_USER, key, "Name", "v", false), 0);
  ASSERT_EQ(store_set_number(STORE_USER, key, "n", 5, false), 0);
  // Tree and key names become folders in lower case, and the values of one key share a single
  // .values file.
  const std::string file = dir_ + "/user/software/game_sys/game_run/.values";
  auto contents = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A write puts a new file in place of the old one, which changes the inode. An equal inode
  // therefore means that nothing was written, even where the contents would be the same. 0 stands
  // for a missing file.
  auto inode = [&] {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode();
  const std::string text = contents();
  // The next file written fails: the unchanged sets succeed without one, a changed one fails.
  hostfs_fail_next_write_after(0);
  EXPECT_EQ(store_set_text(STORE_USER, key, "NAME", "v", false), 0);  // names compare without case
  EXPECT_EQ(store_set_number(STORE_USER, key, "n", 5, true), 0);      // a flush form too
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(contents(), text);
  // This write meets the failure armed above and uses it up, so the change to 6 on the next line
  // can succeed.
  EXPECT_EQ(store_set_text(STORE_USER, key, "n", "5", false), -1);  // another type is a change
  EXPECT_EQ(store_set_number(STORE_USER, key, "n", 6, false), 0);
  EXPECT_NE(inode(), before);
  StoreValue v;
  ASSERT_EQ(store_get(STORE_USER, key, "n", v), 0);
  // The value is still a number: the failed attempt to turn it into text left no trace.
  EXPECT_EQ(v.number, 6u);
}

TEST_F(RegistryTest, AFileThatIsNotOursIsNeverWrittenOver) {
  ASSERT_EQ(reg_write_string(A, B, "v", "1"), 0);
  std::string file = dir_ + "/user/software/game_sys/game_run/.values";
  // Makes sure the path is the file the store really uses. Otherwise the next line would create an
  // unrelated file and the test would prove nothing.
  ASSERT_TRUE(fs::exists(file));
  { std::ofstream(file, std::ios::trunc) << "someone else's data\n"; }
  // A file the store doesn't recognise reads as if the key were empty, but a write is refused
  // instead of starting afresh.
  EXPECT_EQ(reg_read_int(A, B, "v", 5), 5);
  EXPECT_EQ(reg_write_string(A, B, "v", "2"), -1);
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "someone else's data");
}

// A FIFO in place of a key's values file is not ours: read as empty and never written over,
// without waiting in the open.
TEST_F(RegistryTest, AFifoInPlaceOfTheValuesIsRefusedWithoutWaiting) {
  std::string key = dir_ + "/user/software/game_sys/game_run";
  // The folder is made by hand so that the FIFO is there before the store first touches the key.
  fs::create_directories(key);
  ASSERT_EQ(mkfifo((key + "/.values").c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  EXPECT_EQ(reg_read_int(A, B, "v", 5), 5);
  EXPECT_EQ(reg_write_string(A, B, "v", "2"), -1);
}

TEST_F(RegistryTest, ASetSurvivesAKilledProcess) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The ordinary write, not the flush form. SIGKILL runs no handlers and empties no buffers, so
    // the value must have left the process by the time this returns.
    reg_write_string(A, B, "AbnormalTerminateFlg", "1");
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Confirms that the child died by the signal and didn't reach _exit, which would have made this
  // an ordinary exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(reg_read_int(A, B, "AbnormalTerminateFlg", 0), 1);
}

// A writer killed during its write leaves its temporary file: the next process that opens the
// key removes those of processes that no longer run, and leaves running writers' files alone.
TEST_F(RegistryTest, TemporariesOfKilledWritersGoWhenTheKeyIsNextOpened) {
  std::string key = dir_ + "/user/software/game_sys/game_run";
  fs::create_directories(key);
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  // Waiting also removes the child's process entry, so its id now belongs to no running process.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  std::string stale = key + "/.velmar-tmp" + std::to_string(dead) + ".3";
  // The parent process runs for as long as the test does, so its id stands for another live
  // writer.
  std::string running = key + "/.velmar-tmp" + std::to_string(getppid()) + ".0";
  std::string mine = key + "/.velmar-tmp" + std::to_string(getpid()) + ".1";
  // No process id can be read from this name, so the file has to stay.
  std::string other = key + "/.velmar-tmpnotapid";
  for (const std::string& p : {stale, running, mine, other}) std::ofstream(p) << "half a file";
  // A plain read is enough to trigger the removal. The 7 shows that the leftovers aren't taken for
  // values.
  EXPECT_EQ(reg_read_int(A, B, "v", 7), 7);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  // All 100 values go into the one values file. Two writers that both start from the same old
  // contents would drop each other's values unless their turns are kept apart.
  constexpr int kProcs = 4, kWrites = 25;
  pid_t pids[kProcs];
  for (int p = 0; p < kProcs; p++) {
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      int bad = 0;
      for (int i = 0; i < kWrites; i++) {
        std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        if (reg_write_int(A, B, name.c_str(), i) != 0) bad++;
      }
      // The number of failed writes, at most 25, travels to the parent as the exit status. _exit
      // skips the destructors and exit handlers copied from the parent, so a child can't clean up
      // the folder while others still use it.
      _exit(bad);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcs; p++) {
    for (int i = 0; i < kWrites; i++) {
      std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_EQ(reg_read_int(A, B, name.c_str(), -1), i) << name;
    }
  }
}

TEST(StoreDir, FollowsTheEnvironment) {
  // Without a folder set by hand, the environment decides: VELMAR_STORE_DIR is taken as it is, and
  // XDG_CONFIG_HOME gets "/velmar" added.
  store_set_dir(nullptr);
  const char* saved = getenv("VELMAR_STORE_DIR");
  // Copied at once, because the pointer from getenv may no longer hold after setenv changes the
  // variable.
  std::string keep = saved ? saved : "";
  setenv("VELMAR_STORE_DIR", "/tmp/somewhere", 1);
  EXPECT_EQ(store_dir(), "/tmp/somewhere");
  unsetenv("VELMAR_STORE_DIR");
  const char* xdg = getenv("XDG_CONFIG_HOME");
  std::string keep_xdg = xdg ? xdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(store_dir(), "/tmp/cfg/velmar");
  if (keep_xdg.empty()) unsetenv("XDG_CONFIG_HOME"); else setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1);
  if (!keep.empty()) setenv("VELMAR_STORE_DIR", keep.c_str(), 1);
}

TEST_F(RegistryTest, EmptyNamesAndEmptyTextsRoundTrip) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"", ""}, {"", "x"}, {"n", ""}, {"n2", "y"}};
  // The first two rows write the same nameless value, "" and then "x". The key must end up with
  // "x" there, which is why the check below doesn't expect the first row's own text.
  for (const Case& c : cases) ASSERT_EQ(reg_write_string("A", "B", c.name, c.text), 0) << c.name;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\" text \"" + c.text + "\"");
    char buf[16];
    // Written in one key one after another: the nameless value holds the last text given.
    const char* want = (*c.name == '\0') ? "x" : c.text;
    // 0 rather than -1: an empty name is a real name and an empty text a real value, so "dflt"
    // must not appear.
    EXPECT_EQ(reg_read_string("A", "B", c.name, "dflt", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, want);
  }
  // A nameless empty text alone in its key.
  ASSERT_EQ(reg_write_string("A", "C", "", ""), 0);
  char buf[16];
  EXPECT_EQ(reg_read_string("A", "C", "", "dflt", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  int subkeys = -1, values = -1;
  ASSERT_EQ(store_key_info(STORE_USER, "Software\\A\\C", &subkeys, &values), 0);
  EXPECT_EQ(values, 1);
}

}  // namespace
