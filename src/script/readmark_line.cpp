// The line-marker update, until read marks are kept: nothing is marked.
#include "script/interp.h"

void readmark_line(int) {}
