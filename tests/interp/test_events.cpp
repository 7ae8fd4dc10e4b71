// Script events through the interpreter's passes: registration order, raising on the own thread
// and on others, the stack the event built-ins leave, and which entries survive removal.
#include <cstdio>
#include <functional>
#include <regex>

#include "harness.h"
#include "script/event.h"

namespace {

struct Events : InterpTest {
  void TearDown() override {
    hook_lock_set(0);
    hook_clear_all();
    InterpTest::TearDown();
  }
  static int entries() {
    int n = 0;
    for (const THookEntry* e = hook_first(); e; e = e->next) n++;
    return n;
  }
};

// "{name}" in a source stands for the key of the function $name@GLOBAL, as a decimal int.
std::string with_keys(const std::string& source) {
  static const std::regex ref(R"(\{(\w+)\})");
  std::string out;
  std::sregex_iterator it(source.begin(), source.end(), ref), end;
  size_t at = 0;
  for (; it != end; ++it) {
    out += source.substr(at, size_t(it->position()) - at);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int32_t(crc32_string(("$" + (*it)[1].str() + "@GLOBAL").c_str())));
    out += buf;
    at = size_t(it->position() + it->length());
  }
  return out + source.substr(at);
}

// Appends a text to @log.
std::string log_text(const char* text) {
  return std::string("load.s @log\npush.s \"") + text + "\"\nadd.s\nsetd.s @log\n";
}

// Handlers: $a and $b log their letter and return 99 (a result that must be dropped); $args logs
// its three arguments, first first, and adds their count to @n. Thread functions: $reg_a
// registers $a for "ev" and waits; $reg_args the same with $args; $reg_a_end registers $a and
// ends.
const std::string kHandlers = ".func $a@GLOBAL\n" + log_text("A") + "push.i 99\nret\n" +
                              ".func $b@GLOBAL\n" + log_text("B") + "push.i 99\nret\n" + R"(
  .func $args@GLOBAL
  load.s @log
  load.s local -2
  add.s
  load.s local -3
  add.s
  load.s local -4
  add.s
  setd.s @log
  load.i local -1
  addsetd.i @n
  ret
  .func $reg_a@GLOBAL
  push.i {a}
  push.s "ev"
  bcalld hook_add 2
  wa: bcalld time_wait 0
  jmp wa
  .func $reg_args@GLOBAL
  push.i {args}
  push.s "ev"
  bcalld hook_add 2
  wr: bcalld time_wait 0
  jmp wr
  .func $reg_a_end@GLOBAL
  push.i {a}
  push.s "ev"
  bcalld hook_add 2
  ret
)";

// The main thread's entry: @log and @n start empty, the case's code runs, then a "." is logged
// and the thread waits for ever.
std::string main_source(const std::string& body) {
  return with_keys(".entry\npush.s \"\"\nsetd.s @log\npush.i 0\nsetd.i @n\n" + body + log_text(".") +
                   "idle: bcalld time_wait 0\njmp idle\n" + kHandlers);
}

const char* kAddA = "push.i {a}\npush.s \"ev\"\nbcalld hook_add 2\n";
const char* kAddB = "push.i {b}\npush.s \"ev\"\nbcalld hook_add 2\n";
const char* kYield = "bcalld time_wait 0\n";

TEST_F(Events, HandlersRunInTheirOrderAndTheStackIsLeftAsTheCallRequires) {
  struct Case {
    const char* what;
    std::string body;
    const char* thread5;  // function thread 5 runs, or null
    bool keep_all_after_first_pass;
    const char* log;
    int32_t after;        // @after: the value pushed before the call, still there (-1: not set)
    int32_t result;       // @r: the call's result under the keeping call (-1: not set)
    int32_t counts;       // @n
  };
  const std::string ab = std::string(kAddA) + kAddB;
  const Case cases[] = {
      {"hook_add: the later handler runs first, then the raiser goes on",
       ab + "push.s \"ev\"\nbcalld hook_call 1\n", nullptr, false, "BA.", -1, -1, 0},
      {"hook_add_first: the handler put at the head runs last",
       std::string(kAddA) + "push.i {b}\npush.s \"ev\"\nbcalld hook_add_first 2\npush.s \"ev\"\nbcalld hook_call 1\n",
       nullptr, false, "AB.", -1, -1, 0},
      {"hook_remove leaves a permanent entry and removes another",
       std::string(kAddA) + kYield + kAddB + "push.i {a}\npush.s \"ev\"\nbcalld hook_remove 2\n"
           "push.i {b}\npush.s \"ev\"\nbcalld hook_remove 2\npush.s \"ev\"\nbcalld hook_call 1\n",
       nullptr, true, "A.", -1, -1, 0},
      {"three arguments reach handlers on two threads, each with its own copies and the count",
       std::string(kYield) + "push.i {args}\npush.s \"ev\"\nbcalld hook_add 2\n"
           "push.s \"z\"\npush.s \"y\"\npush.s \"x\"\npush.s \"ev\"\nbcalld hook_call 4\n",
       "$reg_args@GLOBAL", false, "xyz.xyz", -1, -1, 6},
      {"hook_call_thread -1 runs every thread's handlers on the caller, head first",
       std::string(kYield) + kAddB + "push.s \"ev\"\npush.i -1\nbcalld hook_call_thread 2\n",
       "$reg_a@GLOBAL", false, "AB.", -1, -1, 0},
      {"hook_call_thread to another thread runs the caller's handlers there",
       std::string(kYield) + kAddB + "push.s \"ev\"\npush.i 5\nbcalld hook_call_thread 2\n",
       "$reg_a@GLOBAL", false, ".AB", -1, -1, 0},
      {"hook_call as a statement leaves the stack as before its arguments",
       std::string("push.i 7\n") + kAddA + "push.s \"q\"\npush.s \"ev\"\nbcalld hook_call 2\nsetd.i @after\n",
       nullptr, false, "A.", 7, -1, 0},
      {"hook_call under the keeping call leaves an int 0, not the handler's result",
       std::string("push.i 7\n") + kAddA + "push.s \"ev\"\nbcall hook_call 1\nsetd.i @r\nsetd.i @after\n",
       nullptr, false, "A.", 7, 0, 0},
      {"hook_call_thread under the keeping call",
       std::string("push.i 7\n") + kAddA +
           "push.s \"q\"\npush.s \"ev\"\npush.i -1\nbcall hook_call_thread 3\nsetd.i @r\nsetd.i @after\n",
       nullptr, false, "A.", 7, 0, 0},
      {"an event with no handler consumes its arguments",
       "push.i 7\npush.s \"q\"\npush.s \"none\"\nbcall hook_call 2\nsetd.i @r\nsetd.i @after\n", nullptr, false,
       ".", 7, 0, 0},
      {"hook_call_thread to a missing thread consumes its arguments",
       std::string("push.i 7\n") + kAddA +
           "push.s \"q\"\npush.s \"ev\"\npush.i 12345\nbcall hook_call_thread 3\nsetd.i @r\nsetd.i @after\n",
       nullptr, false, ".", 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptThread* m = start(main_source(c.body));
    if (c.thread5) spawn(5, c.thread5);
    ASSERT_EQ(passes(1), 0);
    if (c.keep_all_after_first_pass) hook_keep_all();
    ASSERT_EQ(passes(3), 0);
    EXPECT_EQ(gets("@log"), c.log);
    if (c.after >= 0) {
      EXPECT_EQ(geti("@after"), c.after);
    }
    if (c.result >= 0) {
      EXPECT_EQ(geti("@r"), c.result);
    }
    EXPECT_EQ(geti("@n"), c.counts);
    // Back in the idle loop: one frame, the int 0 below it, nothing else.
    EXPECT_EQ(m->depth, 0);
    EXPECT_EQ(m->frames[0].top, m->frames[0].base);
    threads_free_all();
    thread_switch(nullptr);
    hook_clear_all();
    var_table_clear(var_table(SCOPE_SAVED));
    object_list_clear();
    interp_call_cache_clear();
  }
}

TEST_F(Events, EntryOfAnEndedOwnerIsRemovedWhenRaisedUnlessLocked) {
  TScriptThread* m = start(main_source("push.s \"\"\nsetd.s @x\n"));
  hook_lock_set(1);  // the owner's end removes nothing while locked
  spawn(5, "$reg_a_end@GLOBAL");
  ASSERT_EQ(passes(2), 0);
  ASSERT_EQ(thread_find(5), nullptr);
  ASSERT_EQ(entries(), 1);
  thread_switch(m);
  hook_fire(crc32_string("ev"), 0, 0);
  EXPECT_EQ(entries(), 1);
  hook_lock_set(0);
  hook_fire(crc32_string("ev"), 0, 0);
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(m->depth, 0);  // nothing was opened anywhere
}

TEST_F(Events, PurgesTakeOnlyEntriesThatAreNotPermanentAndNothingUnderTheLock) {
  // Thread 5 and the main thread each register $a, which becomes permanent, then $b.
  TScriptThread* m = start(main_source(std::string(kAddA) + kYield + kAddB));
  put("u", with_keys(".func $t5@GLOBAL\n" + std::string(kAddA) + kYield + kAddB +
                     "w: bcalld time_wait 0\njmp w\n"));
  object_read("u");
  TScriptThread* t5 = spawn(5, "$t5@GLOBAL");
  ASSERT_EQ(passes(1), 0);
  hook_keep_all();
  ASSERT_EQ(passes(1), 0);
  ASSERT_EQ(entries(), 4);
  hook_purge_thread(t5);
  EXPECT_EQ(entries(), 3);
  hook_lock_set(1);
  hook_purge();
  hook_purge_thread(m);
  EXPECT_EQ(entries(), 3);
  hook_lock_set(0);
  hook_purge();
  EXPECT_EQ(entries(), 2);
  for (const THookEntry* e = hook_first(); e; e = e->next) EXPECT_EQ(e->permanent, 1);
}

}  // namespace
