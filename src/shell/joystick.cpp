// Joystick (stand-in until the joystick is built; see joystick.h).
#include "shell/joystick.h"

void joy_poll() {}
