// A main thread on the test clock, and helpers that execute one built-in call instruction.
#pragma once
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/msgbox.h"
#include "host/store.h"
#include "script/builtin_table.h"
#include "script/clock.h"
#include "script/dispatch.h"
#include "script/input.h"
#include "script/skip.h"
#include "script/thread.h"
#include "support/bind_all.h"
#include "support/tree_builder.h"

// The settings store in a fresh folder for the duration of a test.
struct ScratchStore {
  TempDir dir{"velmar-dispatch"};
  ScratchStore() { store_set_dir(dir.path().c_str()); }
  ~ScratchStore() { store_set_dir(nullptr); }
};

struct DispatchTest : ::testing::Test {
  ScratchStore store;
  TScriptThread* main_thread = nullptr;
  int64_t strings0 = 0, arrays0 = 0;
  uint8_t code[8];

  void SetUp() override {
    bind_all();
    host_clock_use_test(true);
    host_clock_set(500000);
    vm_clock_reset();
    vm_clock_pass_start();
    skip_clear();
    skip_permit_set(false);
    input_init();
    input_enable();
    input_capslock_set(0);
    input_snapshot();
    strings0 = value_live_strings();
    arrays0 = value_live_arrays();
    host_message_box_clear_presets();
    main_thread = thread_create(0);
    thread_switch(main_thread);
  }
  // Answers the next script error boxes with Retry, as a script author does to go on.
  static void retry_next_errors(int n) {
    for (int i = 0; i < n; i++) host_message_box_preset(IDRETRY);
  }
  void TearDown() override {
    host_message_box_clear_presets();
    threads_free_all();
    thread_switch(nullptr);
    EXPECT_EQ(value_live_strings(), strings0);
    EXPECT_EQ(value_live_arrays(), arrays0);
    skip_clear();
    vm_clock_reset();
    host_clock_use_test(false);
  }

  static uint32_t key_of(const char* name) {
    const BuiltinInfo* b = builtin_by_name(name);
    EXPECT_NE(b, nullptr) << name;
    return b ? b->key : 0;
  }
  // Executes one 0x834 / 0x835 instruction on the current thread; true when it must wait.
  // A waiting call leaves ip on the instruction, a finished one behind it.
  bool call(uint32_t key, int argc, bool discard = false) {
    uint16_t op = discard ? 0x835 : 0x834;
    int16_t n = (int16_t)argc;
    std::memcpy(code, &op, 2);
    std::memcpy(code + 2, &key, 4);
    std::memcpy(code + 6, &n, 2);
    current_frame->ip = code + 2;
    bool waits = vm_syscall(discard) != 0;
    EXPECT_EQ(current_frame->ip, waits ? code : code + 8);
    return waits;
  }
  bool call(const char* name, int argc, bool discard = false) { return call(key_of(name), argc, discard); }
  // Runs the call until it finishes, one pass per attempt; returns the number of attempts.
  int run_to_end(const char* name, int argc, uint32_t ms_per_pass = 1, int limit = 100000) {
    int n = 1;
    while (call(name, argc)) {
      if (++n > limit) return -1;
      host_clock_advance(ms_per_pass);
      vm_clock_pass_start();
      input_snapshot();
    }
    return n;
  }
  void next_pass(uint32_t ms = 1) {
    host_clock_advance(ms);
    vm_clock_pass_start();
    input_snapshot();
  }
  int32_t top() const { return current_frame->top; }
  const TValue& at(int32_t i) const { return current_thread->stack[i]; }
  int32_t pop_int() {
    EXPECT_EQ(stack_top()->type, VT_INT);
    int32_t v = stack_top()->v.i;
    stack_pop();
    return v;
  }
};
