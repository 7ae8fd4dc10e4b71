// Development tools: the operations start-up and the restart loop call.
//
// Minimal stand-in: no recompilation, no compiler, no editor, no status bar, no title position
// or text capture yet.
#pragma once

// Recompiles the object of that script name when its source is newer; 1 when it compiled.
int LoadObject(const char* name);
// The editor's command template of the first installed editor found, or "" (the "Editor"
// setting is "none").
const char* editor_probe();
void editor_set(const char* command_template);
const char* editor_get();
// The watched variables ("WatchList").
void watch_list_set(const char* list);
// The status bar under the picture.
void status_bar_create();
// Shows the watched variables in the status bar (once per pass; nothing is watched yet).
void watch_update();
// The current thread's script position becomes the development title's.
void title_show_position();
// The text capture of development mode: restarts with the script position / takes shown text.
void text_capture_begin();
void text_capture_append(const char* text);
// Runs the script compiler on a folder of sources; its end reaches the main window as message
// 0x9002 (compiled) or 0x9003 (failed).
void compiler_run(const char* folder);
// Opens the editor at a line of a script file.
void editor_open(const char* file, int line);
// Leaves full screen and opens "debugout.log" in the desktop's viewer.
void open_debug_log();
// Appends an empty line to the text-capture buffer and puts the buffer on the clipboard.
void text_capture_blank_line_copy();
// Remembers the running script's file and the current frame's line as the script position.
void script_pos_remember();
const char* script_pos_file();
int script_pos_line();
