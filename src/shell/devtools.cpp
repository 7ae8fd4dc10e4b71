// Development tools (stand-in until the development tools are built; see devtools.h).
#include "shell/devtools.h"

#include <cstdio>
#include <string>

#include "host/fs.h"
#include "host/sys.h"
#include "platform/wnd.h"
#include "script/thread.h"

// Keeps the development tools' state between calls: the editor command, the watch list, the
// captured text and the script position. The setters turn a null pointer into an empty string, and
// the getters return pointers into these strings, valid until the string next changes. Opening the
// debug log and copying the captured text are the operations that reach outside the module.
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

namespace {
std::string text_capture;
std::string pos_file;
int pos_line = 0;
}

void compiler_run(const char*) {}
void editor_open(const char*, int) {}

void open_debug_log() {
  wnd_call_error_hook();
  std::string path = hostfs_path("debugout.log");
  if (sys_open_document(path.c_str()) != 0) std::fprintf(stderr, "velmar: %s cannot be opened\n", path.c_str());
}

void text_capture_blank_line_copy() {
  if (text_capture.capacity() < 8192) text_capture.reserve(8192);
  text_capture += "\r\n\r\n";
  clipboard_set_text(text_capture.c_str());
}

// Without a current frame the line becomes 0, so no line number of an earlier script lingers.
void script_pos_remember() { pos_line = current_frame ? current_frame->line : 0; }
const char* script_pos_file() { return pos_file.c_str(); }
int script_pos_line() { return pos_line; }
