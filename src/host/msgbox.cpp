// Message boxes while no window layer is present: the text goes to stderr and the default or
// preset answer is taken, so nothing ever blocks.
#include "host/msgbox.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "host/cp932.h"

static std::mutex box_mutex;
static std::deque<int> box_presets;
static int box_count = 0;
static std::string box_last_text, box_last_caption;

static int default_answer(unsigned flags) {
  switch (flags & 0xF) {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDNO;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int host_message_box(const char* text, const char* caption, unsigned flags) {
  std::lock_guard<std::mutex> lock(box_mutex);
  box_count++;
  box_last_text = text ? text : "";
  box_last_caption = caption ? caption : "";
  std::fprintf(stderr, "[%s] %s\n", cp932_to_utf8(box_last_caption).c_str(),
               cp932_to_utf8(box_last_text).c_str());
  if (!box_presets.empty()) {
    int a = box_presets.front();
    box_presets.pop_front();
    return a;
  }
  return default_answer(flags);
}

void host_message_box_preset(int answer) {
  std::lock_guard<std::mutex> lock(box_mutex);
  box_presets.push_back(answer);
}

void host_message_box_clear_presets() {
  std::lock_guard<std::mutex> lock(box_mutex);
  box_presets.clear();
}

int host_message_box_count() { return box_count; }
const char* host_message_box_last_text() { return box_last_text.c_str(); }
const char* host_message_box_last_caption() { return box_last_caption.c_str(); }
