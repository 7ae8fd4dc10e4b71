// The text module's seams (see module.h).
#include "text/module.h"

#include "script/hooks.h"
#include "text/backlog.h"
#include "text/font.h"
#include "text/glyphcache.h"
#include "text/message.h"

// Joins the text layer to the script side: one function binds the built-in tables of its parts,
// the other hands over its entry points as function pointers.
void text_builtins_bind() {
  builtins_bind(font_builtins());
  builtins_bind(glyphcache_builtins());
  builtins_bind(message_builtins());
  builtins_bind(message_stack_builtins());
  builtins_bind(backlog_builtins());
  builtins_bind(backlog_stack_builtins());
}

void text_hooks_install() {
  // The braces value-initialise the table, so a plain pointer member left unassigned below would
  // be null, not indeterminate.
  TextHooks h{};
  h.text_instr = message_text_instr;
  h.message = message;
  h.record_instr = message_record_instr;
  h.font_stack_free = font_stack_free;
  h.reset = message_reset;
  h.shutdown = fontcache_save;
  h.run_record = message_run_record;
  h.backlog_buffer = backlog_buffer;
  h.msgwin_flag = message_window_is_open;
  hooks_set_text(h);
}
