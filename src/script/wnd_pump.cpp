// The message pump, until the main window shell provides it: there are no messages.
#include "script/vm_services.h"

int wnd_pump_messages() { return 0; }
