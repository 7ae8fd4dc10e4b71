// Skip modes and the skipping test.
#include "script/skip.h"

#include "platform/config.h"
#include "platform/registry.h"
#include "platform/wnd.h"
#include "script/input.h"

namespace {

// All of this starts as false or 0, so auto mode does not count as skipping until
// skip_permit_set(true).
bool skip_all, skip_read, line_read, auto_on, skip_to_choice, next_choice, prev_choice;
bool permit;
int fast_mode_ar;
int suppress;


// Leaves skip_to_choice and line_read alone; callers that want skip-to-choice changed do so
// themselves.
void set_flags(bool all, bool read, bool autom) {
  skip_all = all;
  skip_read = read;
  auto_on = autom;
}

}  // namespace

void skip_set_mode(int mode) {
  skip_to_choice = false;
  // Mode 5 is replaced before the switch, so in the LARK edition it also follows fast_mode_ar, as
  // mode 1 does.
  if (mode == 5) mode = cfg_lark_menu() ? 1 : 4;
  switch (mode) {
    case 0:
    case 7: set_flags(false, false, false); break;
    case 1:
      if (fast_mode_ar) set_flags(false, true, false);
      else set_flags(true, false, false);
      break;
    case 2: set_flags(false, true, false); break;
    case 3: set_flags(false, false, true); break;
    case 4: set_flags(true, false, false); break;
    case 6:
      skip_to_choice = true;
      set_flags(true, false, false);
      break;
    case 8:
      // set_flags is not used here because it would overwrite auto_on.
      skip_all = false;
      skip_read = false;
      break;
    default: break;
  }
}

void skip_clear() {
  skip_all = skip_read = line_read = auto_on = skip_to_choice = false;
  next_choice = prev_choice = false;
}

bool skip_active() {
  // The suppress counter is tested first and outranks even skip-all; the flags stay set and take
  // effect again after the reset.
  if (suppress > 0) return false;
  if (skip_all || skip_to_choice) return true;
  if (input_caps_skip() || skip_read) {
    if (!line_read) {
      // Read-skip does not resume at the next read line, while the CapsLock switch is left on and
      // does. Auto mode is not consulted on this path.
      skip_read = false;
      return false;
    }
    if (input_caps_skip() && input_is_down(KEY_CANCEL)) {
      input_take_press(KEY_CANCEL);
      input_take_press(KEY_DECIDE);
      input_take_press(KEY_MIDDLE);
      // Both sources are switched off, since either one left on would keep skipping alive on the
      // next call.
      skip_read = false;
      input_capslock_set(0);
      wnd_pump_messages();
      return false;
    }
    return true;
  }
  // Auto needs the permission here, while auto_mode_active reports it regardless of permission and
  // suppression.
  return (input_caps_auto() || auto_on) && permit;
}

bool auto_mode_active() { return input_caps_auto() || auto_on; }
bool skip_to_choice_active() { return skip_to_choice; }
bool next_choice_available() { return next_choice; }
bool prev_choice_available() { return prev_choice; }
void next_choice_set(bool on) { next_choice = on; }
void prev_choice_set(bool on) { prev_choice = on; }

bool skip_all_flag() { return skip_all; }
bool skip_read_flag() { return skip_read; }
bool skip_auto_flag() { return auto_on; }
void skip_flags_store(bool all, bool read, bool autom) { set_flags(all, read, autom); }
void skip_permit_set(bool on) { permit = on; }
bool skip_permit_get() { return permit; }

int skip_suppress_inc() {
  int before = suppress;
  // The count stops at the largest int instead of overflowing; it is never lowered step by step,
  // only reset to 0.
  if (suppress < 0x7FFFFFFF) suppress++;
  return before;
}
void skip_suppress_reset() { suppress = 0; }
int skip_suppress_count() { return suppress; }

bool readmark_is_read() { return line_read; }
void readmark_mark_read() { line_read = true; }
void readmark_line_read_set(bool read) { line_read = read; }

int fast_mode_ar_get() { return fast_mode_ar; }
void fast_mode_ar_set(int v) {
  // Flags already set are not changed: the new value counts from the next skip_set_mode call with
  // mode 1, or 5 in the LARK edition.
  fast_mode_ar = v;
  reg_write_int(cfg_reg_global(), cfg_reg_local(), "FastModeFlg_AR", v);
}
