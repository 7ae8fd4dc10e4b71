// The text module's seams (see module.h).
#include "text/module.h"

#include "script/hooks.h"
#include "text/font.h"
#include "text/glyphcache.h"

void text_builtins_bind() {}

void text_hooks_install() {
  TextHooks h{};
  h.font_stack_free = font_stack_free;
  h.shutdown = fontcache_save;
  hooks_set_text(h);
}
