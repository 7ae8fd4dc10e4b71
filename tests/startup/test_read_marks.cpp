// Read marks across runs of the program: a line shown in one run counts as read in the next,
// unless "LOADSAVEDISABLE" keeps the read-mark file from being written.
#include "startup/run_fixture.h"

namespace {

using namespace startup_test;
using ReadMarksRun = StartupRun;

TEST_F(ReadMarksRun, LineReadInOneRunIsReadInTheNext) {
  struct Case {
    const char* what;
    const char* config;
    const char* second_run;
    bool file;
  };
  const Case cases[] = {
      {"read marks kept", "", "line-read 1 ", true},
      {"LOADSAVEDISABLE", "LOADSAVEDISABLE 1\n", "line-read 0 ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game);
    env(std::string("TITLEBAR Read marks\n") + c.config);
    development();
    obj("start", ".lines 8\n.func $init@GLOBAL\n ret\n.entry\n line 5\n bcall is_line_read 0\n"
                 " push.s \"line-read\"\n bcalld debug_trace 2\n" + std::string(kEnd));
    std::string out;
    ASSERT_EQ(run(&out), 0) << out;
    EXPECT_EQ(fs::exists(game / "savedata" / "velmar_readmark.mss"), c.file);
    ASSERT_EQ(run(&out), 0) << out;
    std::string l = log();
    EXPECT_EQ(count_of(l, "line-read 0 "), c.file ? 1 : 2) << l;
    EXPECT_EQ(count_of(l, c.second_run), c.file ? 1 : 2) << l;
  }
}

}  // namespace
