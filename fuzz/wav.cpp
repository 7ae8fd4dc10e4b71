// WAV files: any bytes as a looping stream's file, opened and read across a few passes, with a
// queued switch to the same file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resfs.h"
#include "platform/runmode.h"
#include "sound/reader.h"
#include "support/tree_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDir dir("fuzz-wav");
  static bool mounted = false;
  if (!mounted) {
    run_mode_set(2);  // distribution: damaged files are not logged
    fs_set_base_folder(dir.engine().c_str());
    mounted = true;
  }
  tree_write(dir.path(), "f.wav", std::string(reinterpret_cast<const char*>(data), size));
  TStream s;
  stream_copy_lower(s.pass.file, "f.wav");
  s.pass.loop = 0x40000003;
  if (stream_open_wav(s, s.pass.file, s.pass.file_path) != 0) return 0;
  for (int i = 0; i < 4; i++) {
    StreamFillEvents ev;
    stream_read_chunks(s, 1, ev);
    if (i == 1) stream_reader_queue(s, "f.wav", "f.wav", 0x40000002);
    if (ev.last_data) break;
  }
  return 0;
}
