// Shutdown steps (stand-in until start-up and the restart loop are built; see app.h).
#include "shell/app.h"

#include "script/vm.h"

void app_state_save() {}

void app_cleanup() { vm_shutdown(); }
