// Ogg Vorbis files: any bytes as a counted looping stream's file, opened and decoded across
// its passes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resfs.h"
#include "platform/runmode.h"
#include "sound/ogg.h"
#include "sound/reader.h"
#include "support/tree_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDir dir("fuzz-ogg");
  static bool mounted = false;
  if (!mounted) {
    run_mode_set(2);  // distribution: damaged files are not logged
    fs_set_base_folder(dir.engine().c_str());
    mounted = true;
  }
  tree_write(dir.path(), "f.ogg", std::string(reinterpret_cast<const char*>(data), size));
  TStream s;
  stream_copy_lower(s.pass.file, "f.ogg");
  s.pass.loop = 0x40000002;
  if (stream_open_ogg(s) != 0) return 0;
  for (int i = 0; i < 6; i++) {
    StreamFillEvents ev;
    stream_read_chunks(s, 1, ev);
    if (ev.last_data) break;
  }
  ogg_reader_close(s.ogg_reader);
  return 0;
}
