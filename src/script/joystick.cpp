// Joystick, until the input module provides it: no joystick.
#include "script/vm_services.h"

void joy_poll() {}
