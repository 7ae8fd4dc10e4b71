// Script errors and the debug log: every run-time error of a script goes through vm_error,
// which names the script position, stops skipping, logs and asks Retry or Cancel. Silent in
// distribution (run mode 1).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

#include "script/dispatch.h"

#define VM_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Texts are built in buffers of this size (longer ones are cut on a character boundary).
enum : int { ERROR_TEXT_MAX = 2048 };

// The script error report. Returns when the developer chooses Retry; Cancel runs the orderly
// shutdown and ends the program with exit code -1.
void vm_error(const char* fmt, ...) VM_PRINTF(1, 2);
// A built-in's error "who : text" through vm_error: `who` names the built-in as the message
// does (one ending in ":" is followed by a space only, as a few of the system's texts are);
// fmt is one of the program's own texts (UTF-8, converted once), its arguments engine text.
void vm_builtin_error(const char* who, const char* fmt, ...) VM_PRINTF(2, 3);
// The report text for a file argument that names no file (a format for the name).
inline constexpr const char* kFileMissingText = "ファイル[%s]が存在しません";
// The same position and text, written only to the debug log.
void vm_warning(const char* fmt, ...) VM_PRINTF(1, 2);
// Appends one entry to "debugout.log" in the root folder: "YYMMDD_HHMM text". Nothing in run
// mode 1; a log that cannot be opened is skipped.
void debug_log(const char* text);
// The argument text of the current built-in's argc arguments and the call trace of the current
// thread, logged as one entry and copied to out (out_size bytes, terminated) when given.
void write_error_trace(int argc, char* out, size_t out_size);

// The script's own error report: the trace of write_error_trace on the clipboard and in a box
// with the error icon. Nothing in run mode 1.
void error_report(int argc);

// The position text that vm_error puts before the message, for the current thread, with
// every "%" of an object name doubled (the result is used as a format). "" without a thread.
void error_position(char* out, size_t out_size);

// The object that holds an instruction address: its stored name and whether it has a
// read-mark record; false when the address is in no object. The loaded objects answer unless a
// test sets its own resolver (null: the loaded objects again).
struct ErrorObjectInfo {
  const char* name;
  bool has_readmark;
};
using ErrorObjectResolver = bool (*)(const uint8_t* ip, ErrorObjectInfo* out);
void error_set_object_resolver(ErrorObjectResolver fn);

// The development tools' part of a report: open the editor at an object and line when the
// author asked for it. Unset hooks do nothing.
struct ErrorDevHooks {
  bool (*auto_open_error_line)();
  void (*editor_open)(const char* object_name, int line);
};
void error_set_dev_hooks(const ErrorDevHooks& hooks);

// Test hook: the local time used for log entries (null: the real clock).
void debug_log_set_clock(time_t (*now)());

// The built-ins debug_trace and error_report.
std::span<const BuiltinBinding> error_builtins();
