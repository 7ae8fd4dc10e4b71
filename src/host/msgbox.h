// The platform message box: the one place where the engine asks the player a question in a
// window of the system. Answers and flags keep the values of the original platform so that
// callers can be written as the engine was.
#pragma once
#include <span>

enum : unsigned {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
  MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The buttons of a box with the given flags, left to right: label (UTF-8) and answer.
struct HostBoxButton {
  const char* label;
  int answer;
};
std::span<const HostBoxButton> host_box_buttons(unsigned flags);

// Shows text (CP932) with a caption (CP932) and returns the answer. With the main window the
// box is drawn inside it (host/ui); before it exists the box has a small window of its own drawn
// the same way and its text also goes to stderr; on another thread SDL's own message box is
// used. Headless (host_headless), or when no box can be shown, the text goes to stderr and the
// default answer is taken: OK, Cancel for Retry/Cancel, No for Yes/No; a test can preset
// answers, which are taken before anything is shown.
int host_message_box(const char* text, const char* caption, unsigned flags);

// Test hook: show real boxes even when host_headless() says no player is there.
void host_message_box_force_interactive(bool on);

// Test hook: answers for the next boxes, in order (consumed one per box).
void host_message_box_preset(int answer);
void host_message_box_clear_presets();
// Number of boxes shown so far and the last text (CP932), for tests.
int host_message_box_count();
const char* host_message_box_last_text();
const char* host_message_box_last_caption();
unsigned host_message_box_last_flags();
