// The end that the session asks for: Ctrl+C, a terminate signal or the hang-up of the terminal
// set one flag (nothing else runs in the signal handler). Everything that may run for long
// without the message pump (the interpreter's loops and calls, a folder walk, a box) looks at
// the flag and lets the program end in order: with the main window, through the private end
// message on the window's queue; before it, through the end handler the shell installs.
#pragma once
#include <atomic>

namespace host_signal_detail {
extern std::atomic<int> end_flag;
}

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (before the video starts, so that the
// window system keeps them). A second signal while the end is in progress ends the process at
// once, as the signal would without a handler.
void host_signals_install();
// True once the session asked the program to end: one load, cheap enough for the interpreter.
inline bool host_end_requested() {
  return host_signal_detail::end_flag.load(std::memory_order_relaxed) != 0;
}
// Sets the flag as a signal does (the session's quit event; tests).
void host_end_request();
// Clears the flag (tests).
void host_end_clear();

// The orderly end taken when the flag is seen while no main window exists (no queue to carry
// the end message); null: none, the caller goes on.
using HostEndHandler = void (*)();
void host_end_set_handler(HostEndHandler fn);
// When the flag is set and no main window exists: runs the end handler. Called by the places
// that wait or walk for long before the window (boxes, folder walks, the message pump).
void host_end_check();
