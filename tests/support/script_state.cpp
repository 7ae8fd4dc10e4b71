/*
 * Empties the interpreter's global state one store at a time: threads are freed first, and none is
 * left current before variables go.
 */
#include "support/script_state.h"

#include "script/interp.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "script/var.h"

void script_state_clear() {
  threads_free_all();
  thread_switch(nullptr);
  var_table_clear(var_table(SCOPE_PERSISTENT));
  var_table_clear(var_table(SCOPE_SAVED));
  object_list_clear();
  readmark_clear();
  interp_call_cache_clear();
}
