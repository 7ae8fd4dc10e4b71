// Script errors: the one report of every script error.
#pragma once

// Reports a script error (printf-style text, CP932). Silent in distribution mode; otherwise
// shown in a box with Retry and Cancel: Retry returns to the caller, Cancel ends the program
// with exit code -1.
void vm_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
