// Sound faults go to the debug log, which is silent in distribution.
#include "sound/log.h"

#include <cstdio>

#include "script/error.h"

void sound_log_fault(const char* name, const char* fault) {
  char line[512];
  std::snprintf(line, sizeof line, "sound [%s]: %s", name ? name : "", fault);
  debug_log(line);
}
