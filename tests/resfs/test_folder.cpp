// Folder mounts: what the walk indexes, under which key, duplicates, growth and reloads.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "fs_fixture.h"
#include "host/fs.h"
#include "host/signal.h"

namespace {

TEST_F(FsTest, FolderIndexFollowsTheRules) {
  tree_build(dir.path(), tree_rules_files());
  fs_set_base_folder("");  // only the mount may answer
  int boxes = host_message_box_count();
  ASSERT_EQ(fs_mount((dir.engine() + "/data").c_str(), 0), FS_KIND_FOLDER);
  EXPECT_EQ(host_message_box_count(), boxes);  // two readme.txt raise no box
  for (const TreeName& n : tree_rules_names()) {
    SCOPED_TRACE(cp932_to_utf8(n.name));
    EXPECT_EQ(fs_exists(n.name.c_str()), 1);
    EXPECT_EQ(read_resource(n.name.c_str()), n.data);
    EXPECT_EQ(fs_file_size(n.name.c_str()), (int64_t)n.data.size());
  }
  for (const TreeName& n : tree_rules_hidden()) EXPECT_EQ(fs_exists(n.name.c_str()), 0) << n.name;
  EXPECT_EQ(fs_mount_list()[0].count, (int)tree_rules_names().size() - 2 + 1);  // 2 case variants, 2 readmes
}

TEST_F(FsTest, FolderEntriesKeepTheirRealPath) {
  tree_build(dir.path(), tree_rules_files());
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  EXPECT_EQ(locate("bg01.png"), dir.engine() + "\\data\\[bg]\\01.png");
  EXPECT_EQ(locate("START.vlo"), dir.engine() + "\\data\\Sys\\Start.VLO");
  EXPECT_EQ(fs_mount_list()[0].path, dir.engine() + "\\data\\");
  struct stat st;
  ASSERT_EQ(stat((dir / "data/Sys/Start.VLO").c_str(), &st), 0);
  EXPECT_EQ(fs_file_time("start.vlo"), (uint64_t)(st.st_mtim.tv_sec + 11644473600LL) * 10000000ull);
}

// Brackets in folders above the mounted one are part of where the game lives, not of its names.
TEST_F(FsTest, BracketsAboveTheMountDoNotCount) {
  tree_build(dir.path(), {{"[old]/game/data/01.png", "one"}, {"[old]/game/data/[bg]/02.png", "two"}});
  fs_set_base_folder((dir.engine() + "/[old]/game").c_str());
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  EXPECT_EQ(read_resource("01.png"), "one");
  EXPECT_EQ(read_resource("bg02.png"), "two");
  EXPECT_EQ(fs_exists("old01.png"), 0);
}

TEST_F(FsTest, FolderOfSkippedFilesDoesNotMount) {
  tree_build(dir / "junk", tree_skipped_only_files());
  EXPECT_EQ(fs_mount("junk", 0), FS_KIND_NONE);
  EXPECT_TRUE(fs_mount_list().empty());
  EXPECT_EQ(fs_mount("nothing-here", 0), FS_KIND_NONE);
  tree_build(dir.path(), {{"empty/", ""}});
  EXPECT_EQ(fs_mount("empty", 0), FS_KIND_NONE);
  EXPECT_TRUE(fs_mount_list().empty());
}

TEST_F(FsTest, DuplicatePictureRaisesOneBoxAndTheFirstWins) {
  tree_build(dir / "dup", tree_duplicate_files());
  host_message_box_preset(IDRETRY);
  int boxes = host_message_box_count();
  ASSERT_EQ(fs_mount("dup", 0), FS_KIND_FOLDER);
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  // The folders as host paths, with "/" only.
  std::string want = utf8_to_cp932("ファイル[ pic.png ]が[ ") + dir.engine() + "/dup/one" +
                     utf8_to_cp932(" ]と[ ") + dir.engine() + "/dup/two" + utf8_to_cp932(" ]に存在します");
  EXPECT_EQ(std::string(host_message_box_last_text()), want);
  EXPECT_EQ(read_resource("pic.png"), "first");
  EXPECT_EQ(read_resource("note.txt"), "note one");
  EXPECT_EQ(fs_mount_list()[0].count, 4);
  // The first copy gone: the second one answers.
  tree_remove(dir.path(), "dup/one/pic.png");
  EXPECT_EQ(read_resource("pic.png"), "second");
  EXPECT_EQ(fatal_exits, 0);
}

TEST_F(FsTest, CancelInTheDuplicateBoxEnds) {
  tree_build(dir / "dup", tree_duplicate_files());
  fs_set_fatal_exit_hook(nullptr);
  // Headless, the box answers Cancel and prints its text.
  EXPECT_EXIT(fs_mount("dup", 0), testing::ExitedWithCode(255), "pic.png .*one.*two");
}

TEST_F(FsTest, DuplicatesAcrossMountsAreNotChecked) {
  tree_build(dir.path(), {{"a/x.png", "a"}, {"b/x.png", "b"}});
  int boxes = host_message_box_count();
  ASSERT_EQ(fs_mount("a", 0), FS_KIND_FOLDER);
  ASSERT_EQ(fs_mount("b", 0), FS_KIND_FOLDER);
  EXPECT_EQ(host_message_box_count(), boxes);
  EXPECT_EQ(read_resource("x.png"), "a");
}

TEST_F(FsTest, IndexGrowsInStepsOf1000) {
  struct Case {
    int files, capacity;
  } cases[] = {{1, 1000}, {983, 1000}, {984, 2000}, {1984, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
    tree_remove(dir.path(), "many");
    std::vector<TreeFile> files;
    for (int i = 0; i < c.files; i++) files.push_back({"many/f" + std::to_string(i) + ".png", "x"});
    tree_build(dir.path(), files);
    ASSERT_EQ(fs_mount("many", 0), FS_KIND_FOLDER);
    EXPECT_EQ(fs_mount_list()[0].count, c.files);
    EXPECT_EQ(fs_mount_list()[0].capacity, c.capacity);
    EXPECT_EQ(fs_exists(("f" + std::to_string(c.files - 1) + ".png").c_str()), 1);
  }
}

TEST_F(FsTest, FolderReloadsInPlaceAndKeepsItsPlace) {
  tree_build(dir.path(), {{"a/x.png", "a"}, {"b/x.png", "b"}, {"b/y.png", "b"}});
  ASSERT_EQ(fs_mount("a", 1), FS_KIND_FOLDER);
  ASSERT_EQ(fs_mount("b", 0), FS_KIND_FOLDER);
  tree_write(dir.path(), "a/y.png", "a");
  EXPECT_EQ(fs_exists("z.png"), 0);
  EXPECT_EQ(fs_mount("A", 0), FS_KIND_FOLDER);  // names compare without case
  auto list = fs_mount_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[0].sound, 1);  // kept from the first mount
  EXPECT_EQ(read_resource("y.png"), "a");
  EXPECT_EQ(read_resource("x.png"), "a");
  // A reload that finds nothing leaves the emptied record where it was.
  tree_remove(dir.path(), "a");
  EXPECT_EQ(fs_mount("a", 0), FS_KIND_NONE);
  list = fs_mount_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, FS_KIND_NONE);
  EXPECT_EQ(read_resource("x.png"), "b");
  // And a later mount fills it in place again.
  tree_write(dir.path(), "a/x.png", "a again");
  EXPECT_EQ(fs_mount("a", 0), FS_KIND_FOLDER);
  EXPECT_EQ(read_resource("x.png"), "a again");
}

TEST_F(FsTest, UnmountEmptiesTheRecordAndKeepsIt) {
  tree_build(dir.path(), {{"a/x.png", "a"}, {"b/x.png", "b"}});
  ASSERT_EQ(fs_mount("a", 0), FS_KIND_FOLDER);
  ASSERT_EQ(fs_mount("b", 0), FS_KIND_FOLDER);
  EXPECT_EQ(fs_unmount("nope"), nullptr);
  EXPECT_NE(fs_unmount("a"), nullptr);
  EXPECT_EQ(fs_mount_kind("a"), FS_KIND_NONE);
  EXPECT_EQ(read_resource("x.png"), "b");
  EXPECT_NE(fs_unmount("a"), nullptr);  // still known, still empty
  ASSERT_EQ(fs_mount("a", 0), FS_KIND_FOLDER);
  EXPECT_EQ(read_resource("x.png"), "a");
}

TEST_F(FsTest, WalkPumpsWithoutTheLockAndNeverChangesDirectory) {
  tree_build(dir.path(), {{"data/a.png", "a"}, {"data/s/b.png", "b"}, {"other/c.png", "c"}});
  static int pumps;
  static bool lock_free, cwd_kept, nested_refused;
  static std::string cwd;
  pumps = 0;
  lock_free = cwd_kept = nested_refused = true;
  char buf[4096];
  ASSERT_TRUE(getcwd(buf, sizeof buf));
  cwd = buf;
  fs_set_pump_hook([] {
    pumps++;
    char b[4096];
    cwd_kept &= getcwd(b, sizeof b) && cwd == b;
    // Another thread (the stream thread) gets the lock while the walk goes on.
    std::thread t([] {
      if (fs_lock().try_lock()) {
        fs_lock().unlock();
      } else {
        lock_free = false;
      }
    });
    t.join();
    nested_refused &= fs_mount("other", 0) == FS_KIND_NONE;
  });
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  fs_set_pump_hook(nullptr);
  EXPECT_GE(pumps, 2);
  EXPECT_TRUE(lock_free);
  EXPECT_TRUE(cwd_kept);
  EXPECT_TRUE(nested_refused);
  ASSERT_TRUE(getcwd(buf, sizeof buf));
  EXPECT_EQ(cwd, buf);
  EXPECT_EQ(fs_mount_list().size(), 1u);
}

TEST_F(FsTest, SymbolicLinkLoopIsWalkedOnce) {
  tree_build(dir.path(), {{"data/a.png", "a"}});
  ASSERT_EQ(symlink("..", (dir / "data/up").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir / "data/self").c_str()), 0);
  hostfs_invalidate();
  int boxes = host_message_box_count();
  EXPECT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  EXPECT_EQ(host_message_box_count(), boxes);  // no folder seen twice, so no duplicates
  EXPECT_EQ(fs_mount_list()[0].count, 1);
}

// A deep folder tree is walked whole (the bottom file is found under its real path), and a
// link back up the tree is walked once. Ctrl+C during the walk runs the end handler from the
// walk itself, before the window (and its message pump) exists.
int walk_end_runs = 0;
void count_walk_end() { walk_end_runs++; }

TEST_F(FsTest, DeepTreeIsWalkedWholeAndTheEndRequestIsSeenInTheWalk) {
  std::string rel = "data";
  for (int d = 0; d < 300; d++) rel += "/d" + std::to_string(d);
  tree_write(dir.path(), rel + "/bottom.txt", "deep");
  ASSERT_EQ(symlink("../..", (dir / (rel + "/up")).c_str()), 0);
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  EXPECT_EQ(read_resource("bottom.txt"), "deep");
  EXPECT_EQ(fs_mount_list()[0].count, 1);
  fs_clear_all();
  fs_set_base_folder(dir.engine().c_str());

  host_end_set_handler(count_walk_end);
  walk_end_runs = 0;
  host_end_request();
  fs_mount("data", 0);
  host_end_clear();
  host_end_set_handler(nullptr);
  EXPECT_GE(walk_end_runs, 1);
}

}  // namespace
