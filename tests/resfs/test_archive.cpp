// Archives: the three index layouts, what a stream from an archive gives, the reload rule, and
// every kind of damage.
#include <sys/stat.h>
#include <unistd.h>

#include "fs_fixture.h"
#include "platform/bytes.h"
#include "platform/hash.h"

namespace {

// Sizes are 8, 12 and 14 bytes. One name has a capital letter, so storing and finding it both need
// the case folding.
const std::vector<ArcFile> kThree = {
    {"bg01.png", "PNG-bg01"}, {"Start.vlo", "object bytes"}, {"se.ogg", "ogg bytes here"}};

// Each TEST_P below runs once per index layout, with the version number as its parameter.
class Versions : public FsTest, public testing::WithParamInterface<int> {};

TEST_P(Versions, MountsFindsAndReadsEntries) {
  int v = GetParam();
  archive("data", v, kThree);
  EXPECT_EQ(fs_mount("data", 0), v == 3 ? FS_KIND_ARC64 : FS_KIND_ARC);
  EXPECT_EQ(fs_mount_kind("DATA"), v == 3 ? FS_KIND_ARC64 : FS_KIND_ARC);

  // The stored key is the hash of the lower-case name; any case finds it.
  FsArcIndex ai;
  // Reads the index directly as well, because a lookup that works does not show which key was
  // stored.
  FILE* f = std::fopen((dir / "data.arc").c_str(), "rb");
  ASSERT_TRUE(f);
  ASSERT_EQ(fs_arc_read_file(f, ai), 0);
  std::fclose(f);
  // Version 3 keys are 64-bit hashes, while versions 1 and 2 use CRC-32.
  uint64_t want = v == 3 ? hash64_string("bg01.png") : crc32_string("bg01.png");
  bool stored = false;
  for (const FsArcEntry& e : ai.entries) stored |= e.key == want;
  EXPECT_TRUE(stored);
  // Strictly rising keys mean that the index is sorted and holds no key twice.
  for (size_t i = 1; i < ai.entries.size(); i++) EXPECT_LT(ai.entries[i - 1].key, ai.entries[i].key);

  // The last name shows that a folder part does not count in the lookup.
  for (const char* name : {"bg01.png", "BG01.PNG", "Bg01.Png", "sub/bg01.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs_exists(name), 1);
    EXPECT_EQ(read_resource(name), "PNG-bg01");
    EXPECT_EQ(fs_file_size(name), 8);
    EXPECT_EQ(fs_file_time(name), 0u);  // archive entries have no time
    EXPECT_EQ(locate(name), dir.engine() + "\\data.arc");
  }
  EXPECT_EQ(read_resource("start.vlo"), "object bytes");
  EXPECT_EQ(read_resource("SE.OGG"), "ogg bytes here");
  EXPECT_EQ(fs_exists("bg02.png"), 0);
}

// A binary stream is the archive itself: ftell counts from the archive's start, and a reader
// may reopen the located path and seek there.
TEST_P(Versions, BinaryStreamKeepsArchivePositions) {
  archive("data", GetParam(), kThree);
  ASSERT_GE(fs_mount("data", 0), 1);
  FILE* f = fs_open("se.ogg", "rb");
  ASSERT_TRUE(f);
  long at = std::ftell(f);
  // Index records begin at byte 28, so the data of an entry has to lie beyond that.
  EXPECT_GT(at, 28);
  std::fclose(f);
  FILE* again = std::fopen((dir / "data.arc").c_str(), "rb");
  ASSERT_TRUE(again);
  std::fseek(again, at, SEEK_SET);
  char buf[14];
  ASSERT_EQ(std::fread(buf, 1, 14, again), 14u);
  EXPECT_EQ(std::string(buf, 14), "ogg bytes here");
  std::fclose(again);
}

// A text stream ends with its entry, not with the archive.
TEST_P(Versions, TextStreamIsBoundedToTheEntry) {
  archive("data", GetParam(), kThree);
  ASSERT_GE(fs_mount("data", 0), 1);
  for (const ArcFile& a : kThree) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(read_resource(a.name.c_str(), "rt"), a.data);
    EXPECT_EQ(read_resource(a.name.c_str(), "r"), a.data);
  }
  FILE* f = fs_open("start.vlo", "rt");
  ASSERT_TRUE(f);
  // Positions in a text stream count from the entry's start, unlike in a binary one. "object
  // bytes" has 12 bytes, so seeking to 7 leaves "bytes", and 5 back from the end is 7 again.
  EXPECT_EQ(std::fseek(f, 7, SEEK_SET), 0);
  EXPECT_EQ(read_rest(f), "bytes");
  EXPECT_EQ(std::fseek(f, -5, SEEK_END), 0);
  EXPECT_EQ(std::ftell(f), 7);
  std::fclose(f);
}

// An archive is never opened for writing through a lookup.
TEST_P(Versions, WriteModesLeaveTheArchiveAlone) {
  archive("data", GetParam(), kThree);
  ASSERT_GE(fs_mount("data", 0), 1);
  fs_set_base_folder("");
  // Comparing the file's size before and after would reveal a mode that truncated or extended it.
  // The last read shows that the archive is still mounted and intact.
  struct stat before, after;
  ASSERT_EQ(stat((dir / "data.arc").c_str(), &before), 0);
  for (const char* mode : {"wb", "w", "ab", "r+b", "w+"}) EXPECT_EQ(fs_open("bg01.png", mode), nullptr) << mode;
  ASSERT_EQ(stat((dir / "data.arc").c_str(), &after), 0);
  EXPECT_EQ(before.st_size, after.st_size);
  EXPECT_EQ(read_resource("bg01.png"), "PNG-bg01");
}

TEST_P(Versions, EmptyArchiveMountsAndFindsNothing) {
  // A count of zero is a valid index and not damage, so the mount reports the usual kind.
  archive("data", GetParam(), {});
  EXPECT_EQ(fs_mount("data", 0), GetParam() == 3 ? FS_KIND_ARC64 : FS_KIND_ARC);
  EXPECT_EQ(fs_exists("a.png"), 0);
}

// An index may hold one key several times (archives packed by other tools): the lookup gives
// the first of them in index order, and a key of all ones (however rare) is an ordinary key.
TEST_P(Versions, RepeatedKeyGivesTheFirstEntryInIndexOrder) {
  const int v = GetParam();
  const std::vector<ArcFile> files = {{"a.txt", "aa"}, {"b.txt", "bbbb"}, {"c.txt", "cccccc"}, {"d.txt", "dddddddd"}};
  std::string bytes;
  // The writer refuses repeated keys, so the test builds a valid archive and then overwrites keys
  // in its index.
  ASSERT_TRUE(arc_build(v, files, bytes));
  // A version 1 record is a 4-byte key and an offset, version 2 adds a size, and version 3 widens
  // the key to 8 bytes.
  const size_t rec = v == 1 ? 8 : v == 2 ? 12 : 16;
  auto key_at = [&](size_t i) {
    uint64_t k = 0;
    // The cast to uint8_t comes first because a plain char may be signed, and a byte above 0x7F
    // would then fill the higher bits of the key with ones.
    for (size_t b = 0; b < (v == 3 ? 8u : 4u); b++) k |= (uint64_t)(uint8_t)bytes[28 + rec * i + b] << (8 * b);
    return k;
  };
  auto set_key = [&](size_t i, uint64_t k) {
    bytes_wr32(&bytes[28 + rec * i], (uint32_t)k);
    if (v == 3) bytes_wr32(&bytes[28 + rec * i + 4], (uint32_t)(k >> 32));
  };
  // The index is in key order and not in the order of the list, so the name behind a slot has to
  // be found through its key.
  auto name_of = [&](uint64_t k) -> std::string {
    for (const ArcFile& f : files)
      if (fs_arc_key(v, f.name.c_str()) == k) return f.name;
    return "";
  };
  // Entries 0, 1 and 3 all carry entry 1's key; entry 2 keeps its own.
  const uint64_t k1 = key_at(1), k2 = key_at(2);
  const std::string shared = name_of(k1), own = name_of(k2);
  ASSERT_FALSE(shared.empty());
  set_key(0, k1);
  // In versions 1 and 2 the keys now run k1, k1, k2, k1. That is no longer sorted, yet the parser
  // has to accept it and the lookup has to find both names.
  set_key(3, k1);
  if (v == 3) set_key(3, ~0ull);  // version 3: entry 3 the all-ones key instead
  raw_file("data.arc", bytes);
  FsArcIndex ai;
  // Changing keys leaves offsets and sizes alone, so the parsed entries tell which bytes each
  // lookup should give.
  ASSERT_EQ(fs_arc_parse(bytes.data(), bytes.size(), bytes.size(), ai), 0);
  ASSERT_GE(fs_mount("data", 0), 1);
  fs_set_base_folder("");
  // The shared name was packed in entry 1, but entry 0 now comes first and wins. The four contents
  // have different lengths, so a wrong choice cannot pass.
  EXPECT_EQ(read_resource(shared.c_str()), bytes.substr(ai.entries[0].offset, ai.entries[0].size));
  EXPECT_EQ(fs_file_size(shared.c_str()), (int64_t)ai.entries[0].size);
  EXPECT_EQ(read_resource(own.c_str()), bytes.substr(ai.entries[2].offset, ai.entries[2].size));
  for (const ArcFile& f : files) {
    // Names whose own key was overwritten can no longer be found.
    const uint64_t k = fs_arc_key(v, f.name.c_str());
    EXPECT_EQ(fs_exists(f.name.c_str()), k == k1 || k == k2) << f.name;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Versions, testing::Values(1, 2, 3));

// Keys ignore both letter case and folder, so each pair here would collide. The writer has to
// report this instead of packing an entry that could not be told from the other. A version outside
// 1 to 3 is refused too.
TEST(ArchiveWriter, RefusesTwoNamesWithOneKey) {
  std::string out, err;
  EXPECT_FALSE(arc_build(2, {{"a.png", "1"}, {"A.PNG", "2"}}, out, &err));
  EXPECT_NE(err.find("share one key"), std::string::npos);
  EXPECT_FALSE(arc_build(3, {{"x/a.png", "1"}, {"a.png", "2"}}, out, &err));
  EXPECT_FALSE(arc_build(4, {}, out, &err));
}

TEST_F(FsTest, SecondMountOfAVersion2ArchiveDoesNotReadItAgain) {
  archive("data", 2, kThree);
  ASSERT_EQ(fs_mount("data", 0), FS_KIND_ARC);
  int boxes = host_message_box_count();
  raw_file("data.arc", "garbage");  // would be damaged if read again
  // Success without a new box means the garbage was not parsed. The mount list also keeps its
  // single record.
  EXPECT_EQ(fs_mount("data", 0), FS_KIND_ARC);
  EXPECT_EQ(host_message_box_count(), boxes);
  EXPECT_EQ(fatal_exits, 0);
  EXPECT_EQ(fs_mount_list().size(), 1u);
}

TEST_F(FsTest, Version3ArchiveIsReloadedInPlace) {
  archive("first", 3, {{"a.png", "first a"}});
  archive("second", 3, {{"a.png", "second a"}, {"b.png", "second b"}});
  ASSERT_EQ(fs_mount("first", 0), FS_KIND_ARC64);
  ASSERT_EQ(fs_mount("second", 0), FS_KIND_ARC64);
  // Until now b.png was found in the second archive alone. After the reload both have it, so the
  // read below shows that the first record kept its place in the search order.
  archive("first", 3, {{"a.png", "new a"}, {"b.png", "new b"}});
  EXPECT_EQ(fs_mount("first", 0), FS_KIND_ARC64);
  ASSERT_EQ(fs_mount_list().size(), 2u);
  EXPECT_EQ(fs_mount_list()[0].name, "first");
  EXPECT_EQ(read_resource("b.png"), "new b");  // still searched first
}

TEST_F(FsTest, ArchiveInTheCurrentDirectoryIsTheSecondTry) {
  TempDir other{"resfs-cwd"};
  ASSERT_TRUE(arc_write(other / "grp.arc", 2, {{"c.png", "from cwd"}}));
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(other.path().c_str()), 0);
  // The results are stored and checked after the return to the old directory, so a failed check on
  // them cannot leave later tests running in the wrong place.
  int r = fs_mount("grp", 0);
  std::string where = locate("c.png");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(r, FS_KIND_ARC);
  // Kept absolute, so a later change of the current directory does not lose it.
  EXPECT_EQ(where, other.engine() + "\\grp.arc");
  EXPECT_EQ(read_resource("c.png"), "from cwd");
  // The base folder's archive wins when both exist.
  archive("grp2", 2, {{"d.png", "base"}});
  ASSERT_TRUE(arc_write(other / "grp2.arc", 2, {{"d.png", "cwd"}}));
  ASSERT_EQ(chdir(other.path().c_str()), 0);
  r = fs_mount("grp2", 0);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(r, FS_KIND_ARC);
  EXPECT_EQ(read_resource("d.png"), "base");
}

// ---- damage ----

std::string good(int version) {
  std::string s;
  // EXPECT is needed here, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one.
  EXPECT_TRUE(arc_build(version, {{"a.png", "AAAA"}, {"b.png", "BBBBBB"}, {"c.png", "C"}}, s));
  return s;
}

struct Damage {
  std::string what;
  std::string bytes;
};

// Each case starts again from a valid archive and breaks one thing, so a rejection can be traced
// to that change. The label carries the version for the test's trace.
std::vector<Damage> damaged_archives() {
  std::vector<Damage> d;
  for (int v = 1; v <= 3; v++) {
    auto add = [&](const char* what, std::string bytes) {
      d.push_back({"v" + std::to_string(v) + " " + what, std::move(bytes)});
    };
    const std::string g = good(v);
    const size_t rec = v == 1 ? 8 : v == 2 ? 12 : 16;
    // 20 bytes end inside the 28-byte header, while the next case has a full header but one record
    // of three.
    add("short header", g.substr(0, 20));
    add("index cut short", g.substr(0, 28 + rec));
    std::string s = g;
    s[11] = 'X';
    add("unknown signature", s);
    s = g;
    // The count is at byte 16, and these bits are -1 when read as a signed number.
    bytes_wr32(&s[16], 0xFFFFFFFFu);
    add("negative count", s);
    s = g;
    // The largest positive count passes a sign check. Times 8 bytes per record it is 0x3FFFFFFF8,
    // which a 32-bit product would cut to 0xFFFFFFF8, so the size check needs wider arithmetic.
    bytes_wr32(&s[16], 0x7FFFFFFFu);
    add("count beyond the file", s);
    // The data has to end exactly at the end of the file, so a surplus byte is damage just as a
    // lost one is.
    add("one byte too many", g + "x");
    add("one byte too few", g.substr(0, g.size() - 1));
    s = g;
    // The offset follows the key, at byte 4 of the record in versions 1 and 2 and at byte 8 in
    // version 3.
    bytes_wr32(&s[28 + 4 + (v == 3 ? 4 : 0)], 0xFFFFFFF0u);  // first entry's offset far out
    add("entry outside the file", s);
  }
  // Version 1: descending offsets (sizes would wrap).
  std::string s = good(1);
  // Two bytes are enough for the second entry's offset in so small an archive. The first offset is
  // then set 2 above it, so the size taken from their difference would be -2, or 0xFFFFFFFE
  // unsigned.
  uint32_t o1 = (uint8_t)s[28 + 12] | (uint32_t)(uint8_t)s[28 + 13] << 8;
  bytes_wr32(&s[28 + 4], o1 + 2);
  d.push_back({"v1 descending offsets", s});
  // Version 2 entry whose end passes the file by wrapping 32 bits.
  s = good(2);
  // Added in 32 bits, offset plus 0xFFFFFFFF is offset minus 1, which looks as if it lay inside
  // the file. The sum has to be made in a wider type.
  bytes_wr32(&s[28 + 8], 0xFFFFFFFFu);
  d.push_back({"v2 size wraps 32 bits", s});
  d.push_back({"empty file", ""});
  d.push_back({"not an archive", "just some text in a file named like an archive\n"});
  return d;
}

TEST_F(FsTest, DamagedArchivesAreReportedAndNotMounted) {
  const std::string msg = utf8_to_cp932("ファイル[grp]が破損しています。再インストールしてください");
  for (const Damage& d : damaged_archives()) {
    SCOPED_TRACE(d.what);
    FsArcIndex ai;
    // The parser is tried on its own first, then the same bytes go through a mount, which adds the
    // box and the fatal end.
    EXPECT_EQ(fs_arc_parse(d.bytes.data(), d.bytes.size(), d.bytes.size(), ai), -1);
    raw_file("grp.arc", d.bytes);
    int boxes = host_message_box_count();
    // The fixture's hook records the fatal end and returns, so the loop goes on and the counter
    // has to start afresh for each case.
    fatal_exits = 0;
    EXPECT_EQ(fs_mount("grp", 0), FS_KIND_NONE);
    EXPECT_EQ(host_message_box_count(), boxes + 1);
    EXPECT_EQ(std::string(host_message_box_last_text()), msg);
    EXPECT_EQ(fatal_exits, 1);
    EXPECT_EQ(fatal_code, -1);
    // A first mount that fails leaves no record behind, unlike a failed reload.
    EXPECT_TRUE(fs_mount_list().empty());
  }
}

TEST_F(FsTest, Version1EndMarkMustBeTheFileLength) {
  std::string g = good(1);
  FsArcIndex ai;
  ASSERT_EQ(fs_arc_parse(g.data(), g.size(), g.size(), ai), 0);
  ASSERT_EQ(ai.entries.size(), 3u);
  uint32_t total = 0;
  for (auto& e : ai.entries) total += e.size;
  // Version 1 stores no sizes, so they come from the distance between offsets: 4 + 6 + 1 = 11. The
  // last one needs the end mark.
  EXPECT_EQ(total, 11u);
  // The bytes are unchanged here. Stating a file length one too large or too small is enough for a
  // rejection.
  EXPECT_EQ(fs_arc_parse(g.data(), g.size(), g.size() + 1, ai), -1);
  EXPECT_EQ(fs_arc_parse(g.data(), g.size(), g.size() - 1, ai), -1);
}

// The reload has already replaced the old index when the damage is found, so the record keeps its
// place in the list but holds nothing, and names from the old archive are gone.
TEST_F(FsTest, DamagedReloadEmptiesTheRecord) {
  archive("grp", 3, {{"a.png", "a"}});
  ASSERT_EQ(fs_mount("grp", 0), FS_KIND_ARC64);
  raw_file("grp.arc", "broken");
  EXPECT_EQ(fs_mount("grp", 0), FS_KIND_NONE);
  ASSERT_EQ(fs_mount_list().size(), 1u);
  EXPECT_EQ(fs_mount_list()[0].kind, FS_KIND_NONE);
  EXPECT_EQ(fs_exists("a.png"), 0);
}

// A folder that happens to be named like an archive is not one.
TEST_F(FsTest, FolderNamedLikeAnArchiveIsSkipped) {
  // The trailing slash makes grp.arc a folder. The mount then goes on to the plain folder grp
  // without reporting damage.
  tree_build(dir.path(), {{"grp.arc/", ""}, {"grp/x.png", "x"}});
  EXPECT_EQ(fs_mount("grp", 0), FS_KIND_FOLDER);
  EXPECT_EQ(fatal_exits, 0);
}

}  // namespace

// ---- the packer tool ----

namespace {

// Error output is merged into the result so that tests can look for messages in it. The pipe is
// read to its end before pclose, which gives a wait status and not the bare exit code, so callers
// just compare it with 0.
int run(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string s = read_rest(p);
  if (out) *out = s;
  return pclose(p);
}

TEST_F(FsTest, PackerToolPacksListsAndExtracts) {
  const std::string tool = std::string(VELMAR_BUILD_DIR) + "/arcpack";
  tree_build(dir.path(), {{"in/Title.PNG", "title picture"}, {"in/bgm.ogg", "music"}, {"in/日本.txt", "jp"}});
  for (int v = 1; v <= 3; v++) {
    SCOPED_TRACE(v);
    // Dropping the earlier mounts makes sure that the reads below are answered by this version's
    // archive. The base folder is set again after the clearing, in the same order as in the
    // fixture.
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
    std::string grp = "packed" + std::to_string(v);
    // The slash binds tighter than the plus, so each path is complete before it joins the command.
    ASSERT_EQ(run(tool + " pack -v " + std::to_string(v) + " " + dir / (grp + ".arc") + " " + dir / "in/Title.PNG" +
                  " " + dir / "in/bgm.ogg" + " '" + dir / "in/日本.txt" + "'"),
              0);
    EXPECT_EQ(fs_mount(grp.c_str(), 0), v == 3 ? FS_KIND_ARC64 : FS_KIND_ARC);
    EXPECT_EQ(read_resource("title.png"), "title picture");
    // Names on disk are UTF-8, but lookups take CP932, so a match shows that the packer converted
    // the name before hashing it.
    EXPECT_EQ(read_resource(utf8_to_cp932("日本.TXT").c_str()), "jp");
    std::string listing;
    ASSERT_EQ(run(tool + " list " + dir / (grp + ".arc"), &listing), 0);
    EXPECT_NE(listing.find("version " + std::to_string(v) + ", 3 entries"), std::string::npos) << listing;
    tree_build(dir.path(), {{"out/", ""}});
    // The output file takes its name from the request, so TITLE.png is expected although the
    // source was Title.PNG.
    ASSERT_EQ(run(tool + " extract " + dir / (grp + ".arc") + " " + dir / "out" + " TITLE.png bgm.ogg"), 0);
    std::string got;
    FILE* f = std::fopen((dir / "out/TITLE.png").c_str(), "rb");
    ASSERT_TRUE(f);
    got = read_rest(f);
    std::fclose(f);
    EXPECT_EQ(got, "title picture");
    EXPECT_NE(run(tool + " extract " + dir / (grp + ".arc") + " " + dir / "out" + " absent.png"), 0);
  }
  raw_file("bad.arc", "not an archive at all, not even close");
  std::string msg;
  EXPECT_NE(run(tool + " list " + dir / "bad.arc", &msg), 0);
  EXPECT_NE(msg.find("damaged"), std::string::npos);
  EXPECT_NE(run(tool + " pack -v 4 " + dir / "x.arc"), 0);
  // Two names with one key are refused.
  tree_build(dir.path(), {{"a/x.png", "1"}, {"b/X.PNG", "2"}});
  // Without folder and case both names become x.png, so they have one key and the tool has to
  // fail.
  EXPECT_NE(run(tool + " pack -v 2 " + dir / "dup.arc" + " " + dir / "a/x.png" + " " + dir / "b/X.PNG", &msg), 0);
  EXPECT_NE(msg.find("share one key"), std::string::npos);
}

}  // namespace
