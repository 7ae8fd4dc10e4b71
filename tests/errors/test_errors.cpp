// Script error reports, warnings, traces and the debug log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/msgbox.h"
#include "platform/wnd.h"
#include "script/dispatch.h"
#include "script/error.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/value.h"
#include "script/vm.h"
#include "support/bind_all.h"
#include "support/tree_builder.h"

namespace {

// Fake code: each object is a range of this buffer.
uint8_t code[600];
// One pretend script object, covering the bytes of code from "from" up to but not including "to".
// Only addresses matter here: a frame's ip is pointed into a range to make an error appear to come
// from that object.
struct Fake {
  const char* name;
  int from, to;
  bool readmark;
};
std::vector<Fake> fakes;

// Stands in for the engine's lookup of the object that holds an ip. Because the end is excluded,
// offset 100 belongs to A%d.VLO and not to START.VLO. An ip outside the ranges gives false and
// leaves out untouched.
bool resolve(const uint8_t* ip, ErrorObjectInfo* out) {
  for (const Fake& f : fakes) {
    if (ip >= code + f.from && ip < code + f.to) {
      *out = ErrorObjectInfo{f.name, f.readmark};
      return true;
    }
  }
  return false;
}

// Pins the log's time stamp, so that whole lines can be compared; it comes out as "240131_0905".
// The fields are local time, and tm_isdst = -1 lets mktime work out daylight saving for that date.
time_t fixed_time() {
  struct tm tm {};
  tm.tm_year = 124;   // 2024-01-31 09:05
  tm.tm_mon = 0;
  tm.tm_mday = 31;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Shared by the tests and not emptied by SetUp, so a test clears it before it counts calls.
std::vector<std::pair<std::string, int>> editor_calls;
void editor(const char* name, int line) { editor_calls.emplace_back(name, line); }

class ErrorTest : public ::testing::Test {
 protected:
  TempDir tmp{"velmar-errors"};
  // dir is initialised from tmp, so tmp has to stay declared before it.
  std::filesystem::path dir = tmp.path(), old;
  TScriptThread* t = nullptr;

  void SetUp() override {
    bind_all();
    old = std::filesystem::current_path();
    // The log is opened by the relative name debugout.log, so the working directory decides where
    // it lands. TearDown goes back to the old one before tmp is destroyed.
    std::filesystem::current_path(dir);
    std::filesystem::remove("debugout.log");
    // The "%d" in the second name is deliberate: it shows whether a name is ever read as a format
    // directive.
    fakes = {{"START.VLO", 0, 100, true}, {"A%d.VLO", 100, 200, false}, {"SUB.VLO", 200, 300, false},
             {"F3.VLO", 300, 400, false}, {"F4.VLO", 400, 500, false}, {"F5.VLO", 500, 600, false}};
    error_set_object_resolver(resolve);
    debug_log_set_clock(fixed_time);
    run_mode_set(0);
    t = thread_create(0);
    thread_switch(t);
    host_message_box_clear_presets();
  }
  void TearDown() override {
    // No thread is current while the threads are being freed.
    thread_switch(nullptr);
    threads_free_all();
    error_set_object_resolver(nullptr);
    error_set_dev_hooks(ErrorDevHooks{});
    debug_log_set_clock(nullptr);
    run_mode_set(-2);
    std::filesystem::current_path(old);
    host_message_box_clear_presets();
  }

  // Frames 0..n-1 at the given code offsets and lines; the last one is current.
  void frames(std::initializer_list<std::pair<int, int>> at) {
    int k = 0;
    for (auto [off, line] : at) {
      // The thread already has frame 0, so only the second and later entries push one.
      if (k > 0) frame_push(t);
      t->frames[t->depth].ip = code + off;
      t->frames[t->depth].line = line;
      k++;
    }
    thread_switch(t);
  }

  // Gives an empty string when no log was written, so a missing log shows up as a failed
  // comparison.
  static std::string log_text() {
    std::ifstream f("debugout.log");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

}  // namespace

// The prefix lists the frames from the outermost to the current one, at most the innermost four:
// with six frames, START(1) and A%d(2) drop out. From four frames on it ends in a line break. A
// "%" in a name is doubled, because the prefix goes on to be used as part of a format.
TEST_F(ErrorTest, PrefixByDepth) {
  struct Case {
    std::vector<std::pair<int, int>> at;
    const char* expect;
  };
  const Case cases[] = {
      {{{10, 12}}, "START.VLO(12) : "},
      {{{10, 12}, {210, 3}}, "START.VLO(12).SUB.VLO(3) : "},
      {{{10, 12}, {150, 7}, {210, 3}}, "START.VLO(12).A%%d.VLO(7).SUB.VLO(3) : "},
      {{{10, 1}, {150, 2}, {210, 3}, {310, 4}}, "START.VLO(1).A%%d.VLO(2).SUB.VLO(3).F3.VLO(4) : \n"},
      {{{10, 1}, {150, 2}, {210, 3}, {310, 4}, {410, 5}, {510, 6}},
       "SUB.VLO(3).F3.VLO(4).F4.VLO(5).F5.VLO(6) : \n"},
      {{{10, 1}, {999 - 900 + 500, 2}}, "START.VLO(1).F5.VLO(2) : "},
  };
  for (const Case& c : cases) {
    // Takes away the frames of the case before, so that the first entry fills frame 0 again.
    thread_reset(t);
    int k = 0;
    for (auto [off, line] : c.at) {
      if (k++ > 0) frame_push(t);
      t->frames[t->depth].ip = code + off;
      t->frames[t->depth].line = line;
    }
    thread_switch(t);
    char out[ERROR_TEXT_MAX];
    error_position(out, sizeof out);
    EXPECT_STREQ(out, c.expect) << "depth " << t->depth;
  }
  // An ip in no object: no prefix at all for the current frame; a null name for a caller.
  thread_reset(t);
  t->frames[0].ip = nullptr;
  thread_switch(t);
  char out[64];
  error_position(out, sizeof out);
  EXPECT_STREQ(out, "");
  // Frame 0, still without an object, is now a caller and keeps its place in the chain as
  // "(null)(0)".
  frame_push(t);
  t->frames[1].ip = code + 20;
  t->frames[1].line = 9;
  thread_switch(t);
  error_position(out, sizeof out);
  EXPECT_STREQ(out, "(null)(0).START.VLO(9) : ");
}

TEST_F(ErrorTest, ErrorLogsAndShowsThePositionAndStopsSkipping) {
  frames({{10, 12}});
  skip_set_mode(4);
  ASSERT_TRUE(skip_all_flag());
  // The answer has to be preset before the error: with no preset the box counts as cancelled,
  // which ends the program with code 255.
  host_message_box_preset(IDRETRY);
  int before = host_message_box_count();
  // 配列が初期化されていません。
  const char* msg = "\x94\x7A\x97\xF1\x82\xAA\x8F\x89\x8A\xFA\x89\xBB\x82\xB3\x82\xEA\x82\xC4\x82\xA2"
                    "\x82\xDC\x82\xB9\x82\xF1\x81\x42";
  vm_error("%s", msg);
  EXPECT_EQ(host_message_box_count(), before + 1);
  std::string expect = std::string("START.VLO(12) : ") + msg;
  EXPECT_EQ(std::string(host_message_box_last_text()), expect);
  EXPECT_EQ(host_message_box_last_flags(), 0x40015u) << "Retry/Cancel with the error icon";
  EXPECT_EQ(log_text(), "240131_0905 " + expect + "\n");
  EXPECT_FALSE(skip_all_flag()) << "skipping is off after Retry";
}

TEST_F(ErrorTest, ArgumentsAreRealVarargsAndPercentInNamesIsText) {
  frames({{10, 1}, {150, 2}});   // "A%d.VLO" would eat an argument if read as a directive
  host_message_box_preset(IDRETRY);
  // The doubled "%" of the prefix collapses to one here, so 42 still reaches "page %d" and the
  // name is shown as written.
  vm_error("page %d : %s", 42, "gone");
  EXPECT_STREQ(host_message_box_last_text(), "START.VLO(1).A%d.VLO(2) : page 42 : gone");
}

TEST_F(ErrorTest, BuiltinErrorsPutTheNameBeforeTheText) {
  frames({{10, 1}});
  host_message_box_preset(IDRETRY);
  vm_builtin_error("sprite_move", "スプライトが存在しません");
  EXPECT_EQ(host_message_box_last_text(), utf8_to_cp932("START.VLO(1) : sprite_move : スプライトが存在しません"));
  // A name that ends in ":" as some of the system's texts do; a "%" in an argument is text.
  host_message_box_preset(IDRETRY);
  // The format is given in UTF-8 and converted for the box, but a string argument must already be
  // in CP932. After a name ending in ":" only a space follows, not " : ".
  vm_builtin_error("sprite_push:", "ファイル[%s]が%d個", utf8_to_cp932("絵%d.png").c_str(), 2);
  EXPECT_EQ(host_message_box_last_text(), utf8_to_cp932("START.VLO(1) : sprite_push: ファイル[絵%d.png]が2個"));
}

TEST_F(ErrorTest, DeepErrorStartsTheMessageOnANewLine) {
  frames({{10, 1}, {150, 2}, {210, 3}, {310, 4}, {410, 5}, {510, 6}});
  host_message_box_preset(IDRETRY);
  vm_error("x");
  EXPECT_STREQ(host_message_box_last_text(), "SUB.VLO(3).F3.VLO(4).F4.VLO(5).F5.VLO(6) : \nx");
}

TEST_F(ErrorTest, SilentInDistribution) {
  frames({{10, 12}});
  run_mode_set(2);
  int before = host_message_box_count();
  // No Retry is preset, because in run mode 2 vm_error returns without asking.
  vm_error("nothing %d", 1);
  vm_warning("nothing");
  debug_log("nothing");
  char out[64] = "untouched";
  write_error_trace(0, out, sizeof out);
  EXPECT_EQ(host_message_box_count(), before);
  EXPECT_FALSE(std::filesystem::exists("debugout.log"));
  EXPECT_STREQ(out, "untouched");
}

TEST_F(ErrorTest, UndecidedRunModeStillLogs) {
  // An undecided mode counts as development: only distribution silences the log.
  run_mode_set(-2);
  debug_log("early");
  EXPECT_EQ(log_text(), "240131_0905 early\n");
}

TEST_F(ErrorTest, WarningOnlyLogs) {
  frames({{10, 3}});
  int before = host_message_box_count();
  vm_warning("overflow %d", 9);
  EXPECT_EQ(host_message_box_count(), before);
  EXPECT_EQ(log_text(), "240131_0905 START.VLO(3) : overflow 9\n");
}

TEST_F(ErrorTest, CancelEndsTheProgram) {
  frames({{10, 12}});
  // The threadsafe style starts the test program afresh for the child, which runs SetUp again and
  // so has no preset answer either.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vm_error("fatal"), ::testing::ExitedWithCode(255), "");
}

TEST_F(ErrorTest, TraceOfArgumentsAndFrames) {
  frames({{10, 12}, {210, 30}});
  stack_push_string("abc");
  stack_push_float(1.5f);
  stack_push_int(7);   // the first argument is on top
  char out[ERROR_TEXT_MAX];
  write_error_trace(3, out, sizeof out);
  // The arguments come first, from the top of the stack down and each followed by a space. Then
  // come the frames, the current one first, with START.VLO turned into its source name start.vls.
  // The buffer gets no final line break; the log adds one.
  const char* expect = "7 1.500000 abc \nsub.vls(30)\nstart.vls(12)\n-------------------";
  EXPECT_STREQ(out, expect);
  EXPECT_EQ(log_text(), std::string("240131_0905 ") + expect + "\n");
  // write_error_trace only reads the arguments, so they are still on the stack.
  for (int i = 0; i < 3; i++) stack_pop();

  // Arrays by kind; an out buffer too small is cut, still terminated.
  TValue a{};
  a.type = VT_INT_ARRAY;
  a.scope = SCOPE_LOCAL;
  a.v.a = array_new(1, 1, 1);
  stack_push_value(&a);
  char small[8];
  write_error_trace(1, small, sizeof small);
  // Eight bytes hold seven characters and the terminator.
  EXPECT_STREQ(small, "[INT_AR");
  stack_pop();
}

TEST_F(ErrorTest, LongTextsAreCut) {
  frames({{10, 1}});
  host_message_box_preset(IDRETRY);
  std::string big(5000, 'y');
  vm_warning("%s", big.c_str());
  std::string line = log_text();
  // The position prefix shares the limit with the message: stamp, ERROR_TEXT_MAX - 1 bytes of both
  // together, and the line break.
  EXPECT_EQ(line.size(), std::string("240131_0905 ").size() + (ERROR_TEXT_MAX - 1) + 1);
}

TEST_F(ErrorTest, EditorOpensAtTheLineAndAtTheReadingFrame) {
  error_set_dev_hooks(ErrorDevHooks{nullptr, editor});
  frames({{10, 4}, {210, 8}});   // SUB has no read marks; frame 0 caches START's record
  // The pointer only has to differ from readmark_none(). With such a record in a caller's frame
  // the editor opens a second time, at that frame's line; without one, only at the current line.
  t->frames[0].readmark = reinterpret_cast<TReadMark*>(&code[0]);
  editor_calls.clear();
  host_message_box_preset(IDRETRY);
  vm_error("e");
  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(editor_calls.size(), 2u);
  EXPECT_EQ(editor_calls[0], std::make_pair(std::string("SUB.VLO"), 8));
  EXPECT_EQ(editor_calls[1], std::make_pair(std::string("START.VLO"), 4));
  t->frames[0].readmark = readmark_none();
  editor_calls.clear();
  host_message_box_preset(IDRETRY);
  vm_error("e");
  EXPECT_EQ(editor_calls.size(), 1u);
}

TEST_F(ErrorTest, TraceAndReportBuiltins) {
  frames({{10, 12}});
  int32_t base = current_frame->top;
  stack_push_string("abc");
  stack_push_float(1.5f);
  stack_push_int(7);
  ASSERT_EQ(builtin_call(0xF3679C34u, 3, false), 0);   // debug_trace
  // Both built-ins here take their arguments off the stack and leave one integer, which the test
  // must pop before the next call.
  ASSERT_EQ(current_frame->top, base + 1) << "the arguments replaced by one result";
  EXPECT_EQ(stack_top()->type, VT_INT);
  EXPECT_EQ(stack_top()->v.i, 0);
  stack_pop();
  const char* trace = "7 1.500000 abc \nstart.vls(12)\n-------------------";
  EXPECT_EQ(log_text(), std::string("240131_0905 ") + trace + "\n");

  int boxes = host_message_box_count();
  stack_push_int(5);
  ASSERT_EQ(builtin_call(0xDCC0D033u, 1, false), 0);   // error_report
  stack_pop();
  // This box has only an OK button, so no answer is preset and the program goes on. The same text
  // is also put on the clipboard.
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_EQ(host_message_box_last_flags(), (unsigned)(MB_OK | MB_ICONERROR));
  EXPECT_STREQ(host_message_box_last_text(), "5 \nstart.vls(12)\n-------------------");
  char clip[256];
  clipboard_get_text(clip, sizeof clip);
  EXPECT_STREQ(clip, "5 \nstart.vls(12)\n-------------------");

  run_mode_set(2);
  stack_push_int(5);
  builtin_call(0xDCC0D033u, 1, false);
  stack_pop();
  EXPECT_EQ(host_message_box_count(), boxes + 1) << "no report in distribution";
}
