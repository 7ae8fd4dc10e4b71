// Skip modes: the one test whether skipping is in effect.
#pragma once

// Whether skipping is in effect now (may switch read-skip off as a side effect).
bool skip_active();
// Whether skipping to the next choice is active.
bool skip_to_choice_active();
// The skip-suppress counter; above 0 nothing counts as skipping.
int skip_suppress_count();
