// Desktop facts and the small platform services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/ime.h"
#include "host/sys.h"
#include "host/window.h"
#include "platform/util.h"
#include "platform/wnd.h"
#include "support/tree_builder.h"

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts them back.
class EnvVars {
 public:
  // Each call appends a record, so a name may be set twice, as PATH is in the wallpaper test.
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag keeps an unset variable apart from an empty one.
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  ~EnvVars() {
    // Newest first, so the oldest record of a name that was set twice is written last and the
    // value from before the test wins.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1); else unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved { std::string name, value; bool had; };
  std::vector<Saved> saved_;
};

TEST(SysFolders, XdgUserDirsElseHomeFolders) {
  TempDir t{"velmar-sys"};
  EnvVars env;
  env.set("HOME", t.path());
  env.set("XDG_CONFIG_HOME", t.path() + "/cfg");
  char buf[260];
  EXPECT_EQ(sys_special_folder_path(SYS_FOLDER_DOCUMENTS, buf), 1);
  EXPECT_EQ(std::string(buf), t.path() + "/Documents");
  EXPECT_EQ(sys_special_folder_path(SYS_FOLDER_DESKTOP_DIR, buf), 1);
  EXPECT_EQ(std::string(buf), t.path() + "/Desktop");
  EXPECT_EQ(sys_special_folder_path(0x1A, buf), 0);

  // The folder exists only from here on, so the lookups above had no user-dirs.dirs to read and
  // fell back to HOME.
  fs::create_directories(t.path() + "/cfg");
  // The stream is a temporary: it is flushed and closed at the end of the statement, before the
  // next lookup reads the file.
  std::ofstream(t.path() + "/cfg/user-dirs.dirs")
      << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/文書\"\nXDG_DESKTOP_DIR=\"/srv/desk/\"\n";
  EXPECT_EQ(sys_special_folder_path(SYS_FOLDER_DOCUMENTS, buf), 1);
  EXPECT_EQ(std::string(buf), t.path() + "/\x95\xb6\x8f\x91");   // CP932 engine text
  // An absolute entry is taken without HOME, and its trailing slash is dropped.
  EXPECT_EQ(sys_special_folder_path(SYS_FOLDER_DESKTOP, buf), 1);
  EXPECT_STREQ(buf, "/srv/desk");

  // A path that cannot fit the engine's 260 bytes is refused.
  env.set("HOME", "/" + std::string(300, 'h'));
  // With no user-dirs.dirs here the lookup falls back to HOME again: 1 + 300 + 10 characters for
  // "/Documents" make 311.
  env.set("XDG_CONFIG_HOME", t.path() + "/none");
  EXPECT_EQ(sys_special_folder_path(SYS_FOLDER_DOCUMENTS, buf), 0);
}

TEST(SysWallpaper, RunsTheSettingsToolWithArguments) {
  TempDir t{"velmar-sys"};
  EnvVars env;
  std::string log = t.path() + "/args.log";
  std::string tool = t.path() + "/gsettings";
  // A stand-in for the settings tool: records its arguments one per line.
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\n"
                      << "echo --- >> '" << log << "'\n";
  fs::permissions(tool, fs::perms::owner_all);
  // A shell would split or expand this name, so it shows whether the path reaches the tool as one
  // argument.
  std::string pic = t.path() + "/my pic;$(x).png";
  std::ofstream(pic) << "x";
  // PATH is replaced, not extended, so a real gsettings on the machine cannot be run.
  env.set("PATH", t.path());

  EXPECT_EQ(sys_set_wallpaper(pic.c_str(), 2), 0);
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Arguments are logged one per line, so this matches four neighbouring ones in order; the last
  // newline rules out a longer final word.
  EXPECT_NE(all.find("set\norg.gnome.desktop.background\npicture-options\nstretched\n"), std::string::npos) << all;
  EXPECT_NE(all.find("picture-uri\nfile://" + t.path() + "/my%20pic%3B%24%28x%29.png\n"), std::string::npos) << all;

  EXPECT_EQ(sys_set_wallpaper((t.path() + "/missing.png").c_str(), 0), 4);
  // This folder is never created. The picture still exists, so 3 stands for the tool not being
  // found, against 4 for the missing picture.
  env.set("PATH", t.path() + "/empty");
  EXPECT_EQ(sys_set_wallpaper(pic.c_str(), 1), 3);
}

TEST(SysFacts, ProcessorsAndMemory) {
  EXPECT_EQ(cpu_has_mmx(), 1);
  EXPECT_GE(cpu_count(), 1);
  EXPECT_GT(mem_available(), 0u);
  // Starting from 1 shows that a failed call leaves the outputs alone.
  int w = 1, h = 1;
  EXPECT_EQ(sys_screen_size(&w, &h), -1);   // no video in this test
  EXPECT_EQ(w, 1);
  if (host_video_init() == 0) {
    EXPECT_EQ(sys_screen_size(&w, &h), 0);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    host_video_quit();
  }
  // 4194303 kB is 4294966272 bytes, the last whole kB below 2^32; one kB more would wrap to 0 in
  // 32 bits.
  struct { const char* text; uint32_t want; } cases[] = {
      {"MemTotal: 8000 kB\nMemAvailable:    1024 kB\n", 1048576u},
      {"MemAvailable: 4194303 kB\n", 4194303u * 1024u},
      {"MemAvailable: 4194304 kB\n", 0x40000000u},   // 4 GiB and more read as 1 GiB
      {"MemAvailable: 99999999999 kB\n", 0x40000000u},
      {"MemFree: 5 kB\n", 0u},
  };
  for (auto& c : cases) EXPECT_EQ(mem_available_from_meminfo(c.text), c.want) << c.text;
}

TEST(Util, LeadBytes) {
  // Both ends of the two lead ranges. Only the low byte counts: 0x181 is judged as 0x81, and 0x100
  // below as 0x00.
  for (int c : {0x81, 0x9F, 0xE0, 0xFC, 0x181}) EXPECT_EQ(sjis_is_lead(c), 1) << c;
  for (int c : {0x80, 0xA0, 0xDF, 0xFD, 0x41, 0x100}) EXPECT_EQ(sjis_is_lead(c), 0) << c;
}

TEST(Util, Centring) {
  // First row: 100 + (600 - 200) / 2 = 300. Third row: 1800 + (400 - 200) / 2 = 1900, pulled back
  // to 1920 - 200 = 1720. When both limits apply, as in the second row, 0 wins.
  struct { int w, h, ox, oy, ow, oh, sw, sh, x, y; } cases[] = {
      {200, 100, 100, 100, 600, 400, 1920, 1080, 300, 250},
      {2000, 1200, 0, 0, 640, 480, 1920, 1080, 0, 0},         // larger than the screen: top-left
      {200, 100, 1800, 1000, 400, 300, 1920, 1080, 1720, 980}, // kept on the screen
      {200, 100, -500, -300, 100, 100, 1920, 1080, 0, 0},
  };
  for (auto& c : cases) {
    int x = -1, y = -1;
    center_window_over(c.w, c.h, c.ox, c.oy, c.ow, c.oh, c.sw, c.sh, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  int x, y;
  center_window_on_screen(2000, 1200, 1920, 1080, &x, &y);   // no clamp on the screen form
  // (1920 - 2000) / 2 = -40, and likewise (1080 - 1200) / 2 = -60.
  EXPECT_EQ(x, -40);
  EXPECT_EQ(y, -60);
}

TEST(Util, WaitNoticeAndInputMethod) {
  // Closing returns 1 when no notice is open, so this also needs none left over from an earlier
  // test.
  EXPECT_EQ(wait_dlg_close(), 1);
  EXPECT_EQ(wait_dlg_open("NAMECACHE"), 0);
  EXPECT_EQ(wait_dlg_open("NAMECACHE"), 0);   // the first is closed, one is open
  EXPECT_EQ(wait_dlg_is_open(), 1);
  EXPECT_EQ(wait_dlg_close(), 0);
  EXPECT_EQ(wait_dlg_close(), 1);
  EXPECT_EQ(wait_dlg_open("NOSUCH"), -1);
  EXPECT_EQ(wait_dlg_is_open(), 0);

  // Searches every slot of the hook chain for the filter.
  auto hooked = [] {
    for (int i = 0; i < WND_HOOK_MAX; i++) {
      if (wnd_hook_at(i) == ime_notify_filter) return true;
    }
    return false;
  };
  ime_disable();
  EXPECT_EQ(ime_is_enabled(), 0);
  EXPECT_FALSE(host_text_input_active());
  EXPECT_TRUE(hooked());
  ime_disable();   // once in the chain however often it is turned off
  // One removal must be enough after two disables; a second entry would still be found by the next
  // check.
  wnd_hook_remove(ime_notify_filter);
  EXPECT_FALSE(hooked());
  ime_disable();
  ime_enable();
  EXPECT_EQ(ime_is_enabled(), 1);
  EXPECT_TRUE(host_text_input_active());
  EXPECT_FALSE(hooked());

  // Through the chain: the status-window notices are handled, other messages pass.
  ime_disable();
  EXPECT_EQ(ime_notify_filter(0, WM_IME_NOTIFY, 1, 0), 1);
  EXPECT_EQ(ime_notify_filter(0, WM_IME_NOTIFY, 2, 0), 1);
  EXPECT_EQ(ime_notify_filter(0, WM_IME_NOTIFY, 3, 0), 0);
  // The same parameter 1 under another message is not handled, so the filter tests the message as
  // well.
  EXPECT_EQ(ime_notify_filter(0, WM_KEYDOWN, 1, 0), 0);
  // Takes the filter out of the chain again, so later tests in this process do not inherit it.
  ime_enable();
}

}  // namespace
