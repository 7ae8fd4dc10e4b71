// Script error reports, warnings, call traces and the debug log.
#include "script/error.h"
#include "script/hooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "host/fs.h"
#include "host/msgbox.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/wnd.h"
#include "script/dispatch.h"
#include "script/object.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/vm.h"

// Turns script failures into text for the log, the clipboard and message boxes. Reports start from
// the current thread's frames: each frame's ip is resolved to an object name, joined with its line
// and put before the message. Built-in errors pass through vm_error, which logs and then shows a
// box, while warnings end at the log. error_report instead lists the stack arguments and the
// frames. Position text becomes part of a format string, so its percent signs stay doubled until
// formatted. Run mode 1 silences all of these outputs.
static ErrorObjectResolver object_resolver = nullptr;
static ErrorDevHooks dev_hooks = {};
static time_t (*log_clock)() = nullptr;

// Null goes back to the lookup through object_by_address.
void error_set_object_resolver(ErrorObjectResolver fn) { object_resolver = fn; }
void error_set_dev_hooks(const ErrorDevHooks& hooks) { dev_hooks = hooks; }
void debug_log_set_clock(time_t (*now)()) { log_clock = now; }

static bool object_at(const uint8_t* ip, ErrorObjectInfo* out) {
  *out = ErrorObjectInfo{nullptr, false};
  if (!ip) return false;
  // An installed resolver replaces the built-in lookup entirely: when it finds nothing,
  // object_by_address is not tried. Success without a name also counts as not found.
  if (object_resolver) return object_resolver(ip, out) && out->name;
  TScriptObject* o = object_by_address(ip);
  if (!o) return false;
  *out = ErrorObjectInfo{o->name, o->readmark != nullptr};
  return true;
}

// The name of the object holding a frame's ip, as a format fragment: "%" doubled, so a name
// is never read as a directive; a frame in no object shows as a null name.
static std::string frame_name(const TCallFrame& f) {
  ErrorObjectInfo info;
  std::string s = object_at(f.ip, &info) ? info.name : "(null)";
  std::string out;
  // Bytes can be examined singly because the second byte of a CP932 character is at least 0x40 and
  // so never "%" (0x25).
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

static std::string frame_pos(const TCallFrame& f) {
  return frame_name(f) + "(" + std::to_string(f.line) + ")";
}

// Cuts a text to the buffers' size without splitting a character.
static void cut_text(std::string& s) { s.resize(cp932_cut(s.data(), s.size(), ERROR_TEXT_MAX - 1)); }

static void copy_out(const std::string& s, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  size_t n = cp932_cut(s.data(), s.size(), out_size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

static std::string position_text() {
  TScriptThread* t = current_thread;
  if (!t || !current_frame) return {};
  ErrorObjectInfo cur;
  if (!object_at(current_frame->ip, &cur)) return {};
  int d = t->depth;
  // Checked before depth is used as an index; outside the range the message goes out without a
  // position.
  if (d < 0 || d >= FRAME_COUNT) return {};
  std::string here = frame_pos(*current_frame);
  switch (d) {
    case 0: return here + " : ";
    case 1: return frame_pos(t->frames[0]) + "." + here + " : ";
    case 2: return frame_pos(t->frames[0]) + "." + frame_pos(t->frames[1]) + "." + here + " : ";
    default:
      // Only the three nearest callers are shown. At depth 5 these are frames 2, 3 and 4, followed
      // by the current one, and the message starts on a new line.
      return frame_pos(t->frames[d - 3]) + "." + frame_pos(t->frames[d - 2]) + "." +
             frame_pos(t->frames[d - 1]) + "." + here + " : \n";
  }
}

void error_position(char* out, size_t out_size) { copy_out(position_text(), out, out_size); }

static std::string vformat(const std::string& fmt, va_list ap) {
  va_list copy;
  // The measuring pass consumes its argument list, so it works on a copy and leaves ap intact for
  // the second pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
  va_end(copy);
  if (n <= 0) return {};
  // The extra byte holds the terminator that vsnprintf writes; the resize afterwards drops it.
  std::string s((size_t)n + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt.c_str(), ap);
  s.resize((size_t)n);
  cut_text(s);
  return s;
}

// The editor at the failing line, and a second time at the outermost frame when the failing
// object keeps no read marks but a caller's does (the text the player was reading).
static void open_editor() {
  if (!dev_hooks.editor_open || !current_thread || !current_frame) return;
  // Without this hook the editor opens on every error.
  if (dev_hooks.auto_open_error_line && !dev_hooks.auto_open_error_line()) return;
  ErrorObjectInfo cur;
  if (!object_at(current_frame->ip, &cur)) return;
  dev_hooks.editor_open(cur.name, current_frame->line);
  if (cur.has_readmark) return;
  TScriptThread* t = current_thread;
  for (int k = t->depth - 1; k >= 0; k--) {
    TReadMark* rm = t->frames[k].readmark;
    // Null and the shared readmark_none() both mean that the frame keeps no marks.
    if (rm && rm != readmark_none()) {
      ErrorObjectInfo outer;
      if (object_at(t->frames[0].ip, &outer)) dev_hooks.editor_open(outer.name, t->frames[0].line);
      return;
    }
  }
}

void vm_error(const char* fmt, ...) {
  if (run_mode_get() == 1) return;
  shell_hooks().watch_update();
  open_editor();
  std::string format = position_text() + (fmt ? fmt : "");
  skip_set_mode(0);
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(format, ap);
  va_end(ap);
  debug_log(text.c_str());
  wnd_call_error_hook();
  // The text is already expanded and may hold single percent signs, so it is passed as an
  // argument, not as the format.
  error_box_retry("%s", text.c_str());
}

void vm_builtin_error(const char* who, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The message is expanded here and reaches vm_error as an argument, so percent signs in its
  // values are not interpreted again.
  std::string text = vformat(cp932_text(fmt ? fmt : ""), ap);
  va_end(ap);
  const char* w = who ? who : "";
  const size_t n = std::strlen(w);
  // "foo" gives "foo : text", while "foo:" gives "foo: text". Testing n first keeps an empty name
  // from being indexed at -1.
  vm_error(n && w[n - 1] == ':' ? "%s %s" : "%s : %s", w, text.c_str());
}

void vm_warning(const char* fmt, ...) {
  if (run_mode_get() == 1) return;
  shell_hooks().watch_update();
  std::string format = position_text() + (fmt ? fmt : "");
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(format, ap);
  va_end(ap);
  debug_log(text.c_str());
}

void debug_log(const char* text) {
  if (run_mode_get() == 1) return;
  FILE* f = hostfs_fopen(app_root_path("debugout.log"), "a");
  if (!f) return;
  time_t now = log_clock ? log_clock() : std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char stamp[32];
  // 5 March 2024, 09:07 becomes "240305_0907"; tm_mon counts from 0.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d", tm.tm_year % 100, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min);
  std::fprintf(f, "%s %s\n", stamp, text ? text : "");
  std::fclose(f);
}

// The arguments of the running built-in, first argument (the top of the stack) first.
static std::string format_args(int argc) {
  std::string s;
  TScriptThread* t = current_thread;
  if (!t || !current_frame || argc <= 0) return s;
  int32_t top = current_frame->top;
  if (top > t->stack_capacity) top = t->stack_capacity;
  // Keeps the index from going below 0: with top 3 and argc 5, only slots 2, 1 and 0 are read.
  if (argc > top) argc = top;
  char num[64];
  for (int i = 0; i < argc; i++) {
    const TValue& v = t->stack[top - 1 - i];
    switch (v.type) {
      case VT_INT: std::snprintf(num, sizeof num, "%d ", v.v.i); s += num; break;
      case VT_FLOAT: std::snprintf(num, sizeof num, "%f ", (double)v.v.f); s += num; break;
      case VT_STRING: s += v.v.s ? v.v.s->text() : ""; s += ' '; break;
      case VT_INT_ARRAY: s += "[INT_ARRAY] "; break;
      case VT_FLOAT_ARRAY: s += "[FIXED_ARRAY] "; break;
      case VT_STRING_ARRAY: s += "[STRING_ARRAY] "; break;
      default: break;
    }
    // Anything further would be lost to cut_text anyway.
    if (s.size() >= ERROR_TEXT_MAX) break;
  }
  return s;
}

void write_error_trace(int argc, char* out, size_t out_size) {
  if (run_mode_get() == 1) return;
  std::string text = format_args(argc);
  std::string trace;
  if (TScriptThread* t = current_thread) {
    int d = t->depth;
    if (d >= FRAME_COUNT) d = FRAME_COUNT - 1;
    for (int k = d; k >= 0; k--) trace += "\n" + frame_pos(t->frames[k]);
  }
  // frame_pos doubled every "%" for use as a format; the trace is plain text.
  std::string plain;
  for (size_t i = 0; i < trace.size(); i++) {
    plain += trace[i];
    // Skips the second of each pair, so "50%%" becomes "50%" again.
    if (trace[i] == '%' && i + 1 < trace.size() && trace[i + 1] == '%') i++;
  }
  cp932_lower(plain);
  text += plain;
  text += "\n-------------------";
  // The trace names the script sources, not their compiled objects.
  for (size_t p = 0; (p = text.find(".vlo", p)) != std::string::npos; p += 4) text.replace(p, 4, ".vls");
  cut_text(text);
  debug_log(text.c_str());
  copy_out(text, out, out_size);
}

void error_report(int argc) {
  // Needed although write_error_trace tests the same mode: that call would return without filling
  // text, and the buffer would be used uninitialized.
  if (run_mode_get() == 1) return;
  char text[ERROR_TEXT_MAX];
  write_error_trace(argc, text, sizeof text);
  clipboard_set_text(text);
  host_message_box(text, wnd_get_title(), MB_OK | MB_ICONERROR);
}

// ---- built-ins

static int bi_debug_trace(int argc) {
  write_error_trace(argc, nullptr, 0);
  // Pushed only after the trace, since the arguments are located from the top of the stack. The
  // dispatcher's epilogue removes them and keeps this result.
  stack_push_int(0);
  return 0;
}

static int bi_error_report(int argc) {
  error_report(argc);
  stack_push_int(0);
  return 0;
}

std::span<const BuiltinBinding> error_builtins() {
  // Static because the returned span refers to the table without owning it.
  static const BuiltinBinding table[] = {
      {"debug_trace", bi_debug_trace},
      {"error_report", bi_error_report},
  };
  return table;
}
