// Development tools (stand-in until the development tools are built; see devtools.h).
#include "shell/devtools.h"

#include <string>

static std::string editor;
static std::string watch_list;

int LoadObject(const char*) { return 0; }
const char* editor_probe() { return ""; }
void editor_set(const char* command_template) { editor = command_template ? command_template : ""; }
const char* editor_get() { return editor.c_str(); }
void watch_list_set(const char* list) { watch_list = list ? list : ""; }
void status_bar_create() {}
void watch_update() {}
void title_show_position() {}
void text_capture_begin() {}
void text_capture_append(const char*) {}
