// The text module's seams (see module.h).
#include "text/module.h"

#include "script/hooks.h"
#include "text/font.h"
#include "text/glyphcache.h"

void text_builtins_bind() {
  builtins_bind(font_builtins());
  builtins_bind(glyphcache_builtins());
}

void text_hooks_install() {
  TextHooks h{};
  h.font_stack_free = font_stack_free;
  h.shutdown = fontcache_save;
  hooks_set_text(h);
}
