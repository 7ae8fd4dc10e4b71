// The interpreter's state between runs of test code, cleared in one call.
#pragma once

// Frees every thread (none is current afterwards) and clears the "@" and "#" variables, the
// loaded objects, the read marks and the resolved call targets.
void script_state_clear();
