// Skip modes. Until the skip flags exist, nothing is ever skipped.
#include "script/skip.h"

bool skip_active() { return false; }
bool skip_to_choice_active() { return false; }
int skip_suppress_count() { return 0; }
