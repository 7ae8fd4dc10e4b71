#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "support/tree_builder.h"

namespace {

namespace stdfs = std::filesystem;

// A fresh folder for each test; `root` is its host path, `eng(x)` the engine name of x inside
// it (x written in UTF-8 with "\" separators, turned into CP932 as the engine holds names).
class HostFs : public ::testing::Test {
 protected:
  void SetUp() override {
    hostfs_invalidate();
  }
  void TearDown() override {
    hostfs_fail_next_write_after(-1);
  }
  std::string eng(const std::string& utf8) const { return utf8_to_cp932(root + "\\" + utf8); }
  void put(const std::string& rel, const std::string& text) const {
    stdfs::path p = stdfs::path(root) / rel;
    stdfs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string slurp(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static std::string read_engine(const std::string& name) {
    FILE* f = hostfs_fopen(name.c_str(), "rb");
    if (!f) return "<none>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }
  TempDir tmp{"velmar-fs"};
  std::string root = tmp.path();
};

TEST_F(HostFs, ComponentsMatchWithoutCaseAndWithJapaneseNames) {
  put("Data/Bg01.PNG", "bg");
  put("表示/ソース/ポーズ.Txt", "jp");  // trail bytes 0x5C, 0x7C, 0x5B inside the names
  put("Sound/BGM_01.ogg", "ogg");
  put("ソ/x.txt", "so");
  struct { const char* name; const char* real; const char* text; } cases[] = {
      {"Data\\Bg01.PNG", "Data/Bg01.PNG", "bg"},
      {"DATA\\bg01.png", "Data/Bg01.PNG", "bg"},
      {"data/BG01.Png", "Data/Bg01.PNG", "bg"},
      {"data\\\\.\\bg01.png", "Data/Bg01.PNG", "bg"},
      {"Sound\\..\\DATA\\bg01.png", "Data/Bg01.PNG", "bg"},
      {"表示\\ソース\\ポーズ.TXT", "表示/ソース/ポーズ.Txt", "jp"},
      {"表示/ソース/ポーズ.txt", "表示/ソース/ポーズ.Txt", "jp"},
      {"sound\\bgm_01.OGG", "Sound/BGM_01.ogg", "ogg"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hostfs_path(eng(c.name).c_str()), root + "/" + c.real);
    EXPECT_EQ(read_engine(eng(c.name)), c.text);
    HostStat st = hostfs_stat(eng(c.name).c_str());
    EXPECT_TRUE(st.exists);
    EXPECT_FALSE(st.is_dir);
    EXPECT_EQ(st.size, std::string(c.text).size());
    HostFsReader r;  // the same file through positioned reads
    ASSERT_TRUE(r.open(eng(c.name).c_str()));
    EXPECT_EQ(r.stat().inode, hostfs_stat_host((root + "/" + c.real).c_str()).inode);
  }
  // A name that does not exist keeps the real folders found so far and the rest as written.
  EXPECT_EQ(hostfs_path(eng("DATA\\New\\File.bin").c_str()), root + "/Data/New/File.bin");
  EXPECT_FALSE(hostfs_stat(eng("data\\bg02.png").c_str()).exists);
  EXPECT_EQ(hostfs_fopen(eng("data\\bg02.png").c_str(), "rb"), nullptr);
  EXPECT_EQ(hostfs_fopen(eng("DATA").c_str(), "rb"), nullptr);  // a folder is not a file
  // "ソ" ends in 0x5C: a name whose last folder is "ソ" is not split inside that character.
  EXPECT_EQ(read_engine(eng("ソ\\X.TXT")), "so");
  EXPECT_TRUE(hostfs_stat(eng("ソ").c_str()).is_dir);
}

// Only regular files open, and no open waits: a FIFO without a writer, a device, a socket and a
// folder give null at once in every mode, as a file that cannot be read does.
TEST_F(HostFs, OnlyRegularFilesOpenAndNoOpenWaits) {
  put("plain.txt", "text");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (root + "/device").c_str()), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = root + "/sock";
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  stdfs::create_directories(root + "/folder");
  // Each as spelled and in another case (found through the folder then).
  for (const char* name : {"fifo", "device", "sock", "folder", "FIFO", "Device", "SOCK", "Folder"}) {
    for (const char* mode : {"rb", "rt", "r+b", "ab"}) {
      SCOPED_TRACE(std::string(name) + " " + mode);
      errno = 0;
      FILE* f = hostfs_fopen(eng(name).c_str(), mode);
      EXPECT_EQ(f, nullptr);
      if (f) fclose(f);
      EXPECT_NE(errno, 0);
    }
    SCOPED_TRACE(name);
    HostFsReader r;
    errno = 0;
    EXPECT_FALSE(r.open(eng(name).c_str()));
    EXPECT_NE(errno, 0);
    EXPECT_FALSE(r.stat().exists);
  }
  close(sock);
  EXPECT_EQ(read_engine(eng("plain.txt")), "text");
  FILE* w = hostfs_fopen(eng("new.txt").c_str(), "wb");
  ASSERT_NE(w, nullptr);
  fputs("made", w);
  fclose(w);
  EXPECT_EQ(read_engine(eng("NEW.TXT")), "made");
}

TEST_F(HostFs, ExactNameWinsOverAFoldedOne) {
  put("a.txt", "lower");
  put("A.txt", "upper");
  EXPECT_EQ(read_engine(eng("a.txt")), "lower");
  EXPECT_EQ(read_engine(eng("A.txt")), "upper");
  EXPECT_EQ(read_engine(eng("a.TXT")), "upper");  // the smallest real name, every time
}

// ".." takes back the component before it in the text, also when that one is a link to a folder
// elsewhere (where the system would go up from the link's target).
TEST_F(HostFs, DotsFollowTheTextOfTheNameNotLinks) {
  put("x.txt", "here");
  put("other/x.txt", "there");
  stdfs::create_directories(root + "/other/sub");
  ASSERT_EQ(symlink((root + "/other/sub").c_str(), (root + "/link").c_str()), 0);
  EXPECT_EQ(read_engine(eng("link\\..\\x.txt")), "here");
  EXPECT_EQ(read_engine(eng("link\\.\\..\\x.txt")), "here");
  HostFsReader r;
  ASSERT_TRUE(r.open(eng("link\\..\\x.txt").c_str()));
  EXPECT_EQ(r.stat().size, 4u);
}

TEST_F(HostFs, ReaderReadsExactlyThePartsAskedFor) {
  put("Save/Slot.dat", "0123456789");
  HostFsReader r;
  ASSERT_TRUE(r.open(eng("save\\SLOT.DAT").c_str()));
  EXPECT_TRUE(r.stat().is_file);
  EXPECT_EQ(r.stat().size, 10u);
  char buf[16] = {};
  ASSERT_TRUE(r.read_at(buf, 4, 3));
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_FALSE(r.read_at(buf, 4, 8)) << "the file ends sooner";
  EXPECT_FALSE(r.read_at(buf, 1, 10));
  EXPECT_TRUE(r.read_at(buf, 0, 10));
  ASSERT_TRUE(r.read_at(buf, 10, 0));
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  r.close();
  EXPECT_FALSE(r.stat().exists);
  EXPECT_FALSE(r.read_at(buf, 1, 0));
  errno = 0;
  EXPECT_FALSE(r.open(eng("save\\missing.dat").c_str()));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(r.open(eng("nothing\\slot.dat").c_str()));
  EXPECT_EQ(errno, ENOENT);
}

// A file opened by its leaf in a held folder is the file the whole name opens: as spelled first,
// else through the lookup without case (also of the folder's own name), never a FIFO or folder;
// a folder that is not there leaves the whole name to the usual open.
TEST_F(HostFs, ReaderOpensLeavesOfAHeldFolderAsTheWholeNameDoes) {
  put("Save/Slot.dat", "0123");
  put("Save/a.txt", "lower");
  put("Save/A.txt", "upper");
  put("Save/ポーズ.Txt", "jp");
  ASSERT_EQ(mkfifo((root + "/Save/fifo").c_str(), 0644), 0);
  stdfs::create_directories(root + "/Save/sub");
  struct {
    const char* leaf;
    const char* text;  // nullptr: does not open
  } cases[] = {
      {"Slot.dat", "0123"}, {"SLOT.DAT", "0123"}, {"a.txt", "lower"}, {"A.txt", "upper"},
      {"a.TXT", "upper"},   {"ポーズ.txt", "jp"},   {"missing.dat", nullptr}, {"fifo", nullptr},
      {"sub", nullptr},     {"..", nullptr},      {"sub\\..\\slot.dat", "0123"},
  };
  for (const char* folder : {"Save", "SAVE", "nothing"}) {
    HostFsFolder dir;
    EXPECT_EQ(dir.open(eng(folder).c_str()), std::string(folder) != "nothing");
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(folder) + " " + c.leaf);
      std::string leaf = utf8_to_cp932(c.leaf);
      HostFsReader whole, r;
      bool opened = whole.open(eng(std::string(folder) + "\\" + c.leaf).c_str());
      errno = 0;
      ASSERT_EQ(r.open_in(dir, leaf.c_str()), opened);
      if (!opened) {
        EXPECT_NE(errno, 0);
        continue;
      }
      EXPECT_EQ(r.stat().inode, whole.stat().inode);
      char buf[8] = {};
      ASSERT_TRUE(r.read_at(buf, r.stat().size, 0));
      EXPECT_EQ(std::string(buf), c.text);
    }
  }
  // The held folder removed and made anew at its place: its files are found there.
  HostFsFolder dir;
  ASSERT_TRUE(dir.open(eng("Save").c_str()));
  stdfs::remove_all(root + "/Save");
  put("Save/new.dat", "new");
  HostFsReader r;
  ASSERT_TRUE(r.open_in(dir, "new.dat"));
  EXPECT_EQ(r.stat().size, 3u);
  // A folder let go keeps no descriptor; its files still open by the whole name.
  dir.close();
  ASSERT_TRUE(r.open_in(dir, "new.dat"));
  EXPECT_EQ(r.stat().size, 3u);
}

TEST_F(HostFs, MissesAreCachedUntilTheLayerChangesSomething) {
  std::string name = eng("Save\\Slot.dat");
  put("save/keep", "");
  EXPECT_FALSE(hostfs_stat(name.c_str()).exists);
  put("save/SLOT.DAT", "outside");  // written behind the layer's back
  EXPECT_FALSE(hostfs_stat(name.c_str()).exists) << "the miss is cached";
  hostfs_invalidate();
  EXPECT_EQ(read_engine(name), "outside");
  // Writes through the layer are seen at once, and land on the file that matched.
  EXPECT_FALSE(hostfs_stat(eng("save\\other.dat").c_str()).exists);
  ASSERT_EQ(hostfs_write_atomic(eng("save\\other.dat").c_str(), "o", 1), 0);
  EXPECT_TRUE(hostfs_stat(eng("SAVE\\OTHER.DAT").c_str()).exists);
  FILE* f = hostfs_fopen(eng("save\\third.dat").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(hostfs_stat(eng("Save\\Third.dat").c_str()).exists);
  ASSERT_EQ(hostfs_write_atomic(name.c_str(), "new", 3), 0);
  EXPECT_EQ(slurp(root + "/save/SLOT.DAT"), "new");
  EXPECT_FALSE(stdfs::exists(root + "/save/Slot.dat"));
}

TEST_F(HostFs, FoldersAreMadeRemovedAndRenamedThroughTheLayer) {
  put("Cache/x", "");
  put("plain", "p");
  EXPECT_EQ(hostfs_mkdir(eng("cache").c_str()), 0);  // existing folder, any case
  EXPECT_EQ(hostfs_mkdirs(eng("CACHE\\グリフ\\Deep").c_str()), 0);
  EXPECT_TRUE(stdfs::is_directory(root + "/Cache/グリフ/Deep"));
  EXPECT_TRUE(hostfs_stat(eng("cache\\グリフ\\deep").c_str()).is_dir);
  EXPECT_EQ(hostfs_mkdir(eng("nowhere\\sub").c_str()), -1);
  EXPECT_EQ(hostfs_mkdir(eng("PLAIN").c_str()), -1);  // a file is in the way

  ASSERT_EQ(hostfs_write_atomic(eng("cache\\グリフ\\deep\\a.fcd").c_str(), "abc", 3), 0);
  EXPECT_EQ(hostfs_rename(eng("CACHE\\グリフ").c_str(), eng("cache\\Moved").c_str()), 0);
  EXPECT_FALSE(hostfs_stat(eng("cache\\グリフ\\deep\\a.fcd").c_str()).exists);
  EXPECT_EQ(read_engine(eng("CACHE\\moved\\DEEP\\A.FCD")), "abc");
  EXPECT_EQ(hostfs_remove(eng("cache\\moved\\deep").c_str()), -1);  // not empty
  EXPECT_EQ(hostfs_remove(eng("cache\\moved\\deep\\a.fcd").c_str()), 0);
  EXPECT_EQ(hostfs_remove(eng("cache\\moved\\deep").c_str()), 0);
  EXPECT_FALSE(hostfs_stat(eng("cache\\moved\\deep").c_str()).exists);
  EXPECT_EQ(hostfs_remove(eng("cache\\moved\\deep").c_str()), -1);
  EXPECT_EQ(hostfs_rename(eng("missing").c_str(), eng("other").c_str()), -1);
}

TEST_F(HostFs, ListingIsSortedWithoutCaseAndMarksHiddenEntries) {
  put("dir/b.png", "12345");
  put("dir/A.png", "1");
  put("dir/.hidden", "");
  put("dir/Desktop.ini", "");
  put("dir/thumbs.db", "");
  put("dir/表.txt", "");
  put("dir/Sub/c", "");
  std::vector<HostDirEntry> v;
  ASSERT_TRUE(hostfs_list(eng("DIR").c_str(), v));
  std::vector<std::string> names;
  for (auto& e : v) names.push_back(cp932_to_utf8(e.name));
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.png", "b.png", "Desktop.ini", "Sub",
                                             "thumbs.db", "表.txt"}));
  for (auto& e : v) {
    std::string n = cp932_to_utf8(e.name);
    EXPECT_EQ(e.hidden, n == ".hidden" || n == "Desktop.ini" || n == "thumbs.db") << n;
    EXPECT_EQ(e.is_dir, n == "Sub") << n;
    if (n == "b.png") {
      EXPECT_EQ(e.size, 5u);
    }
    EXPECT_GT(e.mtime, 0) << n;
  }
  EXPECT_EQ(v.back().name, "\x95\x5c.txt");  // names come back as CP932
  EXPECT_FALSE(hostfs_list(eng("nothing").c_str(), v));
  EXPECT_TRUE(v.empty());
}

TEST_F(HostFs, AtomicWriteKeepsTheOldFileWhenItFails) {
  std::string name = eng("セーブ\\Slot_001.sav");
  put("セーブ/keep", "");
  const std::string old_data(5000, 'o');
  ASSERT_EQ(hostfs_write_atomic(name.c_str(), old_data.data(), old_data.size()), 0);
  const std::string host = root + "/セーブ/Slot_001.sav";
  ASSERT_EQ(slurp(host), old_data);

  const std::string new_data(8000, 'n');
  for (long after : {0L, 1L, 4096L, 7999L, 8000L}) {  // 8000: everything written, then failure
    SCOPED_TRACE(after);
    hostfs_fail_next_write_after(after);
    EXPECT_EQ(hostfs_write_atomic(name.c_str(), new_data.data(), new_data.size()), -1);
    EXPECT_EQ(slurp(host), old_data);
  }
  // No temporary file is left behind; the hook fires once.
  size_t files = 0;
  for (auto& e : stdfs::directory_iterator(root + "/セーブ")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(hostfs_write_atomic(name.c_str(), new_data.data(), new_data.size()), 0);
  EXPECT_EQ(slurp(host), new_data);
  EXPECT_EQ(hostfs_write_atomic(eng("SEーBU\\x").c_str(), "x", 1), -1);  // no such folder
  EXPECT_EQ(hostfs_write_atomic(eng("empty.bin").c_str(), nullptr, 0), 0);
  EXPECT_TRUE(stdfs::exists(root + "/empty.bin"));
  EXPECT_EQ(stdfs::file_size(root + "/empty.bin"), 0u);
}

TEST_F(HostFs, StreamingWriterPutsTheFileInPlaceOnlyOnCommit) {
  put("Cache/a.arc", "old");
  const std::string name = eng("cache\\A.ARC"), host = root + "/Cache/a.arc";
  auto files = [&] {
    size_t n = 0;
    for (auto& e : stdfs::directory_iterator(root + "/Cache")) n += e.is_regular_file();
    return n;
  };
  {
    HostFsWriter w;  // goes out of scope uncommitted
    ASSERT_TRUE(w.open(name.c_str()));
    EXPECT_TRUE(w.write("new", 3));
    EXPECT_EQ(slurp(host), "old");
  }
  HostFsWriter w;
  ASSERT_TRUE(w.open(name.c_str()));
  w.write("ab", 2);
  w.abandon();
  EXPECT_EQ(w.commit(), -1);
  EXPECT_EQ(slurp(host), "old");
  EXPECT_EQ(files(), 1u);

  // Pieces, a fault in the second one, then the same with no fault and a last-write time.
  hostfs_fail_next_write_after(4);
  ASSERT_TRUE(w.open(name.c_str()));
  EXPECT_TRUE(w.write("abc", 3));
  EXPECT_FALSE(w.write("def", 3));
  EXPECT_FALSE(w.write("g", 1));
  EXPECT_EQ(w.commit(), -1);
  EXPECT_EQ(slurp(host), "old");
  ASSERT_TRUE(w.open(name.c_str()));
  EXPECT_TRUE(w.write("abc", 3) && w.write("def", 3));
  const int64_t when = 1234567890123456789;
  w.set_mtime_ns(when);
  EXPECT_EQ(w.commit(), 0);
  EXPECT_EQ(slurp(host), "abcdef");
  EXPECT_EQ(files(), 1u);
  HostStat st = hostfs_stat(name.c_str());
  EXPECT_TRUE(st.is_file);
  EXPECT_EQ(st.size, 6u);
  EXPECT_EQ(st.mtime_ns, when);
  EXPECT_EQ(st.mtime, when / 1000000000);

  // A host path as it stands, owner-only.
  HostFsWriter p;
  ASSERT_TRUE(p.open_host((root + "/Cache/private").c_str(), 0600, false));
  p.write("x", 1);
  EXPECT_EQ(p.commit(), 0);
  EXPECT_EQ(stdfs::status(root + "/Cache/private").permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
  EXPECT_FALSE(p.open_host((root + "/Cache/").c_str()));
  EXPECT_FALSE(p.open_host((root + "/missing/x").c_str()));
}

TEST_F(HostFs, RelativeNamesResolveFromTheCurrentFolder) {
  std::string rel = "velmar-rel-XXXXXX";
  ASSERT_NE(mkdtemp(rel.data()), nullptr);
  stdfs::create_directories(rel + "/Data");
  std::ofstream(rel + "/Data/File.TXT") << "rel";
  EXPECT_EQ(hostfs_path((rel + "\\data\\file.txt").c_str()), rel + "/Data/File.TXT");
  EXPECT_EQ(read_engine(rel + "\\DATA\\FILE.txt"), "rel");
  EXPECT_EQ(read_engine(".\\" + rel + "\\data\\file.txt"), "rel");
  EXPECT_EQ(hostfs_write_atomic((rel + "\\data\\new.txt").c_str(), "n", 1), 0);
  EXPECT_TRUE(stdfs::exists(rel + "/Data/new.txt"));
  EXPECT_EQ(hostfs_path(""), ".");
  stdfs::remove_all(rel);
}

TEST_F(HostFs, LookupsAndWritesFromSeveralThreads) {
  put("Voice/v.ogg", "v");
  std::vector<std::thread> ts;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; t++) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < 50; i++) {
        std::string n = eng("voice\\t" + std::to_string(t) + ".dat");
        if (hostfs_write_atomic(n.c_str(), "x", 1) != 0) bad++;
        if (read_engine(eng("VOICE\\V.OGG")) != "v") bad++;
        if (!hostfs_stat(n.c_str()).exists) bad++;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
