// The file chooser drawn in the main window.
#include "host/dialog.h"
#include "host/ui.h"

bool host_ui_file_chooser(HostFileChooser&) { return false; }
