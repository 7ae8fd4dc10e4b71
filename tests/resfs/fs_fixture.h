// Common set-up of the file-system tests: a fresh temporary game folder as the base folder, no
// mounts, boxes answered by presets (default: Cancel), and fatal ends recorded instead of taken.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/msgbox.h"
#include "platform/resfs.h"
#include "support/archive_writer.h"
#include "support/tree_builder.h"

inline int fatal_exits = 0;
inline int fatal_code = 0;
inline void record_fatal(int code) {
  fatal_exits++;
  fatal_code = code;
}

class FsTest : public testing::Test {
 protected:
  TempDir dir{"resfs"};

  void SetUp() override {
    fs_clear_all();
    fs_set_fatal_exit_hook(record_fatal);
    fs_set_pump_hook(nullptr);
    host_message_box_clear_presets();
    fatal_exits = 0;
    fatal_code = 0;
    fs_set_base_folder(dir.engine().c_str());
  }
  void TearDown() override {
    fs_set_pump_hook(nullptr);
    host_message_box_clear_presets();
    fs_clear_all();
  }

  // An archive in the game folder.
  void archive(const std::string& group, int version, const std::vector<ArcFile>& files) {
    std::string err;
    ASSERT_TRUE(arc_write(dir / (group + ".arc"), version, files, &err)) << err;
  }
  void raw_file(const std::string& rel, const std::string& bytes) { tree_write(dir.path(), rel, bytes); }
};

// Everything a stream gives from its position to its end.
inline std::string read_rest(FILE* f) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// The resource's bytes through fs_open: `size` bytes for a binary stream (the reader knows its
// length), the rest of the stream in text mode. "<null>" when it cannot be opened.
inline std::string read_resource(const char* name, const char* mode = "rb") {
  FILE* f = fs_open(name, mode);
  if (!f) return "<null>";
  std::string s;
  if (std::strchr(mode, 'b')) {
    int64_t size = fs_file_size(name);
    s.resize((size_t)size);
    s.resize(std::fread(s.data(), 1, s.size(), f));
  } else {
    s = read_rest(f);
  }
  std::fclose(f);
  return s;
}

inline std::string locate(const char* name) {
  std::string p;
  fs_locate_path(name, p);
  return p;
}
