// Entry point of every test program. It sets the environment that tests rely on in the
// process itself (ctest cannot pass a list of variables through discovered tests), so a test
// never needs a display or a sound card and never touches the user's own settings or lock
// files: the settings store, the XDG folders and the runtime folder point into a temporary
// folder that is removed at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Allocations that system libraries keep for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libGLX\nleak:libEGL\n";
}

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VELMAR_HEADLESS", "1", 0);

  // A death test re-runs this program: it inherits the folder of its parent.
  std::string root;
  bool owner = false;
  if (const char* inherited = std::getenv("VELMAR_TEST_ROOT")) {
    root = inherited;
  } else {
    char tmpl[] = "/tmp/velmar-test-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    root = tmpl;
    owner = true;
    setenv("VELMAR_TEST_ROOT", root.c_str(), 1);
  }
  auto sub = [&](const char* name) {
    std::string p = root + "/" + name;
    std::filesystem::create_directories(p);
    return p;
  };
  setenv("VELMAR_STORE_DIR", sub("store").c_str(), 0);
  setenv("XDG_CONFIG_HOME", sub("config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", sub("run").c_str(), 1);
  setenv("XDG_DATA_HOME", sub("data").c_str(), 1);
  setenv("HOME", sub("home").c_str(), 1);
  chmod((root + "/run").c_str(), 0700);

  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (owner) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return rc;
}
