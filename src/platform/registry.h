// The engine's settings key: user settings, window state and a few bookkeeping flags, kept in
// the settings store (host/store.h) under "Software\<first>\<second>" of the user root. The two
// names come from the configuration ("REG_GLOBAL", "REG_LOCAL"); callers fetch them before every
// access. Every value is text; integers are written as decimal text and read back with the
// standard decimal conversion. No operation shows a message.
#pragma once

// The two roots of the store: the user's settings and the machine-wide values, which live in
// the store as well and never change anything outside it.
enum RegRoot : int { REG_ROOT_USER = 0, REG_ROOT_MACHINE = 1 };

// The buffer always receives the value or the default (at most n - 1 bytes, terminated);
// 0 when a text value was read, -1 otherwise. The value is read whole whatever its length.
int reg_read_string(const char* first, const char* second, const char* name, const char* def,
                    char* buf, int n);
// 0 or -1; the key is created when missing. The flush form also syncs the key to disk.
int reg_write_string(const char* first, const char* second, const char* name, const char* text);
int reg_write_string_flush(const char* first, const char* second, const char* name, const char* text);

// The value's integer; the default when the value is missing or is not text (a text without
// digits gives 0).
int reg_read_int(const char* first, const char* second, const char* name, int def);
int reg_write_int(const char* first, const char* second, const char* name, int v);

// The same under any root and key path ("SOFTWARE\...\MCI Extensions").
int reg_read_key_string(RegRoot root, const char* path, const char* name, const char* def, char* buf, int n);
int reg_write_key_string(RegRoot root, const char* path, const char* name, const char* text, int flush);

// Deletes the settings key with everything below it, then the key of the first name when that
// holds neither sub keys nor values any more. 0 when "Software\<first>" existed, else -1.
int reg_delete_keys(const char* first, const char* second);
int reg_delete_keys_machine(const char* first, const char* second);

// Deletes the key `name` below the key `parent` (a path under root) with every key below it;
// 1 ok, 0 failed.
int reg_delete_tree(RegRoot root, const char* parent, const char* name);
