// Single instance: one running copy per game title. The title's bytes name a lock file in the
// user's runtime folder; the running copy holds an exclusive lock on it until the process ends
// (the system drops the lock with the process, also after a crash). The file is opened
// close-on-exec, so programs started by the engine (compiler, editor) do not hold it.
#include "shell/instance.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sys.h"
#include "platform/hash.h"
#include "script/error.h"

static bool instance_held = false;

namespace {

std::string lock_name(const char* title) {
  char name[64];
  std::snprintf(name, sizeof name, "velmar-%016" PRIx64 ".lock", hash64_string(title ? title : ""));
  return name;
}

// Without a usable runtime folder: the shared temporary folder, with the user in the name.
std::string shared_lock_path(const char* title) {
  char uid[32];
  std::snprintf(uid, sizeof uid, "%u-", sys_user_id());
  return std::string("/tmp/") + uid + lock_name(title);
}

const char* runtime_dir() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  return dir && dir[0] == '/' ? dir : nullptr;
}

}  // namespace

std::string instance_lock_path(const char* title) {
  if (const char* dir = runtime_dir()) return std::string(dir) + "/" + lock_name(title);
  return shared_lock_path(title);
}

int instance_acquire(const char* title) {
  if (instance_held) return 1;
  std::string path = instance_lock_path(title);
  int rc = sys_lock_hold(path.c_str());
  if (rc < 0 && runtime_dir()) {
    // A runtime folder that is missing, read-only or not a folder: the lock goes where it goes
    // without one, and the debug log says so.
    std::string shared = shared_lock_path(title);
    std::string note = "single-instance lock: " + path + " cannot be made; " + shared + " is used";
    debug_log(note.c_str());
    rc = sys_lock_hold(shared.c_str());
  }
  instance_held = rc == 1;
  return rc;
}
