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

// Opens a regular file only, without ever waiting in the open: a folder, a FIFO, a device or a
// socket gives null (errno EISDIR or EINVAL), as a file that cannot be read does.
FILE* hostfs_fopen(const char* name, const char* mode);
// The same for a host path taken as it stands (no lookup without case).
FILE* hostfs_fopen_host(const char* host_path, const char* mode);
// Removes the temporary files that writers of processes no longer running left in the folder
// (a process killed while it wrote a file over); those of running processes stay.
void hostfs_remove_stale_temps(const char* host_dir);

struct HostStat {
  bool exists = false;
  bool is_dir = false;
  bool is_file = false;   // a regular file (not a folder, device or pipe)
  uint64_t size = 0;      // regular files only, else 0
  int64_t mtime = 0;      // seconds since 1970
  int64_t mtime_ns = 0;   // the same in nanoseconds
  uint64_t device = 0;    // the file system that holds it
  uint64_t inode = 0;     // the file's number on that file system
};
HostStat hostfs_stat(const char* name);
// The same for a host path taken as it stands (no lookup without case).
HostStat hostfs_stat_host(const char* host_path);
// The same for an open stream.
HostStat hostfs_fstat(FILE* f);
// A regular file of an engine name read by positioned reads, without a stream: for readers that
// want a few known parts of a file. It opens what hostfs_fopen opens for "rb" (never waiting,
// never a folder, FIFO, device or socket), and closes on destruction.
class HostFsFolder;
class HostFsReader {
 public:
  HostFsReader() = default;
  ~HostFsReader();
  HostFsReader(const HostFsReader&) = delete;
  HostFsReader& operator=(const HostFsReader&) = delete;

  // Opens the file (closing any open before): false, with errno set, as hostfs_fopen gives null.
  bool open(const char* name);
  // Opens the file `leaf` (a name without separators) of a folder held open: the file that
  // open(folder name + "\" + leaf) opens, with only the leaf looked up. A folder that is not
  // open opens by the whole name.
  bool open_in(const HostFsFolder& folder, const char* leaf);
  // The open file's facts as they were at the open (all unset when none is open).
  const HostStat& stat() const { return stat_; }
  // Reads exactly `size` bytes at `offset`: false when the file ends sooner or a read fails.
  bool read_at(void* data, size_t size, uint64_t offset);
  // Closes the file; nothing when none is open.
  void close();

 private:
  int fd_ = -1;
  HostStat stat_;
};

// A folder held open for the files a reader opens in it by their leaf names (the files of one
// page of a list), so that each open walks the last name alone, not the whole path again.
class HostFsFolder {
 public:
  HostFsFolder() = default;
  ~HostFsFolder();
  HostFsFolder(const HostFsFolder&) = delete;
  HostFsFolder& operator=(const HostFsFolder&) = delete;

  // Holds the folder of an engine name (closing any held before); false when it is no folder,
  // and readers then open their files by the whole name.
  bool open(const char* name);
  // Lets the folder go (readers then open their files by the whole name); nothing when none is
  // held.
  void close();

 private:
  friend class HostFsReader;
  int fd_ = -1;
  std::string name_;  // the engine name (also when it is no folder), for names looked up whole
  std::string path_;  // the host path it was opened at
};

// Whether two engine names lie on the same file system (true when either cannot be looked at).
bool hostfs_same_device(const char* a, const char* b);

// The current directory as a host path, "" when it cannot be read.
std::string hostfs_cwd();
// Makes a host path the current directory: 0, or -1 with errno set. Relative names resolve from
// the new folder at once.
int hostfs_chdir(const char* host_path);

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
// The same for a host path taken as it stands (no lookup without case).
bool hostfs_list_names_host(const char* host_dir, std::vector<HostDirEntry>& out);

int hostfs_mkdir(const char* name);          // 0 or -1; existing folder counts as success
int hostfs_mkdirs(const char* name);         // every missing folder of the path
int hostfs_remove(const char* name);         // file or empty folder
int hostfs_rename(const char* from, const char* to);

// A file written over safely, in pieces: open makes a temporary file in the same folder, write
// appends to it, commit flushes it, renames it over the old file and flushes the folder. Until
// commit succeeds the old file stays as it was; a writer that is abandoned, fails or goes out of
// scope uncommitted removes its temporary file.
class HostFsWriter {
 public:
  HostFsWriter() = default;
  ~HostFsWriter();
  HostFsWriter(const HostFsWriter&) = delete;
  HostFsWriter& operator=(const HostFsWriter&) = delete;

  // Starts a new version of the file of an engine name; false when no temporary file can be made.
  bool open(const char* name);
  // The same for a host path taken as it stands; `perm` are the new file's permission bits and
  // `sync` whether commit flushes the file and the folder to the disk.
  bool open_host(const char* host_path, unsigned perm = 0666, bool sync = true);
  // Appends bytes; false once any write has failed (every later write and the commit fail too).
  bool write(const void* data, size_t size);
  // The last-write time (nanoseconds since 1970) the file takes on commit.
  void set_mtime_ns(int64_t ns);
  // Puts the new file in place: 0, or -1 with the old file left as it was.
  int commit();
  // Drops the new version; the old file stays.
  void abandon();

 private:
  int fd_ = -1;
  bool ok_ = false;
  bool sync_ = true;
  long fail_after_ = -1;  // fault injected by hostfs_fail_next_write_after
  uint64_t written_ = 0;
  int64_t mtime_ns_ = -1;
  std::string tmp_, path_, dir_, parent_;
  bool start(const std::string& path, const std::string& dir, const std::string& parent,
             unsigned perm, bool sync);
};

// Writes a whole file through a HostFsWriter: 0, or -1 with the old file left as it was.
int hostfs_write_atomic(const char* name, const void* data, size_t size);

// Forgets every cached listing (after something outside this layer changed the folders).
void hostfs_invalidate();

// Test hook: the next file written over (any HostFsWriter) fails after `bytes` bytes, at its
// commit at the latest, as a full disk would (-1: off).
void hostfs_fail_next_write_after(long bytes);
