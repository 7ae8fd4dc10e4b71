// The engine reset and save loading (stand-in until save data is built; see savedata.h).
#include "script/savedata.h"

#include "script/clock.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/var.h"
#include "script/vm_services.h"
#include "shell/input.h"

void vm_reset() {
  input_init();
  view_set_shift(0, 0);
  skip_clear();
  sound_reset_all();
  sprite_reset();
  vm_clock_reset();
  TVarTable* saved = var_table(SCOPE_SAVED);
  var_table_clear(saved);
  var_table_reserve(saved, 1024);
  thread_switch(nullptr);
  threads_free_all();
  thread_switch(thread_create(0));
}

int save_file_load() { return -1; }
int save_loaded_msgwin_flag() { return 0; }
