// The message window: state, pending text, control records, the text instructions, the line
// layout and the message built-ins (see message.h).
#include "text/message.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/page.h"
#include "graphics/view.h"
#include "host/cp932.h"
#include "host/intmath.h"
#include "platform/config.h"
#include "platform/env.h"
#include "script/clock.h"
#include "script/error.h"
#include "script/event.h"
#include "script/hooks.h"
#include "script/skip.h"
#include "script/thread.h"
#include "script/value.h"
#include "script/vm.h"
#include "text/backlog.h"
#include "text/glyphcache.h"

namespace {

// Event keys.
constexpr uint32_t kOpenEvent = 0xF7A4C8D8;
constexpr uint32_t kCloseEvent = 0x0D9B7F0E;
constexpr uint32_t kNameEvent = 0x44A4FF72;
constexpr uint32_t kClearEvent = 0x93B38A0B;
constexpr uint32_t kHiddenEvent = 0x1A95282E;
constexpr uint32_t kDrawnEvent = 0x47BB540C;
constexpr uint32_t kGEvent = 0xD3CA70E5;
constexpr uint32_t kXEvent = 0xEC771B85;
constexpr uint32_t kNewlineEvent = 0x04AE36BD;
constexpr uint32_t kPageWaitEvent = 0x20CE505D;
constexpr uint32_t kReplayWaitEvent = 0x7EE67053;

// CP932 characters the layout looks for.
constexpr const char* kOpenQuote = "\x81\x75";    // 「
constexpr const char* kCloseQuote = "\x81\x76";   // 」
constexpr const char* kOpenParen = "\x81\x69";    // （
constexpr const char* kCloseParen = "\x81\x6a";   // ）
constexpr const char* kOpenDouble = "\x81\x77";   // 『
constexpr const char* kCloseDouble = "\x81\x78";  // 』
constexpr const char* kWideSpace = "\x81\x40";    // 　
constexpr const char* kMincho = "\x96\xbe\x92\xa9";  // 明朝

// One slot of pending text, NUL-terminated. While in_use is set the slot belongs to pending_slot,
// or for a moment to pending_append as it builds the replacement.
struct TPendingText {
  char text[MESSAGE_PENDING_MAX + 1];
  int32_t in_use;
};

TFontState state{};
int32_t window_open = 0;
// While nonzero, records run with script 1 are ignored, and neither the open and close events nor
// new backlog entries are made.
int32_t replaying = 0;
// One-shot: the next call of message_run_record takes and clears it, whatever record that call
// brings.
int32_t skip_top_newline = 0;
// 1 between an 'o' record and its 'r' record; lines drawn meanwhile stay out of line_text and
// page_text.
int32_t ruby_active = 0;
TFontState ruby_saved_state{};
// Kept across texts. It decides whether a script newline becomes 'N', which keeps line_text, or
// 'n', which empties it.
int32_t in_quote = 0;
int32_t voice_skip = 0;
int32_t voice_male_once = 0;
char line_text[MESSAGE_TEXT_MAX + 1];
char page_text[MESSAGE_TEXT_MAX + 1];

TPendingText pending_slots[4];
int pending_slot = -1;  // index of the slot holding the text still to be shown, or -1

// Instruction pointer of the text last written to the backlog. One text takes a run of
// message_step for each line with the same pointer, so this keeps it from being logged again.
const uint8_t* last_logged_ip = nullptr;

// The markers of the pending text ("「（", "）」", "「「", ...): they are cut from the text when
// its first line is laid out but hold for every line of it, until the text is used up.
bool marker_open = false;     // the quote opens (the first line opens a voice line)
// Acted on with the last line of the text, when nothing is left pending.
bool marker_close = false;    // the quote closes at the end of the text
bool marker_bracket = false;  // "（" "『" and "）" "』" indent like the quotes

MessageDevHooks dev{};
MessageEventObserver observer = nullptr;

bool vertical() { return cfg_tategaki() != 0; }

// Length of the character at s: 2 for a lead byte with its trail, 1, or 0 at the end.
int char_len(const char* s) {
  // A lead byte standing right before the NUL counts as 1, so a caller stepping by this length
  // cannot jump over the terminator.
  if (!*s) return 0;
  return cp932_is_lead((unsigned char)s[0]) && s[1] ? 2 : 1;
}

// Appends n bytes of src to dst (holding *len bytes, room for max more plus the NUL), cut at
// a character boundary with a log line when they do not fit.
void append_cut(char* dst, size_t max, const char* src, size_t n, const char* what) {
  // dst must already be terminated, since its length is measured here. With 9 bytes held, max 12
  // and two 2-byte characters to add, 3 bytes are free and the cut keeps one character.
  size_t len = std::strlen(dst);
  if (len + n > max) {
    n = cp932_cut(src, n, max - len);
    std::string line = std::string("message : ") + what + " cut at " + std::to_string(max) + " bytes";
    debug_log(line.c_str());
  }
  std::memcpy(dst + len, src, n);
  dst[len + n] = 0;
}

// ---- pending text

int slot_take() {
  for (int i = 0; i < 4; i++)
    if (!pending_slots[i].in_use) {
      pending_slots[i].in_use = 1;
      // append_cut measures the slot with strlen, so a slot taken while nothing is pending has to
      // start as an empty string.
      pending_slots[i].text[0] = 0;
      return i;
    }
  return -1;  // never: at most two slots are in use at any moment
}

// Clears the markers together with the text, because they describe that text alone. pending_append
// leaves them as they are, so text added later continues under the same markers.
void pending_release() {
  if (pending_slot >= 0) pending_slots[pending_slot].in_use = 0;
  pending_slot = -1;
  marker_open = marker_close = marker_bracket = false;
}

// The old pending text followed by n bytes of add, in a slot of its own.
void pending_append(const char* add, size_t n) {
  // The new slot is taken before the old one is given back, as the old text is still to be copied
  // from it. That is why two slots can be in use at once.
  int k = slot_take();
  if (k < 0) return;
  char* dst = pending_slots[k].text;
  if (pending_slot >= 0) std::strcpy(dst, pending_slots[pending_slot].text);
  append_cut(dst, MESSAGE_PENDING_MAX, add, n, "pending text");
  if (pending_slot >= 0) pending_slots[pending_slot].in_use = 0;
  pending_slot = k;
}

// The pointer leads into the slot itself, and message_step shortens the text in place. It is stale
// after pending_append, which moves the text to another slot, and after pending_release.
char* pending() { return pending_slot >= 0 ? pending_slots[pending_slot].text : nullptr; }

// ---- records

// The value of the field at pos: its eight digit characters after "0x", each by its place in
// the digit table (either case; anything else is 0), nothing read past the record's end.
int32_t field(const char* rec, size_t len, size_t pos) {
  // Each digit value fills two places of the table, so the index halved is the value: 'a' at 20
  // and 'A' at 21 both give 10, 'F' at 31 gives 15. The field "0x0000001F" reads as 31.
  static const char kDigits[] = "00112233445566778899aAbBcCdDeEfF";
  uint32_t v = 0;
  for (size_t i = pos + 2; i < pos + 10; i++) {
    uint32_t d = 0;
    // strchr also finds the table's terminator when asked for NUL, which would give the value 16;
    // the test of rec[i] turns that byte into 0.
    if (i < len)
      if (const char* p = std::strchr(kDigits, rec[i]); p && rec[i]) d = uint32_t(p - kDigits) / 2;
    v = v * 16 + d;
  }
  return (int32_t)v;
}

// The record's string at pos ("" when the record is shorter).
const char* rec_string(const char* rec, size_t len, size_t pos) { return pos < len ? rec + pos : ""; }

// The origin ignores the indent, so both callers set the indent to 0 first. In vertical writing x
// is the right edge of a column, hence the first column starts at the right side of the area.
void cursor_origin() {
  state.x = vertical() ? i32_add(state.area_x, state.area_w) : state.area_x;
  state.y = state.area_y;
}

// The cursor to the start of the next line (indented).
void cursor_next_line() {
  // With pitch 25, a vertical cursor at x 600 goes to column 575 and back to the top plus indent.
  // A horizontal one at y 100 goes to 125, with x at area_x plus indent.
  if (vertical()) {
    state.x = i32_sub(state.x, state.pitch);
    state.y = i32_add(state.area_y, state.indent);
  } else {
    state.x = i32_add(state.area_x, state.indent);
    state.y = i32_add(state.y, state.pitch);
  }
}

void capture_append(const char* text) {
  if (dev.text_capture_append) dev.text_capture_append(text);
}
void title_position() {
  if (dev.title_show_position) dev.title_show_position();
}

// Takes the name as given: the "@" of vertical writing must already be in it, as the callers that
// build 'f' records see to.
void set_face(const char* face) {
  size_t n = cp932_cut(face, std::strlen(face), sizeof state.face - 1);
  std::memcpy(state.face, face, n);
  state.face[n] = 0;
  state.mincho = cp932_strstr(state.face, kMincho) != nullptr;
}

// The letter and four fields of ten bytes come first, which puts the face at byte 41. A field of
// -1 keeps the old value, except for the width, which becomes half the size.
void apply_font(const char* rec, size_t len) {
  const char* face = rec_string(rec, len, 41);
  if (*face) set_face(face);
  int32_t size = field(rec, len, 1), width = field(rec, len, 11);
  int32_t pitch = field(rec, len, 21), prop = field(rec, len, 31);
  if (size != -1) state.size = size;
  // Comes after the size because the default follows the new one: size 25 with width -1 gives 12.
  state.width = width == -1 ? state.size / 2 : width;
  if (pitch != -1) state.pitch = pitch;
  if (prop != -1) state.proportional = prop;
  // Last, since the answer depends on the face, size and width set above.
  font_state_match_cache(&state);
}

// Face, colour, area and output page survive a clear. An open ruby section simply ends, without
// its saved state being put back.
void apply_clear() {
  voiceline_clear();
  state.no_wait = 0;
  state.speed = -1;
  state.indent = 0;
  cursor_origin();
  message_event(kClearEvent, 0);
  ruby_active = 0;
  page_text[0] = 0;
  line_text[0] = 0;
  if (dev.text_capture_begin) dev.text_capture_begin();
}

// A record is a letter followed by ten-byte fields at 1, 11, 21 and so on, or by a string. Letters
// not listed change nothing.
void apply_record(const char* rec, size_t len, int script) {
  switch (rec[0]) {
    case 'c':
      state.colour = (uint32_t)field(rec, len, 1);
      state.effect = field(rec, len, 11);
      break;
    case 'f':
      apply_font(rec, len);
      break;
    case 'g': {
      int n = 0;
      // Read from last to first so that the first field ends on top of the stack. Fields of -99
      // are left out of the count too: 5, 7 and four times -99 push 7, then 5, with n = 2.
      for (int k = 5; k >= 0; k--) {
        int32_t v = field(rec, len, size_t(1 + 10 * k));
        if (v == -99) continue;
        stack_push_int(v);
        n++;
      }
      message_event(kGEvent, n);
      break;
    }
    case 'l':
      state.x = field(rec, len, 1);
      state.y = field(rec, len, 11);
      break;
    case 'n':
    case 'N':
      if (rec[0] == 'n') line_text[0] = 0;
      // Uses the indent in force, so a newline inside an indented quote starts under the quoted
      // text.
      cursor_next_line();
      message_event(kNewlineEvent, 0);
      capture_append("\r\n");
      break;
    case 'o':
      // The whole state is saved, cursor and waits included, because 'r' puts all of it back.
      // There is one place for it, so a second 'o' before the 'r' replaces the first. The two
      // fields are offsets, unlike those of 'l'.
      ruby_saved_state = state;
      ruby_active = 1;
      state.x = i32_add(state.x, field(rec, len, 1));
      state.y = i32_add(state.y, field(rec, len, 11));
      break;
    case 'r':
      state = ruby_saved_state;
      // The saved cache_match may be out of date, as another glyph cache can have been loaded
      // since the 'o' record.
      font_state_match_cache(&state);
      ruby_active = 0;
      break;
    case 'p':
      state.no_wait = 0;
      state.speed = -1;
      title_position();
      message_event(kPageWaitEvent, 0);
      break;
    case 'P':
      state.no_wait = 0;
      state.speed = -1;
      message_event(kReplayWaitEvent, 0);
      break;
    case 's':
      state.speed = field(rec, len, 1);
      break;
    case 't':
      // With no_wait set the record has no effect; otherwise the frame's wake time is worked out
      // from the present vm_time plus the field.
      if (!state.no_wait && current_frame)
        current_frame->wake_time = vm_wake_time(vm_time + (uint32_t)field(rec, len, 1));
      break;
    case 'v': {
      // One digit follows the letter and the name starts at byte 2: "v1abc" gives loop 1 and the
      // name "abc". A bare "v" gives loop 0 and an empty name.
      int loop = len > 1 ? rec[1] - '0' : 0;
      sound_hooks().voice_start(rec_string(rec, len, 2), loop, script, voice_male_once, voice_skip);
      // Both flags hold for one voice: the first drops to 0, the second returns to its configured
      // default.
      voice_male_once = 0;
      voice_skip = cfg_voice_skip_default();
      break;
    }
    case 'w':
      apply_clear();
      break;
    case 'x':
      stack_push_string(rec_string(rec, len, 1));
      message_event(kXEvent, 1);
      break;
    case 'z':
      state.no_wait = 1;
      break;
    default:
      break;
  }
}

// Formats a record into rec (MESSAGE_RECORD_MAX bytes and the NUL): the fixed part, then the
// string tail cut at a character boundary with a log line when it does not fit.
void record_format(char* rec, const char* fixed, const char* tail) {
  std::snprintf(rec, MESSAGE_RECORD_MAX + 1, "%s", fixed);
  append_cut(rec, MESSAGE_RECORD_MAX, tail, std::strlen(tail), "record");
}

// Each value takes exactly ten characters, which the fixed positions in apply_record rely on.
// Negative numbers pass as their 32-bit pattern: -1 is written 0xffffffff and read back as -1.
std::string fields(std::initializer_list<int32_t> values) {
  std::string s;
  char b[16];
  for (int32_t v : values) {
    std::snprintf(b, sizeof b, "0x%08x", (uint32_t)v);
    s += b;
  }
  return s;
}

// Runs the record as a script record, so during a replay it is dropped and the state stays as it
// was.
void run_built(char letter, std::initializer_list<int32_t> values, const char* tail = "") {
  char rec[MESSAGE_RECORD_MAX + 1];
  record_format(rec, (std::string(1, letter) + fields(values)).c_str(), tail);
  message_run_record(rec, 1);
}

// ---- stack values of instruction 0x842

int32_t value_int(const TValue& v) {
  if (v.type == VT_INT) return v.v.i;
  if (v.type == VT_FLOAT) return f2i(v.v.f);
  return 0;
}
const char* value_text(const TValue& v) {
  return v.type == VT_STRING && v.v.s ? v.v.s->text() : "";
}

// ---- layout

const char* kinsoku_list(const char* key, const char* def_utf8, std::string& cache, bool& read) {
  // The setting is read on first use and kept in the caller's statics, one pair for each list; a
  // change made later is not seen.
  if (!read) {
    char buf[256];
    cache = env_get_string(key, buf, sizeof buf, cp932_text(def_utf8));
    read = true;
  }
  return cache.c_str();
}
// Characters that should not begin a line, such as closing brackets and small kana.
const char* head_list() {
  static std::string s;
  static bool read = false;
  return kinsoku_list("GYOUTOUKINSOKU",
                      "ー、。，．」』）？！ぁぃぅぇぉっゃゅょゎァィゥェォャュョヮヵヶ゛゜ゝゞヽヾ〟・…：；‐】〕］｝〉》",
                      s, read);
}
// Characters that should not end a line, mostly opening brackets.
const char* tail_list() {
  static std::string s;
  static bool read = false;
  return kinsoku_list("GYOUMATUKINSOKU", "「『（【‘“〔［｛〈《", s, read);
}

// Whether the first character of text (of at most n bytes) is in the list.
bool in_list(const char* text, size_t n, const char* list) {
  if (n == 0 || !*text) return false;
  char c[3] = {text[0], 0, 0};
  if (cp932_is_lead((unsigned char)text[0]) && n >= 2 && text[1]) c[1] = text[1];
  return cp932_strstr(list, c) != nullptr;
}

bool starts_with(const char* s, const char* p) { return std::strncmp(s, p, std::strlen(p)) == 0; }

// Removes the first occurrence of marker from text: its first `cut` bytes (all when cut is
// 0), found at a character boundary. Whether it was there.
bool marker_remove(char* text, const char* marker, size_t cut) {
  // With cut 2 a four-byte marker loses just its first character: "「（" becomes "（". The move
  // includes the terminator.
  char* at = const_cast<char*>(cp932_strstr(text, marker));
  if (!at) return false;
  size_t n = cut ? cut : std::strlen(marker);
  std::memmove(at, at + n, std::strlen(at + n) + 1);
  return true;
}

// n must not exceed the length of text. Also used in the middle of a string, to take characters
// out right after a given place.
void drop_front(char* text, size_t n) { std::memmove(text, text + n, std::strlen(text + n) + 1); }

// Puts n bytes back at the front of text (the pending text, which has room: they came off it).
void put_front(char* text, const char* bytes, size_t n) {
  size_t len = std::strlen(text);
  if (len + n > MESSAGE_PENDING_MAX) return;
  std::memmove(text + n, text, len + 1);
  std::memcpy(text, bytes, n);
}

// Advance of one character in the font selected at the scale: the cached one when the cache
// serves the state and holds the character, else its extent (at scale 4 a quarter, rounded up).
int32_t char_advance(const char* c, int len, int scale, int match) {
  // The cache code has the lead byte low and the trail byte high: "「", bytes 81 75, is 0x7581.
  if (match == 1) {
    uint32_t code = (unsigned char)c[0];
    if (len == 2) code |= uint32_t((unsigned char)c[1]) << 8;
    if (fontcache_offset(code) != 0)
      if (int a = fontcache_advance(code)) return a;
  }
  // Measures in whatever font is selected, so font_select must have run with this same scale. At
  // scale 4 an extent of 41 gives (41 + 3) / 4 = 11.
  int e = font_char_extent(c, len);
  return scale == 4 ? (e + 3) / 4 : e;
}

// "|" becomes " " and the per-mille sign "　", at character boundaries.
void line_finish(char* line) {
  // Replaces bytes in place without changing the length, so the caller's byte count for the line
  // stays right.
  for (char* p = line; *p;) {
    int n = char_len(p);
    if (n == 1 && *p == '|') {
      *p = ' ';
    } else if (n == 2 && (unsigned char)p[0] == 0x81 && (unsigned char)p[1] == 0xF1) {
      p[1] = 0x40;
    }
    p += n;
  }
}

// Pushed in reverse, which leaves the page handle on top and no_wait deepest.
void raise_drawn(const TRect& r) {
  stack_push_int(state.no_wait);
  stack_push_int(r.h);
  stack_push_int(r.w);
  stack_push_int(r.y);
  stack_push_int(r.x);
  stack_push_int(state.page);
  message_event(kDrawnEvent, 6);
}

// The whole message step; f is the frame the instruction runs in.
int message_step(TCallFrame* f, int a) {
  // One run deals with at most one line or one event. Each path that returns 1 has first moved ip
  // back by a, so the instruction runs again for what remains; 0 means nothing is pending and the
  // script goes on.
  char* text = pending();
  if (!text) return 0;
  if (!*text) {
    pending_release();
    return 0;
  }
  if (f->ip != last_logged_ip) {
    if (!replaying && backlog_suppress_get() <= 0) backlog_append_text(text);
    last_logged_ip = f->ip;
  }
  if (!window_open && !replaying) {
    f->ip -= a;
    stack_push_int(0);
    stack_push_int(0);
    message_event(kOpenEvent, 2);
    window_open = 1;
    return 1;
  }
  // Must come before the markers are cut below, since cutting can take the quote characters out of
  // the text. A text holding both marks leaves the flag at 0.
  if (cp932_strstr(text, kOpenQuote)) in_quote = 1;
  if (cp932_strstr(text, kCloseQuote)) in_quote = 0;

  if (cfg_name_popup()) {
    const char* q = cp932_strstr(text, kOpenQuote);
    // What stands before the first "「" is the speaker's name: "太郎「..." raises the event with "太郎"
    // and leaves "「...". On the next run the quote is at the front, so the text goes on to the
    // layout.
    if (q && q != text) {
      f->ip -= a;
      // Copied before the cut, because q points into the text that drop_front shifts.
      std::string name(text, size_t(q - text));
      drop_front(text, name.size());
      stack_push_string(name.c_str());
      message_event(kNameEvent, 1);
      return 1;
    }
    // The "「" goes and the bracket stays visible. marker_open then stands in for the missing quote
    // when the voice line is opened, and marker_bracket lets the bracket set the indent.
    bool paren = marker_remove(text, "\x81\x75\x81\x69", 2);
    bool dbl = marker_remove(text, "\x81\x75\x81\x77", 2);
    if (paren || dbl) marker_open = marker_bracket = true;
    // The closing markers lose their second character, the "」".
    for (const char* m : {"\x81\x6a\x81\x76", "\x81\x78\x81\x76"}) {
      char* at = const_cast<char*>(cp932_strstr(text, m));
      if (!at) continue;
      drop_front(at + 2, 2);
      marker_close = marker_bracket = true;
    }
    // A doubled quote disappears entirely: the text shows no quote and gets no indent from it, yet
    // still opens or closes a voice line.
    if (marker_remove(text, "\x81\x75\x81\x75", 0)) marker_open = true;
    if (marker_remove(text, "\x81\x76\x81\x76", 0)) marker_close = true;
  }

  bool vert = vertical();
  int32_t size = state.size;
  // A line at the top of the area is never an overflow, so that an area lower than one line
  // still shows its text instead of starting again for ever.
  bool overflow = vert ? state.x < i32_add(state.area_x, size) && state.x != i32_add(state.area_x, state.area_w)
                       : state.y > i32_sub(i32_add(state.area_y, state.area_h), size) && state.y != state.area_y;
  bool to_choice = skip_to_choice_active();
  // The text stays pending and is laid out by the next run from the origin, where the overflow
  // test cannot hold. Unlike a 'w' record, this leaves line_text and page_text alone. For example,
  // with area_y 400, area_h 100 and size 20, a line at y 480 fits and one at 481 does not.
  if (overflow) {
    if (!to_choice) {
      const char* fmt = cp932_text("message : ページからはみ出しました\n%s");
      if (cfg_hamideout()) vm_error(fmt, text);
      else vm_warning(fmt, text);
    }
    state.indent = 0;
    cursor_origin();
    f->ip -= a;
    if (!to_choice) title_position();
    message_event(kClearEvent, 0);
    return 1;
  }

  // As large as a pending slot, so even a whole text put on one line fits.
  char line[MESSAGE_PENDING_MAX + 1];
  size_t n = 0;
  bool hidden = false;
  int32_t start = vert ? i32_add(state.area_y, state.indent) : i32_add(state.area_x, state.indent);
  bool at_start = (vert ? state.y : state.x) <= start;
  if (to_choice) {
    // Skipping to a choice throws the text away. The line stays empty, so this run moves the
    // cursor down and the next one finds an empty text and releases the slot.
    text[0] = 0;
    hidden = !readmark_is_read();
  } else {
    // On an indented continuation line, leading spaces would add to the indent and break the
    // alignment. Wide, narrow and again wide spaces are dropped, in that order.
    if (cfg_space_indent() && state.indent && (vert ? state.y : state.x) == start) {
      while (starts_with(text, kWideSpace)) drop_front(text, 2);
      while (text[0] == ' ') drop_front(text, 1);
      while (starts_with(text, kWideSpace)) drop_front(text, 2);
    }
    // Taken once, so that the font selected and the advances measured below belong to the same
    // scale.
    int scale = font_scale();
    int match = font_select(&state, scale);
    int32_t room = vert ? i32_sub(i32_add(state.area_y, state.area_h), state.y)
                        : i32_sub(i32_add(state.area_x, state.area_w), state.x);
    int64_t w = 0;
    int kt = cfg_kinsoku_type();
    std::vector<int32_t>& adv = text_advance_list();
    // Holds one entry for each character in the line: whatever is taken back from the line must
    // leave this list too.
    adv.clear();
    const char* head = head_list();
    const char* tail = tail_list();
    // P is the last character placed and Q the one before it; a length of 0 means there is none
    // yet.
    size_t p_at = 0, q_at = 0;  // offsets of P and Q in the line
    int p_len = 0, q_len = 0;
    while (int cl = char_len(text)) {
      int32_t ca = char_advance(text, cl, scale, match);
      adv.push_back(ca);
      w += ca;
      // Without this guard a character wider than the area would be refused on every new line and
      // the text would never end.
      bool first = n == 0 && at_start;  // the guard: the first character at a line start stays
      // Types from 2 up stop early by kt wide cells, and go on into that reserve while P may not
      // end a line or the next character may not start one. With kt 2, width 10 and room 400 the
      // limit is 360: of 20-pixel characters 18 fit, and a 19th is taken if it is "。".
      if (kt >= 2 && !first && w > int64_t(room) - int64_t(kt) * 2 * state.width &&
          !(p_len && in_list(line + p_at, size_t(p_len), tail)) && !in_list(text, size_t(cl), head)) {
        adv.pop_back();
        break;
      }
      if (w > room && !first) {
        // The refused character must not count, because the carry test below looks at the width of
        // the placed characters alone.
        w -= ca;
        adv.pop_back();
        if (p_len) {
          bool carry;
          // Type 0 carries when the break would leave a forbidden character at either side of it.
          // Other types carry when less than one wide cell is left and P may start a line: with
          // room 400 and width 10, a line of 390 carries and one of 380 does not.
          if (kt == 0) carry = in_list(line + p_at, size_t(p_len), tail) || in_list(text, size_t(cl), head);
          else carry = w + 2 * int64_t(state.width) > room && !in_list(line + p_at, size_t(p_len), head);
          if (carry && q_len) {
            // back is where the line will end. Normally P alone moves down. If Q may not end a
            // line, type 0 carries nothing, while the others take Q along with P.
            size_t back = in_list(line + q_at, size_t(q_len), tail) ? (kt == 0 ? n : q_at) : p_at;
            // A carry that would leave the line empty at its start keeps it.
            if (back < n && !(back == 0 && at_start)) {
              put_front(text, line + back, n - back);
              n = back;
              // Two advances go when Q and P were both carried, one when it was P alone.
              adv.resize(adv.size() - (q_at == back && back != p_at ? 2 : 1));
            }
          }
        }
        break;
      }
      std::memcpy(line + n, text, size_t(cl));
      // Q takes over the old P before P is set to the new character.
      q_at = p_at, q_len = p_len;
      p_at = n, p_len = cl;
      n += size_t(cl);
      drop_front(text, size_t(cl));
      // The plain brackets count as quotes here when a marker was cut from this text, as the real
      // quote in front of or behind them is gone.
      bool opens = starts_with(line + p_at, kOpenQuote) ||
                   (marker_bracket && (starts_with(line + p_at, kOpenParen) || starts_with(line + p_at, kOpenDouble)));
      bool closes = starts_with(line + p_at, kCloseQuote) ||
                    (marker_bracket && (starts_with(line + p_at, kCloseParen) || starts_with(line + p_at, kCloseDouble)));
      // w already includes the quote, so later lines align with the character after it: a 20-pixel
      // "「" at the start of the area with offset 0 gives indent 20. The closing quote sends later
      // lines back to the edge.
      if (p_len == 2 && opens) state.indent = cfg_space_indent() ? i32_add(cfg_indent_offset(), (int32_t)w) : 0;
      else if (p_len == 2 && closes) state.indent = 0;
    }
  }
  line[n] = 0;
  line_finish(line);

  // Reached when skipping, when only dropped spaces were left, or when the cursor stood mid-line
  // and the next character did not fit. The last case is then laid out at the start of the next
  // line.
  if (n == 0) {
    f->ip -= a;
    cursor_next_line();
    if (hidden) message_event(kHiddenEvent, 0);
    return 1;
  }
  if (backlog_suppress_get() <= 0 && !ruby_active) {
    append_cut(line_text, MESSAGE_TEXT_MAX, line, n, "line text");
    append_cut(page_text, MESSAGE_TEXT_MAX, line, n, "page text");
  }
  if (cp932_strstr(line, kOpenQuote) || marker_open) voiceline_quote_open(state.y);
  marker_open = false;
  TRect r{state.x, state.y, 0, 0};
  int32_t advance;
  if (TPage* page = page_from_handle(state.page)) {
    advance = text_draw(&state, page, line, &r, true);
  } else {
    // Without a page nothing is drawn, but the line is still measured so that the cursor and the
    // drawn event come out. In vertical writing x is the right edge, so x 600 with size 20 gives a
    // rectangle starting at 580.
    int32_t sz = 0;
    text_measure(&state, line, true, &advance, &sz);
    r = vert ? TRect{i32_sub(state.x, state.size), state.y, state.size, advance}
             : TRect{state.x, state.y, advance, state.size};
  }
  // Read before pending_release, after which the slot no longer belongs to this text.
  bool rest = text[0] != 0;
  if (cp932_strstr(line, kCloseQuote) || (marker_close && !rest)) voiceline_quote_close(state.y, state.pitch);
  if (rest) {
    cursor_next_line();
  } else {
    pending_release();
    // Forgotten with the text, so that a script loop coming back to this same instruction logs it
    // again.
    last_logged_ip = nullptr;
    // The cursor stays behind the last character, so that a following text continues on the same
    // line.
    if (vert) state.y = i32_add(state.y, advance);
    else state.x = i32_add(state.x, advance);
  }
  // Rewound even after the last line: the next run finds nothing pending and returns 0.
  f->ip -= a;
  raise_drawn(r);
  return 1;
}

// ---- built-ins

int push0() {
  stack_push_int(0);
  return 0;
}

// A stack-managing built-in's arguments go and its result 0 stays, before anything is raised.
void stack_result0(int argc, bool discard) {
  // Callers must read their arguments first, since this removes them. The result then lies below
  // any event arguments pushed afterwards.
  TCallFrame* f = current_frame;
  vm_unwind(f->top - argc, f->top, 1);
  if (!discard) stack_push_int(0);
}

int bi_console_set(int argc) {
  int32_t page = arg_int(argc, 1);
  if (page_check(page)) {
    // The area and the cursor stay; text goes to the screen page.
    vm_builtin_error("console_set", "ページが存在しません");
    TPage* screen = view_get_screen_page();
    state.page = screen ? screen->handle : 0;
    return push0();
  }
  // A new area does not apply the indent: the cursor goes to the given corner as it stands.
  state.page = page;
  state.area_x = state.x = arg_int(argc, 2);
  state.area_y = state.y = arg_int(argc, 3);
  state.area_w = arg_int(argc, 4);
  state.area_h = arg_int(argc, 5);
  return push0();
}

int bi_message_color(int argc) {
  int32_t colour = arg_int(argc, 1);
  int32_t effect = argc >= 2 ? arg_int(argc, 2) : -1;
  run_built('c', {colour, effect});
  // run_built changes nothing during a replay, so setting the colour here makes the call effective
  // then as well.
  state.colour = (uint32_t)colour;
  state.effect = effect;
  return push0();
}

int bi_message_font(int argc) {
  std::string face = vertical() ? std::string("@") + arg_str(argc, 1) : std::string(arg_str(argc, 1));
  int32_t size = argc >= 2 ? arg_int(argc, 2) : -1;
  int32_t width = argc >= 3 ? arg_int(argc, 3) : -1;
  int32_t pitch = argc >= 4 ? arg_int(argc, 4) : -1;
  // Left out, this is 0 and not -1, so the call turns proportional off instead of keeping it; size
  // and pitch keep their values when left out.
  int32_t prop = argc >= 5 ? arg_int(argc, 5) : 0;
  run_built('f', {size, width, pitch, prop}, face.c_str());
  return push0();
}

int bi_message_locate(int argc) {
  run_built('l', {arg_int(argc, 1), arg_int(argc, 2)});
  return push0();
}

// Moves the cursor directly, whereas message_locate goes through a record, which can enter the
// backlog and is ignored during a replay.
int bi_message_cursor_set(int argc) {
  state.x = arg_int(argc, 1);
  state.y = arg_int(argc, 2);
  return push0();
}

int bi_message_clear(int argc, bool discard) {
  stack_result0(argc, discard);
  message_run_record("w", 1);
  return 0;
}

int bi_message_window_open(int argc, bool discard) {
  int32_t a = arg_int(argc, 1), b = arg_int(argc, 2);
  stack_result0(argc, discard);
  // The event is raised on the change from closed to open, with the first argument on top of the
  // stack. During a replay the window is marked open without it.
  if (!window_open && !replaying) {
    stack_push_int(b);
    stack_push_int(a);
    message_event(kOpenEvent, 2);
  }
  window_open = 1;
  return 0;
}

int bi_message_window_close(int argc, bool discard) {
  int32_t a = arg_int(argc, 1), b = arg_int(argc, 2);
  stack_result0(argc, discard);
  if (window_open && !replaying) {
    stack_push_int(b);
    stack_push_int(a);
    message_event(kCloseEvent, 2);
  }
  window_open = 0;
  return 0;
}

int bi_message_nowait_on(int) {
  state.no_wait = 1;
  return push0();
}
int bi_message_nowait_off(int) {
  state.no_wait = 0;
  return push0();
}
int push_int(int32_t v) {
  stack_push_int(v);
  return 0;
}
// Relative to the area, where message_cursor_x gives page coordinates. In vertical writing the
// origin therefore reads as area_w.
int bi_message_pos_x(int) { return push_int(i32_sub(state.x, state.area_x)); }
int bi_message_pos_y(int) { return push_int(i32_sub(state.y, state.area_y)); }
int bi_message_cursor_x(int) { return push_int(state.x); }
int bi_message_cursor_y(int) { return push_int(state.y); }
int bi_message_window_state(int) { return push_int(window_open); }
int bi_message_voice_male(int) {
  voice_male_once = 1;
  return push0();
}
int bi_message_voice_skip(int) {
  voice_skip = 1;
  return push0();
}
int bi_message_page_text(int) {
  stack_push_string(page_text);
  return 0;
}
int bi_message_line_text(int) {
  stack_push_string(line_text);
  return 0;
}
int bi_message_font_size(int) { return push_int(state.size); }
int bi_message_skip_top_newline(int) {
  skip_top_newline = 1;
  return push0();
}

}  // namespace

// The live state, not a copy: changes count from the next line on. cache_match does not follow a
// changed face or size until font_state_match_cache is called.
TFontState* message_state() { return &state; }

// The n arguments must already be on the current frame's stack. The observer sees them first,
// deepest one first, and is passed over when there is no frame or it holds fewer than n.
void message_event(uint32_t key, int n) {
  if (observer && current_thread && current_frame && current_frame->top >= n)
    observer(key, &current_thread->stack[current_frame->top - n], n);
  hook_fire(key, n, 0);
}

void message_run_record(const char* record, int script) {
  // Taken before the tests below, so even a record that is ignored or empty uses up the request.
  int32_t skip_nl = skip_top_newline;
  skip_top_newline = 0;
  if (replaying && script == 1) return;
  size_t len = strnlen(record, MESSAGE_RECORD_MAX);
  if (len == 0) return;
  // Dropped while the cursor is still at the area's top-left corner, and before the backlog is
  // written, so a replay will not contain the newline either.
  if (record[0] == 'n' && len == 1 && skip_nl && state.x == state.area_x && state.y == state.area_y)
    return;
  if (!replaying && backlog_suppress_get() <= 0) backlog_append_record(record);
  apply_record(record, len, script);
}

int message(int rewind) {
  if (!current_frame) return 0;
  return message_step(current_frame, rewind);
}

void message_text_instr() {
  TCallFrame* f = current_frame;
  // A 16-bit length comes before the bytes. The text ends at a NUL inside them, but ip moves over
  // all n bytes so that it lands on the next instruction.
  uint16_t n = vm_read_u16();
  const char* text = reinterpret_cast<const char*>(f->ip);
  size_t len = strnlen(text, n);
  std::string copy(text, len);
  f->ip += n;
  capture_append(copy.c_str());
  // Texts add up: several such instructions in a row form one pending text until message_step
  // shows it.
  pending_append(copy.data(), copy.size());
}

void message_record_instr() {
  TCallFrame* f = current_frame;
  uint16_t n = vm_read_u16();
  const char* tpl = reinterpret_cast<const char*>(f->ip);
  std::string templ(tpl, strnlen(tpl, n));
  f->ip += n;
  char letter = templ.empty() ? 0 : templ[0];
  // How many stack values the letter takes. 'f' takes five although its record has four fields,
  // since the fourth value is the face and becomes the string tail.
  int count = 0;
  switch (letter) {
    case 'c': case 'l': case 'o': count = 2; break;
    case 'd': case 's': case 't': case 'x': count = 1; break;
    case 'f': count = 5; break;
    case 'g': count = 6; break;
    default: break;
  }
  // The values, deepest first; a frame without enough of them reads the missing ones as 0.
  TValue vals[6]{};
  int32_t avail = f->top - f->base;
  int have = count < avail ? count : (avail > 0 ? avail : 0);
  // Set against the end of the array, so the values missing are the deepest ones: with count 5 and
  // 3 at hand, vals[2] to vals[4] are filled and the first two read as 0.
  for (int i = 0; i < have; i++) vals[count - have + i] = current_thread->stack[f->top - have + i];
  auto iv = [&](int i) { return value_int(vals[i]); };

  char rec[MESSAGE_RECORD_MAX + 1];
  bool run = true;
  switch (letter) {
    case 'c': case 'l': case 'o':
      record_format(rec, (std::string(1, letter) + fields({iv(0), iv(1)})).c_str(), "");
      break;
    case 's': case 't':
      record_format(rec, (std::string(1, letter) + fields({iv(0)})).c_str(), "");
      break;
    case 'g':
      record_format(rec, ("g" + fields({iv(0), iv(1), iv(2), iv(3), iv(4), iv(5)})).c_str(), "");
      break;
    case 'f': {
      std::string face = (vertical() ? "@" : "") + std::string(value_text(vals[3]));
      record_format(rec, ("f" + fields({iv(0), iv(1), iv(2), iv(4)})).c_str(), face.c_str());
      break;
    }
    case 'x':
      record_format(rec, "x", value_text(vals[0]));
      break;
    case 'n':
      // Inside a quote the newline keeps line_text, so that a quote broken over several lines
      // stays together there.
      record_format(rec, in_quote == 1 ? "N" : "n", "");
      break;
    // Adds the value to the pending text instead of running a record. A float is written with six
    // decimals, so 1.5 appears as "1.500000".
    case 'd': {
      run = false;
      const TValue& v = vals[0];
      char b[64];
      std::string add;
      if (v.type == VT_INT) std::snprintf(b, sizeof b, "%d", v.v.i), add = b;
      else if (v.type == VT_FLOAT) std::snprintf(b, sizeof b, "%f", double(v.v.f)), add = b;
      else if (v.type == VT_STRING) add = value_text(v);
      pending_append(add.data(), add.size());
      break;
    }
    default:
      // The template is the record itself, which serves letters that take nothing from the stack,
      // such as 'w', 'p' and 'v'.
      record_format(rec, "", templ.c_str());
      break;
  }
  // Popped once their text is in rec, and before the record runs, so that event arguments are not
  // pushed on top of used values.
  for (int i = 0; i < have; i++) stack_pop();
  if (run) message_run_record(rec, 1);
}

void message_pending_set(const char* text) {
  // Drops the old text and its markers. The argument must not point into the pending text itself,
  // as the released slot may be taken again and emptied.
  pending_release();
  pending_append(text, std::strlen(text));
}
bool message_pending_active() { return pending_slot >= 0; }
const char* message_pending_text() { return pending_slot >= 0 ? pending_slots[pending_slot].text : ""; }

int message_replaying() { return replaying; }
void message_replaying_set(int on) { replaying = on; }

// The font state, the area and the line and page texts remain; what goes is the pending text, the
// window flag and the one-shot newline request.
void message_reset() {
  pending_release();
  text_coverage_free();
  window_open = 0;
  skip_top_newline = 0;
  backlog_suppress_reset();
  voice_skip = cfg_voice_skip_default();
  last_logged_ip = nullptr;
  // A replay whose thread the reset ended would otherwise ignore every later script record.
  if (replaying) {
    replaying = 0;
    state.no_wait = 0;
  }
}

int message_window_is_open() { return window_open; }
int message_speed_get() { return state.speed; }

void message_set_dev_hooks(const MessageDevHooks& hooks) { dev = hooks; }
void message_set_event_observer(MessageEventObserver fn) { observer = fn; }

std::span<const BuiltinBinding> message_builtins() {
  static const BuiltinBinding table[] = {
      {"console_set", bi_console_set},
      {"message_color", bi_message_color},
      {"message_font", bi_message_font},
      {"message_locate", bi_message_locate},
      {"message_cursor_set", bi_message_cursor_set},
      {"message_nowait_on", bi_message_nowait_on},
      {"message_nowait_off", bi_message_nowait_off},
      {"message_pos_x", bi_message_pos_x},
      {"message_pos_y", bi_message_pos_y},
      {"message_cursor_x", bi_message_cursor_x},
      {"message_cursor_y", bi_message_cursor_y},
      {"message_window_state", bi_message_window_state},
      {"message_voice_male", bi_message_voice_male},
      {"message_voice_skip", bi_message_voice_skip},
      {"message_page_text", bi_message_page_text},
      {"message_line_text", bi_message_line_text},
      {"message_font_size", bi_message_font_size},
      {"message_skip_top_newline", bi_message_skip_top_newline},
  };
  return table;
}

// These three take the discard flag and clear their own arguments through stack_result0 before
// they raise events, so they are bound in a table of their own.
std::span<const BuiltinStackBinding> message_stack_builtins() {
  static const BuiltinStackBinding table[] = {
      {"message_clear", bi_message_clear},
      {"message_window_open", bi_message_window_open},
      {"message_window_close", bi_message_window_close},
  };
  return table;
}
