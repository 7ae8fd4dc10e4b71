// The shell module's seams (see module.h).
#include "shell/module.h"

#include "graphics/module.h"
#include "platform/shellvalues.h"
#include "script/hooks.h"
#include "script/module.h"
#include "shell/clickarea.h"
#include "shell/devtools.h"
#include "shell/input.h"
#include "shell/joystick.h"
#include "shell/menu.h"
#include "shell/shutdown.h"
#include "sound/module.h"
#include "text/message.h"
#include "text/module.h"

// Hands the shell's functions and built-ins to the rest of the engine. modules_install_all drives
// this, installing the hooks of graphics, text, sound and shell before it binds any built-ins.
void shell_builtins_bind() {
  builtins_bind(input_builtins());
  builtins_bind(clickarea_builtins());
  builtins_bind(clickarea_stack_builtins());
}

void shell_hooks_install() {
  ShellHooks h{};
  h.joy_poll = joy_poll;
  h.watch_update = watch_update;
  h.menu_refresh = menu_refresh;
  h.load_object = LoadObject;
  h.click_areas_free = click_areas_free;
  // Saving comes first: app_cleanup leaves full screen, so the reverse order would store "WinStat"
  // as 0 even when the game ended in full screen.
  h.system_end = [] {
    app_state_save();
    app_cleanup();
  };
  h.joy_set_mode = joy_set_mode;
  hooks_set_shell(h);
  MessageDevHooks dev{};
  dev.title_show_position = title_show_position;
  dev.text_capture_begin = text_capture_begin;
  dev.text_capture_append = text_capture_append;
  message_set_dev_hooks(dev);
  joy_links_install();
  // Edits a copy of the links and sets it back, so members other than these two keep their values.
  CfgLinks links = cfg_links();
  links.menu_enable = menu_enable;
  links.menu_check = menu_check;
  cfg_set_links(links);
}

void modules_install_all() {
  // Makes a second call return at once, so nothing is bound twice.
  static bool done = false;
  if (done) return;
  done = true;
  graphics_hooks_install();
  text_hooks_install();
  sound_hooks_install();
  shell_hooks_install();
  script_builtins_bind();
  graphics_builtins_bind();
  text_builtins_bind();
  sound_builtins_bind();
  shell_builtins_bind();
}
