// Files with engine-style names: CP932 bytes, "\" or "/" as separators, compared without case
// as Windows does. Each component is matched case-insensitively against the real folder through
// a cached listing (misses are cached too; everything written through this layer invalidates
// the cache). Nothing here changes the current directory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Host path (UTF-8, "/") for an engine name; the existing file or folder when one matches
// without case, else the name as it would be created.
std::string hostfs_path(const char* name);

FILE* hostfs_fopen(const char* name, const char* mode);

struct HostStat {
  bool exists = false;
  bool is_dir = false;
  uint64_t size = 0;
  int64_t mtime = 0;   // seconds since 1970
};
HostStat hostfs_stat(const char* name);

struct HostDirEntry {
  std::string name;    // CP932
  bool is_dir = false;
  bool hidden = false; // leading ".", desktop.ini, Thumbs.db
  uint64_t size = 0;
  int64_t mtime = 0;
};
// Entries of a folder (no "." or ".."), in case-folded name order; false if it cannot be read.
bool hostfs_list(const char* dir, std::vector<HostDirEntry>& out);
// The same without size and mtime (left 0): the kind is taken from the directory entry where
// the file system records it, so large folders are listed without looking at every file.
bool hostfs_list_names(const char* dir, std::vector<HostDirEntry>& out);

int hostfs_mkdir(const char* name);          // 0 or -1; existing folder counts as success
int hostfs_mkdirs(const char* name);         // every missing folder of the path
int hostfs_remove(const char* name);         // file or empty folder
int hostfs_rename(const char* from, const char* to);

// Writes a whole file safely: a temporary file in the same folder, write, fsync, rename over
// the old file, fsync of the folder. On any failure the old file stays and -1 is returned.
int hostfs_write_atomic(const char* name, const void* data, size_t size);

// Forgets every cached listing (after something outside this layer changed the folders).
void hostfs_invalidate();

// Test hook: makes the next hostfs_write_atomic fail after writing `bytes` bytes (-1: off).
void hostfs_fail_next_write_after(long bytes);
