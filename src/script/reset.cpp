// The engine reset (see reset.h).
#include "script/reset.h"

#include "script/clock.h"
#include "script/event.h"
#include "script/hooks.h"
#include "script/input.h"
#include "script/readmark.h"
#include "script/request.h"
#include "script/savedata.h"
#include "script/skip.h"
#include "script/sysfile.h"
#include "script/thread.h"
#include "script/var.h"

// Restarts the engine in a fixed order: requests first hand click areas put aside back to their
// thread while it still exists, then the modules, saved globals and snapshot are cleared, and last
// the threads are freed and a new one becomes current.
void vm_reset() {
  request_reset();
  save_flags_reset();
  readmark_load();  // the first reset only
  input_init();
  graphics_hooks().shift_reset();
  skip_clear();
  sound_hooks().reset();
  graphics_hooks().reset();
  hook_purge();
  text_hooks().reset();
  vm_clock_reset();
  system_file_read();
  TVarTable* saved = var_table(SCOPE_SAVED);
  var_table_clear(saved);
  var_table_reserve(saved, 1024);
  save_snapshot_reset();
  thread_switch(nullptr);
  threads_free_all();
  thread_switch(thread_create(0));
  shell_hooks().menu_refresh();
}
