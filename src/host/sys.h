// Facts and services of the desktop session: the user's special folders, the desktop
// wallpaper, processor and memory facts, the program's own folder and process-long locks.
#pragma once
#include <cstdint>
#include <string>

// Folder numbers the engine asks for (the values of the original platform).
enum : int { SYS_FOLDER_DESKTOP = 0x00, SYS_FOLDER_DOCUMENTS = 0x05, SYS_FOLDER_DESKTOP_DIR = 0x10 };

// The user's documents or desktop folder (XDG user dirs, else $HOME/Documents, $HOME/Desktop)
// as CP932 text in buf (260 bytes): 1, or 0 for an unknown number, a path that does not fit or
// cannot be written in CP932.
int sys_special_folder_path(int folder, char* buf);

// Sets the desktop wallpaper to the picture (engine name, CP932) with style 0 centre, 1 tile,
// 2 stretch, through the desktop's settings tool (gsettings, run directly, never via a shell).
// 0 done; 3 when there is no desktop settings tool or it has no background settings; 4 when the
// desktop refused the picture (or it does not exist).
int sys_set_wallpaper(const char* path, int style);

// Size of the primary screen in pixels: 0, or -1 while it is not known (no video yet).
int sys_screen_size(int* w, int* h);

// 1: the processor has MMX (every x86-64 processor does).
int cpu_has_mmx();
// Processors this process may run on (its affinity mask), at least 1; read once.
int cpu_count();

// Available physical memory in bytes, as a 32-bit figure: 4 GiB or more reads as 1 GiB.
uint32_t mem_available();
// The same figure from the text of /proc/meminfo (tests); 0 when it holds no usable line.
uint32_t mem_available_from_meminfo(const char* text);

// The folder of the running program (host path), or "" when it cannot be found.
std::string sys_exe_dir();
// The user's number (for per-user names in shared folders).
unsigned sys_user_id();
// Takes an exclusive lock on a file (host path; made owner-only, never through a symbolic link)
// and holds it until the process ends: the system drops it with the process, also after a
// crash, and programs the engine starts do not inherit it. 1 taken (or already held here), 0
// another process holds it, -1 it cannot be made or locked.
int sys_lock_hold(const char* host_path);

// Opens a document in the desktop's viewer (xdg-open, run directly, never via a shell, without
// waiting for it): an http or https address, or an existing regular file (host path) that is
// not executable. 0 started; -1 for anything else (nothing is run).
int sys_open_document(const char* target);
