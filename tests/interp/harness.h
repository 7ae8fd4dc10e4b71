// Runs small assembled objects through the interpreter's passes on the test clock, in a fresh
// folder that holds the objects.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "host/msgbox.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "script/clock.h"
#include "script/input.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/var.h"
#include "script/vm.h"
#include "support/bind_all.h"
#include "support/object_asm.h"
#include "support/script_state.h"
#include "support/tree_builder.h"

// The 32 bits of a float, as a float variable or stack value holds them.
inline uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct InterpTest : ::testing::Test {
  TempDir tmp{"velmar-interp"};
  std::filesystem::path root = tmp.path();
  int64_t strings0 = 0, arrays0 = 0;
  int boxes0 = 0;

  void SetUp() override {
    bind_all();
    fs_clear_all();
    fs_set_base_folder(root.c_str());
    hostfs_invalidate();
    host_message_box_clear_presets();
    host_clock_use_test(true);
    host_clock_set(1000000);
    vm_clock_reset();
    skip_clear();
    input_init();
    input_enable();
    run_mode_set(0);
    strings0 = value_live_strings();
    arrays0 = value_live_arrays();
    boxes0 = host_message_box_count();
  }
  void TearDown() override {
    script_state_clear();
    EXPECT_EQ(value_live_strings(), strings0);
    EXPECT_EQ(value_live_arrays(), arrays0);
    host_message_box_clear_presets();
    host_clock_use_test(false);
    fs_clear_all();
    hostfs_invalidate();
  }

  // Writes the object `name`.vlo assembled from source.
  void put(const std::string& name, const std::string& source) {
    std::vector<uint8_t> obj = vlasm_or_die(source);
    std::string file = root.string() + "\\" + name + ".vlo";
    ASSERT_EQ(hostfs_write_atomic(file.c_str(), obj.data(), obj.size()), 0);
  }
  // The main thread (id 0) at the entry of a new object.
  TScriptThread* start(const std::string& source, const std::string& name = "t") {
    put(name, source);
    TScriptThread* m = thread_create(0);
    thread_switch(m);
    object_enter(name.c_str());
    return m;
  }
  // Another thread at a function of a loaded object.
  TScriptThread* spawn(int32_t id, const char* func) {
    TScriptThread* t = thread_create(id);
    t->frames[0].ip = func_find(crc32_string(func));
    return t;
  }
  // Passes until vm_pass ends the loop; 0 when it did not within `limit` passes.
  int run(int limit = 1000) {
    for (int i = 0; i < limit; i++)
      if (int r = vm_pass()) return r;
    return 0;
  }
  int passes(int n) {
    for (int i = 0; i < n; i++)
      if (int r = vm_pass()) return r;
    return 0;
  }
  static TValue* var(const char* name) { return var_find_global(crc32_string(name)); }
  static int32_t geti(const char* name) {
    TValue* v = var(name);
    EXPECT_NE(v, nullptr) << name;
    return v ? v->v.i : INT32_MIN;
  }
  static float getf(const char* name) {
    TValue* v = var(name);
    EXPECT_TRUE(v && v->type == VT_FLOAT) << name;
    return v ? v->v.f : -1.0f;
  }
  static std::string gets(const char* name) {
    TValue* v = var(name);
    EXPECT_TRUE(v && v->type == VT_STRING) << name;
    return v && v->type == VT_STRING ? std::string(v->v.s->text()) : std::string("?");
  }
  // An "@" array variable of dimensions d0 x d1 x d2 (elements zero, or empty strings).
  static TArray* make_array(const char* name, uint16_t type, int d0, int d1, int d2) {
    TValue v{};
    v.key = crc32_string(name);
    v.type = type;
    v.scope = SCOPE_SAVED;
    v.v.a = array_new(d0, d1, d2);
    if (type == VT_STRING_ARRAY)
      for (int i = 0; i < v.v.a->count; i++) v.v.a->elems()[i].s = string_empty();
    var_assign(&v, nullptr);
    return v.v.a;
  }
  // Expects the next n script error reports, answered with Retry.
  void expect_reports(int n) {
    for (int i = 0; i < n; i++) host_message_box_preset(IDRETRY);
  }
  int boxes() const { return host_message_box_count() - boxes0; }
  static bool last_box_has(const char* utf8) {
    return std::strstr(host_message_box_last_text(), utf8_to_cp932(utf8).c_str()) != nullptr;
  }
};
