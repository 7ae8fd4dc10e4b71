// The single-instance lock of a game's title.
#pragma once
#include <string>

// Single instance: 1 when this process now holds the title's lock, 0 when another process
// holds it, -1 when the lock cannot be made.
int instance_acquire(const char* title);
std::string instance_lock_path(const char* title);

