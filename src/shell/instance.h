// The single-instance lock of a game's title.
#pragma once
#include <string>

// Single instance: 1 when this process now holds the title's lock, 0 when another process
// holds it, -1 when the lock cannot be made. A lock that cannot be made in $XDG_RUNTIME_DIR is
// made where it is made without that folder (noted in the debug log).
int instance_acquire(const char* title);
// Where the title's lock is made first: in $XDG_RUNTIME_DIR, else in /tmp with the user's id.
std::string instance_lock_path(const char* title);

