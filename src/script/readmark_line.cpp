// The line-marker update: on the main thread the line's read mark gives the line-read flag and
// is then set; on every thread the always-read list can make the line count as read; then the
// debugger's line check.
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "script/debuglink.h"
#include "script/interp.h"
#include "script/object.h"
#include "script/readmark.h"
#include "script/skip.h"
#include "script/thread.h"

static std::string always_read;

void readmark_always_set(const char* text) {
  std::string t = text ? text : "";
  t.resize(cp932_cut(t.c_str(), t.size(), 2047));
  cp932_upper(t);
  always_read = t;
}

const char* readmark_always_text() { return always_read.c_str(); }
void readmark_always_clear() { always_read.clear(); }

// The main thread's part: the frame caches the record of the object it runs in.
static void mark_line(TCallFrame* f, int line) {
  TReadMark* r = f->readmark;
  if (!r) {
    const TScriptObject* o = object_by_address(f->ip);
    r = o && o->readmark ? o->readmark : readmark_none();
    f->readmark = r;
  }
  if (r == readmark_none()) {
    // Code of an object without lines: inside a call the flag of the calling line stands.
    if (current_thread->depth == 0) readmark_line_read_set(false);
    return;
  }
  // A line outside the bitmap has no mark: it never counts as read, so read-skip stops there
  // rather than skip text never seen.
  if (line < 0 || uint64_t(line) >= uint64_t(r->bitmap_bytes) * 8) {
    readmark_line_read_set(false);
    return;
  }
  uint8_t& byte = r->bitmap[line / 8];
  uint8_t bit = uint8_t(1u << (line % 8));
  readmark_line_read_set((byte & bit) != 0);
  byte |= bit;
}

void readmark_line(int line) {
  if (!current_frame) return;
  if (current_thread->id == 0) mark_line(current_frame, line);
  if (!always_read.empty()) {
    const TScriptObject* o = object_by_address(current_frame->ip);
    if (o && cp932_strstr(always_read.c_str(), o->name)) readmark_line_read_set(true);
  }
  if (debug_window()) debug_line(line);
}
