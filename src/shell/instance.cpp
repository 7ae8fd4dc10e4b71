// Single instance: one running copy per game title. The title's bytes name a lock file in the
// user's runtime folder; the running copy holds an exclusive lock on it until the process ends
// (the system drops the lock with the process, also after a crash). The file is opened
// close-on-exec, so programs started by the engine (compiler, editor) do not hold it.
#include "shell/instance.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/hash.h"

static int instance_fd = -1;

std::string instance_lock_path(const char* title) {
  char name[64];
  std::snprintf(name, sizeof name, "velmar-%016" PRIx64 ".lock", hash64_string(title ? title : ""));
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && dir[0] == '/') return std::string(dir) + "/" + name;
  // Without a runtime folder: the shared temporary folder, with the user in the name.
  char uid[32];
  std::snprintf(uid, sizeof uid, "%u-", (unsigned)getuid());
  return std::string("/tmp/") + uid + name;
}

int instance_acquire(const char* title) {
  if (instance_fd >= 0) return 1;
  std::string path = instance_lock_path(title);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int already = errno == EWOULDBLOCK;
    close(fd);
    return already ? 0 : -1;
  }
  instance_fd = fd;
  return 1;
}
