// Desktop session facts on Linux: XDG folders, gsettings for the wallpaper, the affinity mask
// and /proc/meminfo.
#include "host/sys.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include "host/cp932.h"
#include "host/fs.h"

extern char** environ;

namespace {

std::string home() {
  const char* h = std::getenv("HOME");
  return (h && *h) ? h : "";
}

// The folder named by XDG_<NAME>_DIR in user-dirs.dirs ("$HOME/..." or an absolute path).
std::string xdg_user_dir(const char* name) {
  std::string cfg;
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') cfg = x;
  else if (!home().empty()) cfg = home() + "/.config";
  else return std::string();
  FILE* f = std::fopen((cfg + "/user-dirs.dirs").c_str(), "r");
  if (!f) return std::string();
  std::string want = std::string("XDG_") + name + "_DIR=";
  std::string result;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.compare(0, want.size(), want) != 0) continue;
    std::string v = l.substr(want.size());
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    if (v.compare(0, 5, "$HOME") == 0) {
      if (home().empty()) continue;
      v = home() + v.substr(5);
    } else if (v.empty() || v[0] != '/') {
      continue;
    }
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    result = v;
  }
  std::fclose(f);
  return result;
}

// A host path (UTF-8) for an engine name (CP932, "\" or "/"), made absolute.
std::string host_path(const char* name) {
  std::string p = hostfs_path(name);
  if (!p.empty() && p[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  return p;
}

std::string file_uri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back((char)c);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Starts a program found on PATH with the given arguments (no shell), its input from
// /dev/null: its process id, or -1 when it could not be started.
pid_t spawn_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Runs a program as spawn_program does and waits for it: its exit status, or -1 when it could
// not be started or did not exit normally.
int run_program(const std::vector<std::string>& args) {
  pid_t pid = spawn_program(args);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int sys_special_folder_path(int folder, char* buf) {
  if (!buf) return 0;
  buf[0] = '\0';
  std::string p;
  if (folder == SYS_FOLDER_DOCUMENTS) {
    p = xdg_user_dir("DOCUMENTS");
    if (p.empty() && !home().empty()) p = home() + "/Documents";
  } else if (folder == SYS_FOLDER_DESKTOP || folder == SYS_FOLDER_DESKTOP_DIR) {
    p = xdg_user_dir("DESKTOP");
    if (p.empty() && !home().empty()) p = home() + "/Desktop";
  }
  if (p.empty()) return 0;
  std::string c = utf8_to_cp932(p);
  if (cp932_to_utf8(c) != p || c.size() >= 260) return 0;
  std::memcpy(buf, c.c_str(), c.size() + 1);
  return 1;
}

int sys_set_wallpaper(const char* path, int style) {
  if (!path) return 4;
  std::string file = host_path(path);
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 4;
  const char* options = style == 1 ? "wallpaper" : style == 2 ? "stretched" : "centered";
  const std::string schema = "org.gnome.desktop.background";
  if (run_program({"gsettings", "set", schema, "picture-options", options}) != 0) return 3;
  std::string uri = file_uri(file);
  if (run_program({"gsettings", "set", schema, "picture-uri", uri}) != 0) return 4;
  // Desktops with a dark variant show that one in dark mode; older ones lack the key.
  run_program({"gsettings", "set", schema, "picture-uri-dark", uri});
  return 0;
}

int sys_screen_size(int* w, int* h) {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 ||
      mode.h <= 0) {
    return -1;
  }
  if (w) *w = mode.w;
  if (h) *h = mode.h;
  return 0;
}

int cpu_has_mmx() {
#if defined(__x86_64__)
  return 1;
#else
  return 0;
#endif
}

int cpu_count() {
  static int count = -1;
  if (count < 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    count = n < 1 ? 1 : n;
  }
  return count;
}

uint32_t mem_available_from_meminfo(const char* text) {
  if (!text) return 0;
  const char* p = std::strstr(text, "MemAvailable:");
  if (!p) return 0;
  p += std::strlen("MemAvailable:");
  char* end = nullptr;
  errno = 0;
  unsigned long long kb = std::strtoull(p, &end, 10);
  if (end == p || errno) return 0;
  if (kb >= 0xFFFFFFFFull / 1024 + 1) return 0x40000000u;
  unsigned long long bytes = kb * 1024;
  return bytes >= 0xFFFFFFFFull ? 0x40000000u : (uint32_t)bytes;
}

uint32_t mem_available() {
  uint32_t r = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char buf[8192];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    buf[n] = '\0';
    std::fclose(f);
    r = mem_available_from_meminfo(buf);
  }
  if (r == 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) {
      unsigned long long bytes = (unsigned long long)pages * (unsigned long long)size;
      r = bytes >= 0xFFFFFFFFull ? 0x40000000u : (uint32_t)bytes;
    }
  }
  return r;
}

std::string sys_exe_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  std::string p(buf);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : p.substr(0, slash);
}

unsigned sys_user_id() { return (unsigned)getuid(); }

int sys_lock_hold(const char* host_path) {
  static std::vector<std::string> held;
  if (!host_path) return -1;
  for (const std::string& h : held)
    if (h == host_path) return 1;
  int fd = open(host_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int already = errno == EWOULDBLOCK;
    close(fd);
    return already ? 0 : -1;
  }
  held.push_back(host_path);  // the descriptor stays open for the life of the process
  return 1;
}

int sys_open_document(const char* target) {
  if (!target || !*target) return -1;
  std::string t = target;
  auto starts = [&](const char* p) { return t.size() > std::strlen(p) && strncasecmp(t.c_str(), p, std::strlen(p)) == 0; };
  bool address = starts("http://") || starts("https://");
  if (address) {
    for (unsigned char c : t)
      if (c <= 0x20 || c == 0x7F) return -1;   // no blanks or control bytes in an address
  } else {
    struct stat st;
    if (stat(t.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) != 0) return -1;
    if (t[0] == '-') t = "./" + t;   // never read as an option of the viewer
  }
  pid_t pid = spawn_program({"xdg-open", t});
  if (pid < 0) return -1;
  // The viewer may stay open for long: it is reaped in the background, not waited for.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return 0;
}
