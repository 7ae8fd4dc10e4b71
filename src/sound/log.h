// The sound module's lines in the debug log.
#pragma once

// Logs that a sound file cannot be played and why.
void sound_log_fault(const char* name, const char* fault);
