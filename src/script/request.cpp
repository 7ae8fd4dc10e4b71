// System requests, until they are built: nothing is ever pending.
#include "script/request.h"

void request_notify_busy() {}
int request_execute() { return 0; }
int request_try(int) { return 1; }
void request_post(int) {}
void request_reset() {}
void request_section_clear() {}
int request_current() { return 0; }
void request_clear() {}
