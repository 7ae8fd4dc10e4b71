// The line-marker update. The bits per line are kept by the read-mark file's module when it
// lands; the always-read list applies on every thread already.
#include <cstring>
#include <string>

#include "host/cp932.h"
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

void readmark_line(int) {
  if (always_read.empty() || !current_frame) return;
  const TScriptObject* o = object_by_address(current_frame->ip);
  if (o && cp932_strstr(always_read.c_str(), o->name)) readmark_line_read_set(true);
}
