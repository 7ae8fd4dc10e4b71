// The shutdown steps that the exit built-in runs (app_state_save, app_cleanup): declared with
// the rest of start-up and shutdown.
#pragma once
#include "shell/startup.h"
