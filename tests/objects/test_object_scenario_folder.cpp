// An object that only a loose "scenario" folder holds, mounted on demand by the first load: the
// stamp stored with it is the file's own, so the next load does not read it again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/fs.h"
#include "host/msgbox.h"
#include "platform/resfs.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "support/object_writer.h"
#include "support/tree_builder.h"

namespace {

std::vector<uint8_t> tiny_object() {
  ObjectWriter w;
  w.func("$init@GLOBAL");
  w.entry_here();
  w.line(1);
  w.push_int(5);
  w.ret();
  w.set_lines(2);
  return w.build(false);
}

TEST(ObjectScenarioFolder, FirstLoadStoresTheStampOfTheFileItFound) {
  TempDir dir("objscen");
  std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  fs_clear_all();
  fs_set_base_folder(dir.engine().c_str());
  host_message_box_clear_presets();

  std::vector<uint8_t> obj = tiny_object();
  tree_write(dir.path(), "scenario/s.vlo", std::string(obj.begin(), obj.end()));
  struct timespec ts[2] = {{1500000, 0}, {1500000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "scenario/s.vlo").c_str(), ts, 0), 0);
  ASSERT_EQ(fs_mount_kind("scenario"), FS_KIND_NONE);

  TScriptObject* o = nullptr;
  ASSERT_EQ(object_read_once("s", &o), 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(fs_mount_kind("scenario"), FS_KIND_FOLDER);
  EXPECT_NE(o->stamp, 0u);
  EXPECT_EQ(o->stamp, fs_file_time("S.VLO"));

  // Unchanged file: the same record with the same code, not a second read.
  const uint8_t* code = o->code;
  TScriptObject* again = nullptr;
  ASSERT_EQ(object_read_once("s", &again), 0);
  EXPECT_EQ(again, o);
  EXPECT_EQ(o->code, code);

  object_list_clear();
  readmark_clear();
  threads_free_all();
  fs_clear_all();
  std::filesystem::current_path(old_cwd);
}

}  // namespace
