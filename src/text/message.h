// The message window: the story text of the compiled code shown in a message area of a page.
//
// Three instructions feed it. 0x840 appends literal text to the pending text; 0x841 lays out
// and draws one line of it (Japanese line breaking, hanging indent of quoted speech, speaker
// names) and runs again until the text is used up; 0x842 issues a control record: a letter,
// fields written "0x%08x" at 1, 11, 21, 31, 41 and 51, and an optional string, which changes
// the style, moves the cursor, waits, clears the page, plays a voice or raises a script event.
// Every shown text and every record run is also logged in the backlog (backlog.h), so that a
// page can be replayed. Main thread only.
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"
#include "text/font.h"

struct TValue;

// Bounds of the fixed buffers: pending text, one record, the line and page texts (bytes, the
// NUL not counted). Longer text is cut at a character boundary with a log line.
constexpr int MESSAGE_PENDING_MAX = 1023;
constexpr int MESSAGE_RECORD_MAX = 2047;
constexpr int MESSAGE_TEXT_MAX = 2047;

// The message font, colours, cursor, page and area (not reset by script restarts).
TFontState* message_state();

// Runs a control record: script 1 when it comes from an instruction or a built-in (ignored
// while a page is replayed), 0 from the voice built-in or the replay.
void message_run_record(const char* record, int script);

// Shows one line of the pending text (instruction 0x841 with rewind 2, the replay with 8):
// 1 when the current frame's ip was moved back by rewind so that the caller runs again, 0 when
// the pending text is finished.
int message(int rewind);

// The instructions 0x840 and 0x842, with the current frame's ip on their operand.
void message_text_instr();
void message_record_instr();

// Makes text the pending text in a slot of its own (the replay's text entries).
void message_pending_set(const char* text);
// Whether pending text is waiting to be shown.
bool message_pending_active();
// The pending text ("" when none).
const char* message_pending_text();

// Nonzero while the backlog replay drives the message machinery.
int message_replaying();
void message_replaying_set(int on);

// Engine reset: the pending text, the coverage page, the window, the one-shot and suppress
// flags, the voice skip back to its setting; a replay that the reset cut off ends too.
void message_reset();
// The window flag (save points store it).
int message_window_is_open();
// The speed of the last "s" record, -1 none (the text-speed setting reads it).
int message_speed_get();

// The development tools' part (title position, text capture); unset members do nothing.
struct MessageDevHooks {
  void (*title_show_position)();
  void (*text_capture_begin)();
  void (*text_capture_append)(const char* text);
};
void message_set_dev_hooks(const MessageDevHooks& hooks);

// Test hook: called with every event the message layer raises (its key and its n arguments,
// the first at args[n - 1]) just before it is raised; null: none.
using MessageEventObserver = void (*)(uint32_t key, const TValue* args, int n);
void message_set_event_observer(MessageEventObserver fn);

// Raises a script event with the top n values of the current stack as its arguments.
void message_event(uint32_t key, int n);

// The message built-ins.
std::span<const BuiltinBinding> message_builtins();
std::span<const BuiltinStackBinding> message_stack_builtins();
