// Development tools: the operations start-up and the restart loop call.
//
// Minimal stand-in: no recompilation, no editor, no status bar yet.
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
