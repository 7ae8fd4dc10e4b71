// System requests (see request.h).
#include "script/request.h"

#include <cstdio>

#include "platform/config.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "host/cp932.h"
#include "script/event.h"
#include "script/hooks.h"
#include "script/input.h"
#include "script/savedata.h"
#include "script/savedialog.h"
#include "script/thread.h"

namespace {

enum : uint32_t {
  EV_LOAD_MENU = 0xaaf02220, EV_SAVE_MENU = 0x7ce76169, EV_F11 = 0x5399d3af,
  EV_FULL_SCREEN = 0x57b19bf8, EV_WINDOW = 0xad050bff, EV_WIDE_MODE = 0xedf9f4f1,
  EV_EXIT_REQUEST = 0x4a6bf175, EV_NEXT_CHOICE = 0x5cf65741, EV_PREV_CHOICE = 0x2bf167d7,
  EV_F12 = 0xca908215, EV_CONFIG = 0x24b05f59, EV_SYSMENU_BUSY = 0x42629F01,
};
constexpr int QUICK_RING = 8;

int pending = 0;
int current = 0;
int section = 0;
bool arrived = false;
// The click areas of the thread that opened the section, and that thread's id.
TClickArea* saved_areas = nullptr;
int32_t saved_owner = -1;

int reg_get(const char* name, int def) { return reg_read_int(cfg_reg_global(), cfg_reg_local(), name, def); }
void reg_put(const char* name, int v) { reg_write_int(cfg_reg_global(), cfg_reg_local(), name, v); }

// The quick-save file of ring number n, under the root folder.
const char* quick_path(int n) {
  char rel[64];
  std::snprintf(rel, sizeof rel, "savedata\\velmar_quick%d.sav", n);
  return app_root_path(rel);
}

int quick_load() {
  if (cfg_quickload_failsafe() && !question_box("%s", cp932_text("クイックロードします。よろしいですか？"))) return 0;
  int rc = save_load_begin(quick_path(reg_get("QuickNum", 0)));
  if (rc == SAVE_LOAD_STARTED) return 1;
  if (rc == SAVE_LOAD_MISSING) info_box("%s", cp932_text("クイックセーブされていません"));
  else info_box("%s", cp932_text("ロードに失敗しました"));
  return 0;
}

// Only a file actually written moves the ring and tells the player so: with saving disabled
// by the configuration, or after a failed write, the ring and the newest quick save stay.
void quick_save() {
  if (cfg_quicksave_failsafe() && !question_box("%s", cp932_text("クイックセーブします。よろしいですか？"))) return;
  if (cfg_load_save_disable()) return;
  int d = (reg_get("QuickNum", 0) + 1) % QUICK_RING;
  if (d < 0) d += QUICK_RING;
  if (save_file_write(quick_path(d)) != 0) return;
  save_just_loaded_set(false);
  reg_put("QuickNum", d);
  info_box("%s", cp932_text("クイックセーブしました"));
}

// The event each code raises; 0 for the codes the engine carries out itself.
uint32_t event_of(int code) {
  switch (code) {
    case REQ_LOAD_MENU: return EV_LOAD_MENU;
    case REQ_SAVE_MENU: return EV_SAVE_MENU;
    case REQ_F11: return EV_F11;
    case REQ_FULL_SCREEN: return EV_FULL_SCREEN;
    case REQ_WINDOW: return EV_WINDOW;
    case REQ_WIDE_MODE: return EV_WIDE_MODE;
    case REQ_CLOSE: return EV_EXIT_REQUEST;
    case REQ_NEXT_CHOICE: return EV_NEXT_CHOICE;
    case REQ_PREV_CHOICE: return EV_PREV_CHOICE;
    case REQ_F12: return EV_F12;
    case REQ_CONFIG: return EV_CONFIG;
    default: return 0;
  }
}

// Carries out one request; 1 when a load was started.
int carry_out(int code) {
  switch (code) {
    case REQ_LOAD_AS: return save_named_load() == 0 ? 1 : 0;
    case REQ_SAVE_AS: save_named_save(); return 0;
    case REQ_QUICK_LOAD: return quick_load();
    case REQ_QUICK_SAVE: quick_save(); return 0;
    case REQ_WIDE_MODE:
      // The value rides on the current stack, from which the event takes its argument.
      if (!current_thread || !current_frame) return 0;
      stack_push_int(reg_get("WideMode", 0));
      hook_fire(EV_WIDE_MODE, 1, 0);
      return 0;
    default:
      if (uint32_t ev = event_of(code)) hook_fire(ev, 0, 0);
      return 0;
  }
}

// Gives the click areas put aside back to their thread (which frees its own first). When that
// thread has ended, the areas are freed through a holder of their own.
void areas_give_back(TScriptThread* t) {
  if (t) {
    shell_hooks().click_areas_free(t);
    t->click_areas = saved_areas;
  } else if (saved_areas) {
    static TScriptThread holder;  // a whole thread's size: kept off the stack
    holder.click_areas = saved_areas;
    shell_hooks().click_areas_free(&holder);
  }
  saved_areas = nullptr;
  saved_owner = -1;
}

int bi_sysmenu_begin(int) {
  section = current ? current : REQ_NO_REQUEST;
  current = 0;
  pending = 0;
  arrived = false;
  sound_hooks().movie_windows_hide();
  if (current_thread) {
    // A second begin without an end keeps the first areas put aside.
    if (!saved_areas) {
      saved_areas = current_thread->click_areas;
      saved_owner = current_thread->id;
    } else {
      shell_hooks().click_areas_free(current_thread);
    }
    current_thread->click_areas = nullptr;
  }
  stack_push_int(0);
  return 0;
}

int bi_sysmenu_end(int) {
  section = 0;
  sound_hooks().movie_windows_show();
  current = 0;
  if (current_thread) areas_give_back(current_thread);
  stack_push_int(0);
  return 0;
}

const BuiltinBinding kBindings[] = {
    {"sysmenu_begin", bi_sysmenu_begin},
    {"sysmenu_end", bi_sysmenu_end},
};

}  // namespace

int request_try(int code) {
  if (code == section) return 0;
  arrived = true;
  return 1;
}

void request_post(int code) {
  sound_hooks().movie_stop_all();
  if (input_is_disabled() && (code < REQ_FULL_SCREEN || code > REQ_CLOSE)) return;
  pending = code;
}

void request_clear() {
  pending = 0;
  arrived = false;
}

int request_current() { return current; }
int request_pending() { return pending; }
int request_section() { return section; }

void request_notify_busy() {
  if (!arrived) return;
  if (section) hook_fire(EV_SYSMENU_BUSY, 0, 0);
  arrived = false;
}

int request_execute() {
  if (section) return 0;
  int code = pending;
  if (!code) return 0;
  // The slot is emptied before the request runs: a dialog or box it opens may let a newer
  // request be posted, which then waits for the next pass.
  pending = 0;
  current = code;
  return carry_out(code);
}

void request_reset() {
  if (saved_areas) areas_give_back(thread_find(saved_owner));
  pending = current = section = 0;
  arrived = false;
}

void request_section_clear() {
  if (saved_areas) areas_give_back(thread_find(saved_owner));
  section = current = 0;
}

std::span<const BuiltinBinding> request_builtins() { return kBindings; }
