// Lookups: the search order, the agreement of the five lookups, Ffopen's box, the base folder,
// and lookups from a second thread while folders are remounted.
#include <atomic>
#include <thread>

#include "fs_fixture.h"
#include "host/fs.h"

namespace {

TEST_F(FsTest, BaseFolderGetsASeparator) {
  fs_set_base_folder("/some/where");
  EXPECT_STREQ(fs_get_base_folder(), "/some/where\\");
  fs_set_base_folder("/some/where\\");
  EXPECT_STREQ(fs_get_base_folder(), "/some/where\\");
  fs_set_base_folder("/some/where/");
  EXPECT_STREQ(fs_get_base_folder(), "/some/where/");
  // A trail byte 0x5C is not a separator: "表" is 0x95 0x5C.
  std::string hyo = utf8_to_cp932("/g/表");
  fs_set_base_folder(hyo.c_str());
  EXPECT_EQ(std::string(fs_get_base_folder()), hyo + "\\");
  fs_set_base_folder("");
  EXPECT_STREQ(fs_get_base_folder(), "");
}

// Game folder with a loose copy of each name and a mounted copy.
class Order : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    tree_build(dir.path(), {{"bg.png", "loose png"},
                            {"se.ogg", "loose ogg"},
                            {"vo.WAV", "loose wav"},
                            {"sub/x.png", "loose sub x"},
                            {"data/bg.png", "mounted png"},
                            {"data/se.ogg", "mounted ogg"},
                            {"data/vo.wav", "mounted wav"},
                            {"data/x.png", "mounted x"},
                            {"data/only.ogg", "mounted only"}});
    archive("late", 2, {{"bg.png", "late png"}, {"late.ogg", "late ogg"}, {"only.ogg", "late only"}});
    ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
    ASSERT_EQ(fs_mount("late", 1), FS_KIND_ARC);
  }
};

TEST_F(Order, SoundsComeFromTheMountsOtherNamesFromTheBaseFolder) {
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"bg.png", "loose png"},     {"BG.PNG", "loose png"},     {"se.ogg", "mounted ogg"},
      {"SE.OGG", "mounted ogg"},   {"vo.wav", "mounted wav"},   {"only.ogg", "mounted only"},
      {"late.ogg", "late ogg"},    {"sub\\x.png", "loose sub x"}, {"x.png", "mounted x"},
      {"sub/x.png", "loose sub x"},  // the base folder takes the whole name first
      {"nosub/x.png", "mounted x"},  // "/" parts are dropped for the mounts
      {"nosub\\x.png", "<null>"},    // a "\" name is looked for in the base folder only
      {"sub\\se.ogg", "<null>"},     // not even in the base folder for a sound name
  };
  for (auto& c : cases) EXPECT_EQ(read_resource(c.name), c.want) << c.name;
  // Without the base folder the mounts answer everything.
  fs_set_base_folder("");
  EXPECT_EQ(read_resource("bg.png"), "mounted png");
  EXPECT_EQ(read_resource("sub\\x.png"), "<null>");
}

TEST_F(Order, SoundFoundOnlyInTheBaseFolderComesLast) {
  tree_write(dir.path(), "base.ogg", "base only");
  EXPECT_EQ(read_resource("base.ogg"), "base only");
  EXPECT_EQ(locate("base.ogg"), dir.engine() + "\\base.ogg");
}

TEST_F(Order, MountOrderDecidesBetweenMounts) {
  fs_set_base_folder("");
  EXPECT_EQ(read_resource("bg.png"), "mounted png");
  fs_unmount("data");
  EXPECT_EQ(read_resource("bg.png"), "late png");
  fs_set_base_folder(dir.engine().c_str());
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);  // back in its old place
  fs_set_base_folder("");
  EXPECT_EQ(read_resource("bg.png"), "mounted png");
}

// Every name gets one answer: fs_open, fs_exists, fs_locate, fs_file_size and fs_file_time agree.
TEST_F(Order, TheFiveLookupsAgree) {
  tree_build(dir.path(), tree_rules_files());
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  archive("v1", 1, {{"one.png", "v1 one"}, {"vo.wav", "v1 wav"}});
  archive("v3", 3, {{"three.vlo", "v3 three"}, {"empty.txt", ""}});
  ASSERT_EQ(fs_mount("v1", 0), FS_KIND_ARC);
  ASSERT_EQ(fs_mount("v3", 0), FS_KIND_ARC64);
  std::vector<std::string> names = {"bg.png", "se.ogg", "vo.wav", "VO.WAV", "sub\\x.png", "x.png",
                                    "only.ogg", "late.ogg", "one.png", "three.vlo", "empty.txt",
                                    "nosub\\x.png", "sub/x.png", "missing.png", "missing.ogg", "",
                                    "sub", "data", "late.arc", "sub\\", "data\\bg.png"};
  const std::string long_name = std::string(150, 'L') + ".Png";
  tree_write(dir.path(), "data/deep/" + long_name, "long");
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_FOLDER);
  names.push_back(long_name);
  names.push_back("sub/" + std::string(150, 'l') + ".PNG");
  EXPECT_EQ(read_resource(names.back().c_str()), "long");
  for (auto& n : tree_rules_names()) names.push_back(n.name);
  for (auto& n : tree_rules_hidden()) names.push_back(n.name);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const char* name = n.c_str();
    FILE* f = fs_open(name, "rb");
    int exists = fs_exists(name);
    char buf[FS_PATH_MAX];
    char* where = fs_locate(name, buf);
    int64_t size = fs_file_size(name);
    uint64_t time = fs_file_time(name);
    EXPECT_EQ(exists, f != nullptr);
    EXPECT_EQ(where != nullptr, f != nullptr);
    if (!f) {
      EXPECT_STREQ(buf, "");
      EXPECT_EQ(size, 0);
      EXPECT_EQ(time, 0u);
      continue;
    }
    long at = std::ftell(f);
    bool in_archive = at > 0;
    EXPECT_EQ(time != 0, !in_archive);
    std::string content = read_rest(f);
    std::fclose(f);
    // The located file holds the resource at the stream's position.
    FILE* g = hostfs_fopen(where, "rb");
    if (!in_archive) {
      EXPECT_EQ((int64_t)content.size(), size);
      ASSERT_TRUE(g) << where;
      EXPECT_EQ(read_rest(g), content);
    } else {
      EXPECT_LE(size, (int64_t)content.size());
      ASSERT_TRUE(g) << where;
      std::fseek(g, at, SEEK_SET);
      EXPECT_EQ(read_rest(g), content);
      EXPECT_EQ(read_resource(name, "rt").size(), (size_t)size);
    }
    if (g) std::fclose(g);
  }
}

TEST_F(FsTest, FfopenOpensWhatIsThere) {
  raw_file("there.png", "here");
  int boxes = host_message_box_count();
  FILE* f = Ffopen("there.png", "rb");
  ASSERT_TRUE(f);
  EXPECT_EQ(read_rest(f), "here");
  std::fclose(f);
  EXPECT_EQ(host_message_box_count(), boxes);
}

// Retry asks again; Cancel ends the program with -1.
TEST(FfopenDeath, AsksUntilCancel) {
  fs_clear_all();
  fs_set_fatal_exit_hook(nullptr);
  EXPECT_EXIT(
      {
        host_message_box_preset(IDRETRY);
        host_message_box_preset(IDRETRY);
        Ffopen("never-there.png", "rb");
      },
      testing::ExitedWithCode(255),
      "(Ffopen : ファイル\\[never-there.png\\]の読み込みで失敗しました[^F]*){3}");
}

// The stream thread keeps opening files while the main thread remounts folders.
TEST_F(FsTest, LookupsWhileFoldersAreRemounted) {
  std::vector<TreeFile> files;
  for (int i = 0; i < 200; i++) files.push_back({"data/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".ogg", "x"});
  files.push_back({"data/keep.ogg", "kept"});
  tree_build(dir.path(), files);
  archive("arc", 3, {{"arc.ogg", "in archive"}});
  ASSERT_EQ(fs_mount("data", 1), FS_KIND_FOLDER);
  ASSERT_EQ(fs_mount("arc", 1), FS_KIND_ARC64);
  std::atomic<bool> stop{false};
  std::atomic<int> misses{0}, rounds{0};
  std::thread reader([&] {
    while (!stop) {
      for (const char* n : {"keep.ogg", "arc.ogg", "f17.ogg"}) {
        FILE* f = fs_open(n, "rb");
        if (!f) {
          misses++;
          continue;
        }
        char c;
        if (std::fread(&c, 1, 1, f) != 1) misses++;
        std::fclose(f);
        if (fs_file_size(n) <= 0 || !fs_exists(n)) misses++;
      }
      rounds++;
    }
  });
  for (int i = 0; i < 30; i++) {
    EXPECT_EQ(fs_mount("data", 1), FS_KIND_FOLDER);
    EXPECT_EQ(fs_mount("arc", 1), FS_KIND_ARC64);
  }
  while (rounds < 10) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(misses, 0);  // the old index answers until the new one is in
}

}  // namespace
