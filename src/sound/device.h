// The sound device: the operation start-up calls.
//
// Minimal stand-in: the device and its buffers arrive with the sound module itself.
#pragma once

// Opens the sound device for the main window.
void sound_device_start();
