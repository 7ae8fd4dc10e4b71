// The input fixture with small assembled scripts run through the interpreter's passes: the
// main thread at the entry of an object in a fresh folder, a pass every few milliseconds of
// the test clock.
#pragma once
#include <string>

#include "host/fs.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/thread.h"
#include "script/var.h"
#include "script/vm.h"
#include "input_fixture.h"
#include "support/object_asm.h"
#include "support/tree_builder.h"

namespace input_test {

struct ScriptTest : InputTest {
  TempDir tmp{"velmar-input"};

  void SetUp() override {
    InputTest::SetUp();
    fs_clear_all();
    fs_set_base_folder(tmp.path().c_str());
    hostfs_invalidate();
  }
  void TearDown() override {
    threads_free_all();
    thread_switch(nullptr);
    var_table_clear(var_table(SCOPE_SAVED));
    object_list_clear();
    interp_call_cache_clear();
    fs_clear_all();
    hostfs_invalidate();
    InputTest::TearDown();
  }
  // The main thread at the entry of the object assembled from source.
  void start(const std::string& source) {
    std::vector<uint8_t> obj = vlasm_or_die(source);
    std::string file = tmp.path() + "/t.vlo";
    ASSERT_EQ(hostfs_write_atomic(file.c_str(), obj.data(), obj.size()), 0);
    thread_switch(thread_create(0));
    object_enter("t");
  }
  // Interpreter passes, `ms` apart on the test clock.
  static void passes(int n, uint32_t ms = 5) {
    for (int i = 0; i < n; i++) {
      host_clock_advance(ms);
      ASSERT_EQ(vm_pass(), 0);
    }
  }
  static int32_t geti(const char* name) {
    TValue* v = var_find_global(crc32_string(name));
    return v ? v->v.i : INT32_MIN;
  }
  static void seti(const char* name, int32_t value) {
    TValue* v = var_find_global(crc32_string(name));
    ASSERT_NE(v, nullptr) << name;
    v->v.i = value;
  }
  // The key of a function of the script, as an assembler operand.
  static std::string key(const char* func) { return std::to_string((int32_t)crc32_string(func)); }
  // A function that appends a two-digit code to @log (code * 10 + its first argument).
  static std::string logger(const char* func, int code) {
    return std::string(".func ") + func + "\n load.i @log@GLOBAL\n push.i 100\n mul.i\n push.i " +
           std::to_string(code * 10) + "\n add.i\n load.i local -2\n add.i\n setd.i @log@GLOBAL\n ret\n";
  }
};

}  // namespace input_test
