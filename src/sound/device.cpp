// Sound device (stand-in until the sound device is built; see device.h).
#include "sound/device.h"

void sound_device_start() {}
