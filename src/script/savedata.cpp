// Save data (stand-in until save files are built; see savedata.h).
#include "script/savedata.h"

int save_file_load() { return -1; }
int save_loaded_msgwin_flag() { return 0; }
void sysfile_save() {}
