// Resource file system: every file of a game is opened by its bare name through the mounted
// groups (archives ".arc" of versions 1 to 3, or indexed loose folders) and the base folder.
// Names are engine text (CP932, "\" as the folder separator).
//
// Search order: for most names the base folder first, then the mounts in mount order; for
// sound names (".ogg", ".wav") the mounts first and the base folder last. A name holding a
// "\" is looked for in the base folder only. All lookups go through one resolver, so fs_open,
// fs_locate, fs_exists, fs_file_size and fs_file_time always agree about what a name is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Mount kinds (also the results of fs_mount).
enum : int { FS_KIND_FOLDER = 0, FS_KIND_ARC = 1, FS_KIND_ARC64 = 2, FS_KIND_NONE = -1 };

// Size of the path buffers the engine hands to fs_locate.
constexpr size_t FS_PATH_MAX = 260;

struct TMount;

// The lock that guards the mounts and every lookup: re-entrant, made on first use and never
// destroyed. The stream thread takes it after its stream-list lock.
std::recursive_mutex& fs_lock();

// Sets the folder of loose files in front of the mounts; a separator is appended when the path
// does not end with one ("\" or "/"). An empty path clears it.
void fs_set_base_folder(const char* folder);
const char* fs_get_base_folder();

// Mounts a group: base folder + name + ".arc", then name + ".arc" in the current directory,
// else the folder base folder + name, then name. A known name is reloaded in place (a loaded
// version-1/2 archive only once). Returns the kind: 0 folder with at least one file, 1
// version-1/2 archive, 2 version-3 archive, -1 nothing found (or a damaged archive after its
// box). `sound` marks a group that holds sounds only.
int fs_mount(const char* name, int sound);
// Releases the index of the first mount of that name and returns its record (kept in the
// search order, now empty; a later fs_mount reloads it in place), or null.
TMount* fs_unmount(const char* name);
// Kind of the first mount of that name while it holds an index, else -1. Start-up decides the
// run mode from it (a loose folder: development; a version-3 archive: distribution).
int fs_mount_kind(const char* name);

struct FsMountInfo {
  std::string name;
  std::string path;       // archive path, or folder path ending with "\"
  int kind = FS_KIND_NONE;  // -1 while the record is empty
  int sound = 0;
  int count = 0;          // entries in the table or index
  int capacity = 0;       // folder index capacity (grows by 1000)
};
// The mounts in search order (empty records included).
std::vector<FsMountInfo> fs_mount_list();

// An open stream at the resource's first byte, or null. For an archive entry opened in binary
// mode the stream is the archive file itself, so ftell gives offsets in the archive; a text-mode
// open of an archive entry is bounded to the entry. Archive entries are never opened for writing.
FILE* fs_open(const char* name, const char* mode);
// As fs_open, but never null: while the name cannot be opened a Retry/Cancel box is shown;
// Cancel ends the program (exit code -1).
FILE* Ffopen(const char* name, const char* mode);
// 1 when the name can be found, else 0.
int fs_exists(const char* name);
// The real path (the loose file's path or the archive's path) in buf (size bytes, default 260);
// null with an empty buffer when not found or when the path does not fit.
char* fs_locate(const char* name, char* buf, size_t size = FS_PATH_MAX);
// The same without a length limit; false and an empty string when not found.
bool fs_locate_path(const char* name, std::string& out);
// Size in bytes of the resource; 0 when not found.
int64_t fs_file_size(const char* name);
// Last-write time of a loose file as a FILETIME value (100 ns units since 1601); 0 for archive
// entries and when not found.
uint64_t fs_file_time(const char* name);

// Called while a folder is indexed so that the window stays responsive (the window module sets
// it to its message pump). Runs without fs_lock held.
void fs_set_pump_hook(void (*hook)());
// Called in place of the program's end after the box for a damaged archive. When it returns,
// the mount fails soundly instead (fs_mount gives -1). Without it the exit hook of the main
// window runs and the program ends with the code.
void fs_set_fatal_exit_hook(void (*hook)(int code));
void fs_fatal_exit(int code);

// Forgets every mount and the base folder (tests; the engine keeps mounts until exit).
void fs_clear_all();

// ---- archive index reader (shared with the packer tool and the fuzz target) ----

struct FsArcEntry {
  uint64_t key;     // crc32 (versions 1, 2) or hash64 (version 3) of the lower-case name
  uint32_t offset;
  uint32_t size;
};
struct FsArcIndex {
  int version = 0;  // 1, 2 or 3
  uint8_t header[28] = {};
  std::vector<FsArcEntry> entries;  // in index order
};
// Reads and checks an archive's header and index from `data` (`avail` bytes of the file's start)
// for a file of `file_size` bytes. 0 when sound; -1 for a damaged or foreign file (short header
// or index, unknown signature, a bad count, descending version-1 offsets, an entry outside the
// file, a file that does not end exactly at the data end). Needs only the header and index bytes;
// fs_arc_index_bytes tells how many once the header is there.
int fs_arc_parse(const void* data, size_t avail, uint64_t file_size, FsArcIndex& out);
// Bytes of header + index that fs_arc_parse needs, from the first 28 bytes; -1 when the header
// is not an archive's or its count is negative.
int64_t fs_arc_index_bytes(const void* header28);
// Reads and checks the index of an open archive file (any position; the file is left
// positioned after the index). 0, or -1 when damaged or not an archive.
int fs_arc_read_file(FILE* f, FsArcIndex& out);
// Key of a name as an archive of that version stores it (lower-cased last component).
uint64_t fs_arc_key(int version, const char* name);
