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

static bool instance_held = false;

std::string instance_lock_path(const char* title) {
  char name[64];
  std::snprintf(name, sizeof name, "velmar-%016" PRIx64 ".lock", hash64_string(title ? title : ""));
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && dir[0] == '/') return std::string(dir) + "/" + name;
  // Without a runtime folder: the shared temporary folder, with the user in the name.
  char uid[32];
  std::snprintf(uid, sizeof uid, "%u-", sys_user_id());
  return std::string("/tmp/") + uid + name;
}

int instance_acquire(const char* title) {
  if (instance_held) return 1;
  int rc = sys_lock_hold(instance_lock_path(title).c_str());
  instance_held = rc == 1;
  return rc;
}
