// Saves taken from objects run through the interpreter's passes, in a fresh folder that is
// also the root folder (save files under "savedata").
#pragma once
#include <string>
#include <vector>

#include "host/cp932.h"
#include "interp/harness.h"
#include "platform/paths.h"
#include "script/reset.h"
#include "script/savedata.h"
#include "script/savepack.h"
#include "script/sysfile.h"
#include "support/event_name.h"

struct SaveTest : InterpTest {
  void SetUp() override {
    InterpTest::SetUp();
    app_root_set(root.string().c_str());
    hostfs_mkdir(app_root_path("savedata"));
    save_just_loaded_set(false);
    system_file_forget();
  }
  void TearDown() override {
    save_snapshot_reset();
    save_thumb_set(0, 0, nullptr);
    system_file_forget();
    app_root_set("");
    InterpTest::TearDown();
  }
  // The engine reset, then the main thread at the entry of a new object.
  void begin(const std::string& source, const std::string& name = "t") {
    put(name, source);
    vm_reset();
    object_enter(name.c_str());
  }
  std::string path(const char* file) const { return root.string() + "\\savedata\\" + file; }
  static std::vector<uint8_t> bytes(const std::string& p) {
    std::vector<uint8_t> out;
    FILE* f = hostfs_fopen(p.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
  }
  static void write_bytes(const std::string& p, const std::vector<uint8_t>& b) {
    ASSERT_EQ(hostfs_write_atomic(p.c_str(), b.data(), b.size()), 0);
  }
  // Sets an "@" or "%" variable (scope from the name's first character) to the value.
  static void set_var(const char* name, TValue v) {
    v.key = crc32_string(name);
    v.scope = name[0] == '%' ? SCOPE_THREAD : name[0] == '#' ? SCOPE_PERSISTENT : SCOPE_SAVED;
    ASSERT_NE(var_assign(&v, nullptr), nullptr);
  }
  static TValue int_value(int32_t n) {
    TValue v{};
    v.type = VT_INT;
    v.v.i = n;
    return v;
  }
  static TValue string_value(const char* text) {
    TValue v{};
    v.type = VT_STRING;
    v.v.s = string_new(text);
    return v;
  }
  static TValue shared(const char* name) {
    TValue v{};
    value_copy(&v, var(name) ? var(name) : var_find_any(crc32_string(name)));
    return v;
  }
  // A game waiting at its save point, whose title (UTF-8) is given, with saving allowed.
  void at_save_point_titled(const char* title_utf8) {
    begin(".entry\npush.s " + asm_quoted(utf8_to_cp932(title_utf8)) + "\nbcall save_point 1\npop\n"
          "idle: bcalld time_wait 0\njmp idle\n");
    allow_saving();
    ASSERT_EQ(passes(1), 0);
  }
  // Both saving switches on, as a game that allows saving has them.
  static void allow_saving() {
    save_enabled_set(true);
    save_point_enabled_set(true);
  }
};
