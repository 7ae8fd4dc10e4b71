// The variable watch, until the development tools provide it: nothing is watched.
#include "script/vm_services.h"

void watch_update() {}
