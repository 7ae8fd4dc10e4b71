// The system file "savedata\velmar_system.mss" under the root folder: the persistent "#"
// globals and the table of name flags, read once by the first engine reset and rewritten
// after every save and at exit. Between those moments both live only in memory.
//
// "VelmarSysV1.100", little-endian: the 40,024-byte header (magic, i32 record count, i32 blob
// size, u32 name flags [10000], filled from the start, 0 free), the records (one per "#" global,
// in table order) and the blob, as in save files (savepack.h).
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"

inline constexpr char SYSFILE_MAGIC[16] = "VelmarSysV1.100";
enum : int32_t {
  SYSFILE_HEADER_SIZE = 40024,
  SYSFILE_AT_COUNT = 16,
  SYSFILE_AT_BLOB_SIZE = 20,
  SYSFILE_AT_FLAGS = 24,
  NAME_FLAG_COUNT = 10000,
  NAME_FLAG_NAME_MAX = 259,  // bytes of a name that count
};

// Reads the system file into the "#" globals and the name flags; only the first call reads.
// A file that is damaged leaves no "#" globals (its name flags stay when its header was read
// whole), is reported on stderr and in the debug log, and is kept beside as
// "velmar_system.mss.bad" before the next write goes over it (never over it before).
void system_file_read();
// Writes the system file: 0 written, or nothing to write ("LOADSAVEDISABLE", or before the
// first read, so that an early exit cannot write an empty table over it); -1 when it could not
// be written (the old file stays).
int system_file_write();

// A name's flag key: the name cut to 259 bytes and at its first ".", lower-cased, its CRC-32.
uint32_t name_flag_key(const char* name);
// Adds the name's key: 0, or -1 when all entries hold other keys. A key of 0, which cannot be
// told from a free entry, is not stored (0).
int name_flag_add(const char* name);
// 1 when the name's key is in the table, else 0.
int name_flag_has(const char* name);

// The name-flag built-ins.
std::span<const BuiltinBinding> sysfile_builtins();

// Test hook: the "#" globals and name flags emptied, and the next system_file_read reads again.
void system_file_forget();
