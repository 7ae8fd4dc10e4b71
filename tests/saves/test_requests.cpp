// System requests through the interpreter's passes: the one pending slot, the script menu
// section that refuses its own request and holds back the others, the busy event, the requests
// kept while input is disabled, and the quick save ring and quick load.
#include <cstdio>
#include <filesystem>

#include "host/store.h"
#include "platform/config.h"
#include "platform/registry.h"
#include "save_fixture.h"
#include "script/event.h"
#include "script/request.h"
#include "support/config_text.h"
#include "support/event_name.h"

namespace {

enum : uint32_t {
  EV_LOAD_MENU = 0xaaf02220, EV_SAVE_MENU = 0x7ce76169, EV_WIDE_MODE = 0xedf9f4f1,
  EV_EXIT_REQUEST = 0x4a6bf175, EV_SYSMENU_BUSY = 0x42629F01, K_SYSMENU_BEGIN = 0xC438BA98,
  K_SYSMENU_END = 0x3378635D,
};

std::string log_text(const char* text) {
  return std::string("load.s @log\npush.s \"") + text + "\"\nadd.s\nsetd.s @log\n";
}
std::string add_handler(uint32_t event, const char* func) {
  char key[16];
  std::snprintf(key, sizeof key, "%d", int32_t(crc32_string(func)));
  return std::string("push.i ") + key + "\npush.s " + asm_quoted(event_name_for(event)) +
         "\nbcalld hook_add 2\n";
}

// The main thread registers its menu handlers and waits. The save menu opens a section, logs "S"
// and closes it ("E") once @close is set; the load menu logs "L", the busy event "B", the close
// request "X"; the wide-mode handler keeps its argument in @wide.
const std::string kGame = ".entry\npush.s \"\"\nsetd.s @log\npush.i 0\nsetd.i @close\n" +
                          add_handler(EV_SAVE_MENU, "$save@GLOBAL") + add_handler(EV_LOAD_MENU, "$load@GLOBAL") +
                          add_handler(EV_SYSMENU_BUSY, "$busy@GLOBAL") +
                          add_handler(EV_EXIT_REQUEST, "$close@GLOBAL") +
                          add_handler(EV_WIDE_MODE, "$wide@GLOBAL") + R"(
  bcall save_point 0
  pop
  idle: bcalld time_wait 0
  jmp idle
  .func $save@GLOBAL
  bcalld sysmenu_begin 0
)" + log_text("S") + R"(
  w: load.i @close
  jt out
  bcalld time_wait 0
  jmp w
  out: bcalld sysmenu_end 0
)" + log_text("E") + "ret\n.func $load@GLOBAL\n" + log_text("L") + "ret\n.func $busy@GLOBAL\n" +
                          log_text("B") + "ret\n.func $close@GLOBAL\n" + log_text("X") +
                          "ret\n.func $wide@GLOBAL\nload.i local -2\nsetd.i @wide\nret\n";

struct Requests : SaveTest {
  TempDir store{"velmar-store"};
  void SetUp() override {
    SaveTest::SetUp();
    store_set_dir(store.path().c_str());
    begin(kGame);
    allow_saving();
    ASSERT_EQ(passes(2), 0);
  }
  void TearDown() override {
    input_enable();
    store_set_dir(nullptr);
    SaveTest::TearDown();
  }
  static void raise(int code) {
    if (request_try(code)) request_post(code);
  }
  static int quick_num() { return reg_read_int(cfg_reg_global(), cfg_reg_local(), "QuickNum", 0); }
  static void quick_num_set(int n) { reg_write_int(cfg_reg_global(), cfg_reg_local(), "QuickNum", n); }
  std::string quick(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "velmar_quick%d.sav", n);
    return path(name);
  }
};

TEST_F(Requests, TheSlotStoresReplacesDropsAndRefuses) {
  struct Case {
    const char* what;
    int section_from;  // -1 no section; 0 a section opened without a request; else from that code
    bool disabled;
    int before;        // already pending
    int code;
    int accepted, pending;
  };
  const Case cases[] = {
      {"stored", -1, false, 0, 1, 1, 1},
      {"a newer request replaces the older", -1, false, 3, 1, 1, 1},
      {"the open section's own code is refused", 3, false, 0, 3, 0, 0},
      {"another code waits behind the section", 3, false, 0, 1, 1, 1},
      {"a section without a request accepts every code", 0, false, 0, 3, 1, 3},
      {"input disabled: the load menu is dropped", -1, true, 0, 1, 1, 0},
      {"input disabled: next choice is dropped, the older stays", -1, true, 92, 96, 1, 92},
      {"input disabled: full screen kept", -1, true, 0, 92, 1, 92},
      {"input disabled: close kept", -1, true, 0, 95, 1, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_reset();
    thread_switch(thread_create(0));
    if (c.section_from > 0) {
      raise(c.section_from);
      request_execute();
    }
    if (c.section_from >= 0) builtin_call(K_SYSMENU_BEGIN, 0, true);
    if (c.before) raise(c.before);
    if (c.disabled) input_disable();
    EXPECT_EQ(request_try(c.code), c.accepted);
    if (c.accepted) request_post(c.code);
    EXPECT_EQ(request_pending(), c.pending);
    EXPECT_EQ(request_section(), c.section_from < 0 ? 0 : c.section_from ? c.section_from : 9999);
    input_enable();
  }
}

TEST_F(Requests, AMenuSectionHoldsBackOtherRequestsAndReportsThemBusy) {
  raise(REQ_SAVE_MENU);
  ASSERT_EQ(passes(2), 0);
  EXPECT_EQ(gets("@log"), "S");
  EXPECT_EQ(request_section(), REQ_SAVE_MENU);
  EXPECT_EQ(request_current(), 0);  // taken over by the section
  // The save key again does nothing; the load key waits and is reported busy.
  EXPECT_EQ(request_try(REQ_SAVE_MENU), 0);
  raise(REQ_LOAD_MENU);
  ASSERT_EQ(passes(3), 0);
  EXPECT_EQ(gets("@log"), "SB");
  EXPECT_EQ(request_pending(), REQ_LOAD_MENU);
  // The menu closes: the load menu comes next, and stays current until a section takes it.
  set_var("@close", int_value(1));
  ASSERT_EQ(passes(3), 0);
  EXPECT_EQ(gets("@log"), "SBEL");
  EXPECT_EQ(request_current(), REQ_LOAD_MENU);
  EXPECT_EQ(request_pending(), 0);
  // A decide key drops a request before it is carried out.
  raise(REQ_CLOSE);
  request_clear();
  ASSERT_EQ(passes(2), 0);
  EXPECT_EQ(gets("@log"), "SBEL");
  raise(REQ_CLOSE);
  ASSERT_EQ(passes(2), 0);
  EXPECT_EQ(gets("@log"), "SBELX");
}

TEST_F(Requests, WideModeHandsTheRegistryValueToItsHandler) {
  reg_write_int(cfg_reg_global(), cfg_reg_local(), "WideMode", 2);
  raise(REQ_WIDE_MODE);
  ASSERT_EQ(passes(2), 0);
  EXPECT_EQ(geti("@wide"), 2);
}

TEST_F(Requests, QuickSaveAdvancesTheRingOnlyForAWrittenFile) {
  quick_num_set(7);
  raise(REQ_QUICK_SAVE);
  ASSERT_EQ(passes(1), 0);
  EXPECT_EQ(quick_num(), 0);  // 7 wraps to 0
  EXPECT_TRUE(last_box_has("クイックセーブしました"));
  EXPECT_EQ(bytes(quick(0)).size() > 16, true);
  // The next file cannot be written (a folder stands in its place): ring and box unchanged.
  std::filesystem::create_directory(hostfs_path(quick(1).c_str()));
  int before = boxes();
  raise(REQ_QUICK_SAVE);
  ASSERT_EQ(passes(1), 0);
  EXPECT_EQ(quick_num(), 0);
  EXPECT_EQ(boxes(), before + 1);  // the write error only
  EXPECT_FALSE(last_box_has("クイックセーブしました"));
}

TEST_F(Requests, QuickSaveWithSavingDisabledByTheConfigurationDoesNothing) {
  // save_file_write answers 0 without writing under "LOADSAVEDISABLE": the ring must not turn.
  config_load_text("LOADSAVEDISABLE 1\n");
  quick_num_set(7);
  int before = boxes();
  raise(REQ_QUICK_SAVE);
  int rc = passes(1);
  config_text_done();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(quick_num(), 7);
  EXPECT_EQ(boxes(), before);
  for (int n = 0; n < 8; n++) EXPECT_FALSE(hostfs_stat(quick(n).c_str()).exists) << n;
}

TEST_F(Requests, QuickLoadStartsOnlyFromASoundFile) {
  raise(REQ_QUICK_SAVE);
  ASSERT_EQ(passes(1), 0);
  ASSERT_EQ(quick_num(), 1);
  std::vector<uint8_t> good = bytes(quick(1));
  std::vector<uint8_t> damaged(good.begin(), good.begin() + 100);
  std::vector<uint8_t> foreign = good;
  foreign[0] = 'X';
  struct Case {
    const char* what;
    const std::vector<uint8_t>* file;  // null: missing
    int answer;                        // to the question first asked
    int result;
    const char* box;                   // last box, null: the question only
  };
  const Case cases[] = {
      {"missing", nullptr, IDYES, 0, "クイックセーブされていません"},
      {"another program's file", &foreign, IDYES, 0, "ロードに失敗しました"},
      {"damaged", &damaged, IDYES, 0, "ロードに失敗しました"},
      {"the player says no", &good, IDNO, 0, nullptr},
      {"sound", &good, IDYES, VM_LOAD, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostfs_remove(quick(1).c_str());
    hostfs_invalidate();
    if (c.file) write_bytes(quick(1), *c.file);
    save_just_loaded_set(false);
    host_message_box_preset(c.answer);
    int before = boxes();
    raise(REQ_QUICK_LOAD);
    EXPECT_EQ(passes(1), c.result);
    EXPECT_EQ(save_just_loaded(), c.result == VM_LOAD);
    EXPECT_EQ(boxes(), before + (c.box ? 2 : 1));
    if (c.box) {
      EXPECT_TRUE(last_box_has(c.box));
    }
    vm_state = 0;
  }
  EXPECT_EQ(save_file_load(), 0);
}

}  // namespace
