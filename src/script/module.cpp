// The script module's seams (see module.h).
#include "script/module.h"

#include "script/error.h"
#include "script/event.h"
#include "script/object.h"
#include "script/request.h"
#include "script/savedialog.h"
#include "script/savedata.h"
#include "script/saveslot.h"
#include "script/sysfile.h"

// Hands ten binding tables, one per getter, to builtins_bind in turn, keeping no state and
// checking no result; a new table in this module needs its own line here to be bound by this call.
void script_builtins_bind() {
  builtins_bind(engine_builtins());
  builtins_bind(error_builtins());
  builtins_bind(event_builtins());
  builtins_bind(event_stack_builtins());
  builtins_bind(object_builtins());
  builtins_bind(request_builtins());
  builtins_bind(save_dialog_builtins());
  builtins_bind(save_builtins());
  builtins_bind(slot_builtins());
  builtins_bind(sysfile_builtins());
}
