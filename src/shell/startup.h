// Start-up and the restart loop: builds the engine in its fixed order and hands control to the
// interpreter until it stops for good (the end itself is in shutdown.h).
#pragma once
#include <string>
#include <vector>

// The whole start-up, the restart loop and the shutdown tail. Runs in the current directory
// (the game's folder); argv holds the command line after the program name. The process ends
// inside: through the shutdown sequence, or with an error box and exit code -1.
[[noreturn]] void app_main(int argc, char** argv);

// Creates every folder of a path; 1 when a level cannot be created, else 0.
int make_dirs(const char* path);
int make_dirs_2(const char* path);

// Offers the start-up notice to the desktop's other windows (nothing to offer it to here).
void notify_startup_window(const char* title);
// At process exit.
void app_atexit();

// Always-on-top: 1 on, 0 off, -1 re-apply; returns the previous state.
int wnd_topmost_set(int on);
int wnd_topmost_get();
// Switch to a window or to full screen (the script decides with "IGNORESCREENMODE").
void app_request_window_mode();
void app_request_full_screen();

// The significant lines of a "fastread.inf" text: each line cut at 511 bytes, at the first ";"
// and the first "//", trimmed of bytes at or below 0x20; empty lines skipped.
std::vector<std::string> fastread_parse(const std::string& text);

// Window position at start from the saved position and the desktop bounds; false when the
// system's default position is to be used.
struct AppDesktop {
  int left, top, right, bottom;
};
bool app_window_position(int win_x, int win_y, int client_w, int client_h, const AppDesktop& d,
                         int* x, int* y);
