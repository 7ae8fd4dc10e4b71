// The backlog: entries, page walks, the page replay and the voice-line table (see backlog.h).
//
// The buffer may come from a save file, so every walk checks each
// length against the position it stands at and finds each payload's end inside the buffer.
// A damaged backlog ends a walk or a replay early; nothing is read outside the buffer.
#include "text/backlog.h"

#include <cstring>

#include "host/intmath.h"
#include "script/hooks.h"
#include "script/thread.h"
#include "script/vm.h"
#include "text/message.h"

namespace {

constexpr int32_t kEnd = BACKLOG_SIZE;
constexpr int kVoiceLines = 20;
constexpr size_t kVoiceMax = 259;

struct TVoiceLine {
  int32_t top;     // y of the line where the quote began
  int32_t height;  // 0 until the quote is closed
  int32_t open;    // 1 while the quote is open
  char voice[kVoiceMax + 1];        // the quote's first voice file
  char more_voices[kVoiceMax + 1];  // further voice files joined by ","
};

int32_t screen_mode = 1;  // 1: pages start only at "\w"; 0: paragraph starts too
int32_t suppress = 0;
TVoiceLine voice_lines[kVoiceLines];
int voice_count = 0;
int32_t replay_page_seen = 0;
int32_t replay_start = 0;  // the first entry the running replay looked at

uint8_t backlog[BACKLOG_SIZE];

uint8_t* buf() { return backlog; }

void append(const char* a, size_t na, const char* b, size_t nb) {
  size_t total = na + nb + 3;
  if (total > size_t(kEnd)) return;
  uint8_t* p = buf();
  std::memmove(p, p + total, size_t(kEnd) - total);
  uint8_t* e = p + kEnd - total;
  std::memcpy(e, a, na);
  std::memcpy(e + na, b, nb);
  e[na + nb] = 0;
  e[total - 2] = uint8_t(total & 0xFF);
  e[total - 1] = uint8_t(total >> 8);
}

// The position after the entry at pos (its payload, the NUL and the length), or -1 when pos
// is outside the buffer or the payload has no end inside it.
int32_t after(int32_t pos) {
  if (pos < 0 || pos >= kEnd) return -1;
  const void* nul = std::memchr(buf() + pos, 0, size_t(kEnd - pos));
  if (!nul) return -1;
  int32_t next = int32_t(static_cast<const uint8_t*>(nul) - buf()) + 3;
  return next <= kEnd ? next : -1;
}

// The position of the entry before pos, or -1: no older entry (length 0), a length that cannot
// be (below 3 or beyond pos), or an entry whose front fell off the buffer (start at 2 or less).
int32_t before(int32_t pos) {
  if (pos < 2 || pos > kEnd) return -1;
  int32_t len = buf()[pos - 2] | (buf()[pos - 1] << 8);
  if (len < 3 || len > pos) return -1;
  int32_t prev = pos - len;
  return prev <= 2 ? -1 : prev;
}

bool is_record(int32_t pos) { return pos >= 0 && pos < kEnd && buf()[pos] == '\\'; }
// The letter of the record entry at pos (0 for a text entry).
char letter(int32_t pos) { return is_record(pos) && pos + 1 < kEnd ? char(buf()[pos + 1]) : 0; }

bool page_start(int32_t pos) {
  if (pos < 0 || pos >= kEnd) return true;
  char l = letter(pos);
  if (l == 'w') return true;
  if (screen_mode || l != 'n' || pos < 5) return false;
  const uint8_t* p = buf() + pos - 5;
  return p[0] == '\\' && (p[1] == 'p' || p[1] == 'n');
}

// Text entries and "\p" records are what a page shows.
bool content(int32_t pos) { return !is_record(pos) || letter(pos) == 'p'; }

// Stores a voice file in the voice-line table, as the replay meets it.
void voice_record(const char* file) {
  if (voice_count >= kVoiceLines) return;
  TVoiceLine* e = voice_count > 0 && voice_lines[voice_count - 1].open ? &voice_lines[voice_count - 1]
                                                                     : &voice_lines[voice_count];
  size_t n = std::strlen(file);
  if (!e->voice[0]) {
    if (n <= kVoiceMax) std::memcpy(e->voice, file, n + 1);
    return;
  }
  size_t have = std::strlen(e->more_voices);
  size_t sep = have ? 1 : 0;
  if (have + sep + n > kVoiceMax) return;  // a name is kept whole or not at all
  if (sep) e->more_voices[have] = ',';
  std::memcpy(e->more_voices + have + sep, file, n + 1);
}

// ---- replay

void replay_finish(int argc, bool discard) {
  TFontState* s = message_state();
  if (voice_count > 0 && voice_lines[voice_count - 1].height == 0) {
    TVoiceLine& e = voice_lines[voice_count - 1];
    e.height = i32_sub(i32_add(s->y, s->pitch), e.top);
  }
  TCallFrame* f = current_frame;
  vm_unwind(f->top - argc, f->top, 1);
  if (!discard) stack_push_int(0);
  f->wait_frame = 0;
  s->no_wait = 0;
  message_replaying_set(0);
}

// One step of a replay: shows a line of pending text, or takes the next entry. While it has
// more to do it moves ip back onto the call so that it runs again.
int replay(int argc, bool discard) {
  TCallFrame* f = current_frame;
  if (message_pending_active() && message(8) == 1) return 0;
  if (f->wait_frame == 0) {
    replay_page_seen = 0;
    message_replaying_set(1);
    screen_mode = 0;
    int32_t s = arg_int(argc, 1);
    if (s == -1 || s == -2) s = backlog_prev_page(s);
    replay_start = s;
    f->wait_frame = s;
  }
  int32_t pos = f->wait_frame;
  int32_t next = after(pos);
  if (next < 0) {
    replay_finish(argc, discard);
    return 0;
  }
  bool first = pos == replay_start;
  const char* payload = reinterpret_cast<const char*>(buf() + pos);
  char l = letter(pos);
  if (!is_record(pos)) {
    message_pending_set(payload);
  } else if (l == 'w' && !first) {
    replay_finish(argc, discard);
    return 0;
  } else if (l == 'n' && !screen_mode && replay_page_seen && !first) {
    replay_finish(argc, discard);
    return 0;
  }
  // The entry is taken: the next call goes on after it. Records may raise events, so the
  // frame is set before they run.
  f->wait_frame = next;
  f->ip -= 8;
  if (!is_record(pos)) return 0;
  const char* record = payload + 1;
  switch (l) {
    case 'w':
      break;  // the page's own clear is not replayed
    case 'n':
      if (!(first && !screen_mode)) message_run_record(record, 0);
      break;
    case 'p':
      replay_page_seen = 1;
      message_run_record("P", 0);
      break;
    case 'c':
      break;  // colours are not replayed
    case 'v':
      voice_record(record[1] ? record + 2 : "");
      if (!message_state()->no_wait) message_run_record(record, 0);
      break;
    default:
      message_run_record(record, 0);
      break;
  }
  return 0;
}

// ---- built-ins

int push_int(int32_t v) {
  stack_push_int(v);
  return 0;
}

int bi_message_replay(int argc, bool discard) { return replay(argc, discard); }
int bi_message_replay_nowait(int argc, bool discard) {
  message_state()->no_wait = 1;
  return replay(argc, discard);
}
int bi_backlog_screen_count(int) { return push_int(backlog_screen_count()); }
int bi_backlog_page_count(int) { return push_int(backlog_page_count()); }
int bi_backlog_page_from_end(int argc) {
  int32_t n = arg_int(argc, 1);
  int32_t p = backlog_prev_page(-2);
  for (int32_t i = 1; i < n; i++) {
    int32_t q = backlog_prev_page(p);
    if (q == p) break;
    p = q;
  }
  return push_int(p);
}
int bi_backlog_page_prev(int argc) {
  screen_mode = 0;
  return push_int(backlog_prev_page(arg_int(argc, 1)));
}
int bi_backlog_page_next(int argc) {
  screen_mode = 0;
  return push_int(backlog_next_page(arg_int(argc, 1)));
}
int bi_backlog_screen_prev(int argc) {
  screen_mode = 1;
  return push_int(backlog_prev_page(arg_int(argc, 1)));
}
int bi_backlog_screen_next(int argc) {
  screen_mode = 1;
  return push_int(backlog_next_page(arg_int(argc, 1)));
}
int bi_backlog_drop_last(int) {
  backlog_drop_last();
  return push_int(0);
}
int bi_backlog_suppress_inc(int) {
  suppress = i32_add(suppress, 1);
  return push_int(0);
}
int bi_backlog_suppress_dec(int) {
  suppress = i32_sub(suppress, 1);
  return push_int(0);
}
int bi_backlog_clear(int) {
  std::memset(buf(), 0, size_t(kEnd));
  return push_int(0);
}
int bi_voiceline_count(int) { return push_int(voice_count); }
const TVoiceLine* voice_line(int argc) {
  int32_t n = arg_int(argc, 1);
  return n >= 0 && n < kVoiceLines ? &voice_lines[n] : nullptr;
}
int bi_voiceline_voice(int argc) {
  const TVoiceLine* e = voice_line(argc);
  stack_push_string(e ? e->voice : "");
  return 0;
}
int bi_voiceline_voices(int argc) {
  const TVoiceLine* e = voice_line(argc);
  stack_push_string(e ? e->more_voices : "");
  return 0;
}
int bi_voiceline_top(int argc) {
  const TVoiceLine* e = voice_line(argc);
  return push_int(e ? e->top : 0);
}
int bi_voiceline_height(int argc) {
  const TVoiceLine* e = voice_line(argc);
  return push_int(e ? e->height : 0);
}

}  // namespace

uint8_t* backlog_buffer() { return backlog; }

void backlog_append_text(const char* text) { append(text, std::strlen(text), "", 0); }
void backlog_append_record(const char* record) { append("\\", 1, record, std::strlen(record)); }

int32_t backlog_prev_page(int32_t s) {
  if (s == -1 || s == -2) {
    screen_mode = s == -1;
    s = kEnd;
  }
  bool from_end = s == kEnd;
  bool seen = false;
  for (int32_t pos = before(s); pos >= 0; pos = before(pos)) {
    if (content(pos)) seen = true;
    if (page_start(pos) && (seen || from_end)) return pos;
  }
  return s;
}

int32_t backlog_next_page(int32_t s) {
  if (s == -1) s = kEnd;
  int32_t pos = after(s);
  if (pos < 0 || pos >= kEnd) return s;
  while (!page_start(pos)) {
    pos = after(pos);
    if (pos < 0 || pos >= kEnd) return s;
  }
  int32_t result = pos;
  for (pos = after(pos); pos >= 0 && pos < kEnd && is_record(pos) && letter(pos) != 'p'; pos = after(pos))
    if (page_start(pos)) result = pos;
  return result;
}

namespace {
int32_t count_pages(int32_t from) {
  int32_t p = backlog_prev_page(from);
  int32_t n = 0;
  for (;;) {
    n++;
    int32_t q = backlog_prev_page(p);
    if (q == p) return n;
    p = q;
  }
}
}  // namespace

int32_t backlog_screen_count() { return count_pages(-1); }
int32_t backlog_page_count() { return count_pages(-2); }

void backlog_drop_last() {
  int32_t p = backlog_prev_page(backlog_prev_page(-1));
  int32_t keep = after(p);  // everything older than p and the "\w" entry at p
  if (p >= kEnd || keep < 0) return;
  uint8_t* b = buf();
  std::memmove(b + kEnd - keep, b, size_t(keep));
  std::memset(b, 0, size_t(kEnd - keep));
}

int backlog_suppress_get() { return suppress; }
void backlog_suppress_reset() { suppress = 0; }

void voiceline_clear() {
  std::memset(voice_lines, 0, sizeof voice_lines);
  voice_count = 0;
}

void voiceline_quote_open(int32_t y) {
  if (voice_count >= kVoiceLines) return;
  TVoiceLine& e = voice_lines[voice_count];
  e.open = 1;
  if (e.voice[0]) {
    e.top = y;
    voice_count++;
  }
}

void voiceline_quote_close(int32_t y, int32_t pitch) {
  if (voice_count == 0) return;
  TVoiceLine& e = voice_lines[voice_count - 1];
  e.open = 0;
  if (e.height == 0) e.height = i32_sub(i32_add(y, pitch), e.top);
}

int voiceline_count() { return voice_count; }

std::span<const BuiltinBinding> backlog_builtins() {
  static const BuiltinBinding table[] = {
      {"backlog_screen_count", bi_backlog_screen_count},
      {"backlog_page_count", bi_backlog_page_count},
      {"backlog_page_from_end", bi_backlog_page_from_end},
      {"backlog_page_prev", bi_backlog_page_prev},
      {"backlog_page_next", bi_backlog_page_next},
      {"backlog_screen_prev", bi_backlog_screen_prev},
      {"backlog_screen_next", bi_backlog_screen_next},
      {"backlog_drop_last", bi_backlog_drop_last},
      {"backlog_suppress_inc", bi_backlog_suppress_inc},
      {"backlog_suppress_dec", bi_backlog_suppress_dec},
      {"backlog_clear", bi_backlog_clear},
      {"message_voiceline_count", bi_voiceline_count},
      {"message_voiceline_voice", bi_voiceline_voice},
      {"message_voiceline_voices", bi_voiceline_voices},
      {"message_voiceline_top", bi_voiceline_top},
      {"message_voiceline_height", bi_voiceline_height},
  };
  return table;
}

std::span<const BuiltinStackBinding> backlog_stack_builtins() {
  static const BuiltinStackBinding table[] = {
      {"message_replay", bi_message_replay},
      {"message_replay_nowait", bi_message_replay_nowait},
  };
  return table;
}
