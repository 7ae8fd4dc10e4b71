// Common set-up of the sound tests: a fresh game folder as the base folder with no mounts, and
// helpers that write sound files into it and open streams on them as the stream worker does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/resfs.h"
#include "sound/ogg.h"
#include "sound/reader.h"
#include "support/sound_writer.h"
#include "support/tree_builder.h"

class SoundFilesTest : public testing::Test {
 protected:
  TempDir dir{"sound"};

  void SetUp() override {
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
  }
  void TearDown() override { fs_clear_all(); }

  void put(const std::string& name, const std::string& bytes) { tree_write(dir.path(), name, bytes); }
};

// Opens a stream's file as the first visit does: the WAV reader, then the Ogg reader.
inline int open_stream(TStream& s, const char* file, const char* loop_file = "", int32_t loop = 0) {
  stream_copy_lower(s.pass.file, file);
  stream_copy_lower(s.pass.loop_file, loop_file);
  s.pass.loop = loop;
  int rc = stream_open_wav(s, s.pass.file, s.pass.file_path);
  if (rc != -1) return rc;
  return stream_open_ogg(s);
}

inline void close_stream(TStream& s) {
  ogg_reader_close(s.ogg_reader);
  s.ogg_reader = nullptr;
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
