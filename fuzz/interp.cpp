// Code streams through the interpreter: random bytes as the code of a small object (entry at 0,
// two functions inside the code), or, behind a leading 'O', a whole object image (mutations of
// assembled seeds). The run has a budget: the session's end is asked for before it starts, so
// every turn ends at its first taken jump or call, and at most kPasses passes run. Errors are
// silent (distribution mode) and no built-in is bound: a call of one is reported and gives its
// default, so nothing outside the interpreter runs. A report that can only end the program (a
// call of a function no object has) ends the run instead, through the exit hook.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/signal.h"
#include "platform/resfs.h"
#include "platform/wnd.h"
#include "platform/runmode.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "script/var.h"
#include "script/vm.h"
#include "support/object_writer.h"
#include "support/script_state.h"

namespace {

constexpr int kPasses = 64;

struct EndOfRun {};
void end_of_run() { throw EndOfRun{}; }

std::string folder() {
  static std::string dir = [] {
    std::string t = std::string(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") + "/velmar-fuzz-interp-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    fs_set_base_folder(t.c_str());
    wnd_set_exit_hook(end_of_run);
    host_clock_use_test(true);
    host_clock_set(1000000);
    return t;
  }();
  return dir;
}

std::vector<uint8_t> image_of(const uint8_t* data, size_t size) {
  if (size && data[0] == 'O') return std::vector<uint8_t>(data + 1, data + size);
  ObjectWriter w;
  w.entry_here();
  if (size > 1) {
    size_t n = size - 1;
    w.bytes(data + 1, n);
    w.func_key_at(0x11111111, (uint32_t)(data[0] % n));
    w.func_key_at(0x22222222, (uint32_t)((data[0] * 7u + 3) % n));
  } else {
    w.ret();
  }
  return w.build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string path = folder() + "/fz.vlo";
  std::vector<uint8_t> img = image_of(data, size);
  if (img.empty()) return 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);

  run_mode_set(2);
  object_list_clear();
  readmark_clear();
  TScriptObject* o = nullptr;
  if (object_read_once("fz", &o) != 0 || o->entry < 0) {
    object_list_clear();
    return 0;
  }
  TScriptThread* m = thread_create(0);
  thread_switch(m);
  object_enter("fz");
  host_end_request();
  try {
    for (int i = 0; i < kPasses; i++)
      if (vm_pass()) break;
  } catch (const EndOfRun&) {
  }
  host_end_clear();
  script_state_clear();
  return 0;
}
