// The start event in runs of the program: a handler registered by $init@GLOBAL runs before the
// start object's entry at every start, with the message-window flag, an empty text and the
// loaded flag.
#include "startup/run_fixture.h"
#include "support/event_name.h"

namespace {

using namespace startup_test;
using StartEventRun = StartupRun;

TEST_F(StartEventRun, HandlerFromInitSeesItsArgumentsAtEveryStart) {
  env("TITLEBAR Start event\n");
  development();
  const std::string name = asm_quoted(event_name_for(0x38579896, "start"));
  char handler_key[16];
  std::snprintf(handler_key, sizeof handler_key, "%d", int32_t(crc32_string("$on_start@GLOBAL")));
  // The handler logs its count and its arguments from the last pushed (the window flag) to the
  // first (the loaded flag). The entry returns once (the loop starts it again), then ends.
  obj("start", std::string(".func $init@GLOBAL\n line 1\n push.i ") + handler_key + "\n push.s " + name +
                   "\n bcalld hook_add 2\n ret\n"
                   ".func $on_start@GLOBAL\n line 2\n load.i local -2\n load.s local -3\n load.i local -4\n"
                   " load.i local -1\n push.s \"start-event\"\n bcalld debug_trace 5\n ret\n"
                   ".entry\n line 4\n push.s \"entry\"\n bcalld debug_trace 1\n"
                   " load.i #runs@GLOBAL post++\n jf again\n" + kEnd + "again: ret\n");
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  std::string l = log();
  EXPECT_EQ(count_of(l, "start-event 3 0  0 "), 2) << l;
  EXPECT_EQ(count_of(l, "entry"), 2) << l;
  EXPECT_LT(l.find("start-event"), l.find("entry")) << l;
}

}  // namespace
