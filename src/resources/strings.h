// The program's string table: texts the executable carries as resources, by number.
#pragma once

enum : int { IDS_ENV_FILE = 1 };   // name of the configuration file

// The string of that number (CP932), or null when the table has none.
const char* resource_string(int id);
