// The input built-ins (see input.h).
#include "shell/input.h"

#include <algorithm>

#include "host/window.h"
#include "platform/config.h"
#include "platform/registry.h"
#include "platform/shellvalues.h"
#include "script/input.h"
#include "shell/joystick.h"

namespace {

// Adapts the input, joystick and configuration functions to script calls. Each built-in reads what
// arguments it needs with arg_int, calls the engine and leaves exactly one integer on the script's
// stack through push, whose 0 is also the built-in's own return value. The table at the end ties
// the script names to these functions.
int push(int32_t v) {
  stack_push_int(v);
  return 0;
}

int bi_joy_use_set(int argc) {
  int mode = arg_int(argc, 1);
  cfg_joy_use_set(mode);
  return push(mode);
}
int bi_joy_use_get(int) {
  return push(reg_read_int(cfg_reg_global(), cfg_reg_local(), "JoyUse", 0));
}
int bi_joy_keymap_set(int argc) {
  int mode = arg_int(argc, 1);
  joy_set_mode(mode);
  return push(mode);
}
// The answer is inverted: a nonzero result of input_lock_set gives the script 0, and zero gives it
// 1.
int bi_input_lock(int) { return push(input_lock_set() ? 0 : 1); }
int bi_input_reset(int) {
  input_init();
  return push(0);
}
// Negative while the key is held, as the system's 16-bit state reads when sign-extended.
int bi_key_async_state(int argc) {
  // Clamped while still signed: -1 asks for key 0 and 300 for key 255, where a direct cast would
  // make -1 a huge unsigned key.
  int vk = std::clamp(arg_int(argc, 1), 0, 255);
  return push((int16_t)host_key_state((uint32_t)vk));
}
int bi_input_event_count(int) { return push(input_event_count()); }
int bi_capslock_get(int) { return push(input_capslock_get()); }
int bi_capslock_set(int argc) {
  input_capslock_set(arg_int(argc, 1));
  return push(0);
}
// With arguments the mask is the second one (a single argument arms nothing); without, decide.
int bi_input_repeat_block(int argc) {
  input_repeat_arm(argc > 0 ? arg_int(argc, 2) : 1);
  return push(0);
}

}  // namespace

std::span<const BuiltinBinding> input_builtins() {
  static const BuiltinBinding table[] = {
      {"joy_use_set", bi_joy_use_set},
      {"joy_use_get", bi_joy_use_get},
      {"joy_keymap_set", bi_joy_keymap_set},
      {"input_lock", bi_input_lock},
      {"input_reset", bi_input_reset},
      {"key_async_state", bi_key_async_state},
      {"input_event_count", bi_input_event_count},
      {"capslock_get", bi_capslock_get},
      {"capslock_set", bi_capslock_set},
      {"input_repeat_block", bi_input_repeat_block},
  };
  return table;
}
