// Message boxes: inside the main window when there is one, SDL's own box before it exists, and
// stderr with the default or preset answer when nobody can see a box, so nothing ever blocks
// a headless run.
#include "host/msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/ui.h"
#include "host/window.h"

static std::mutex box_mutex;
static std::deque<int> box_presets;
static int box_count = 0;
static std::string box_last_text, box_last_caption;
static bool force_interactive = false;
static unsigned box_last_flags = 0;

// VELMAR_BOX_ANSWERS: answers for the first boxes of a run, by number or name, separated by
// commas ("retry,cancel,6").
static void load_env_presets() {
  // Runs with box_mutex held by host_message_box, so a plain flag is enough. The variable is read
  // once, at the first box, and its answers queue behind any preset earlier.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const char* env = std::getenv("VELMAR_BOX_ANSWERS");
  if (!env) return;
  static const struct { const char* name; int id; } names[] = {
      {"ok", IDOK}, {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES}, {"no", IDNO}};
  std::string s = env;
  size_t pos = 0;
  // The <= admits the empty word after a trailing comma, which yields no answer. "retry,cancel,6"
  // queues 4, 2, 6.
  while (pos <= s.size()) {
    size_t end = s.find(',', pos);
    if (end == std::string::npos) end = s.size();
    std::string w = s.substr(pos, end - pos);
    int id = -1;
    for (auto& n : names)
      if (strcasecmp(w.c_str(), n.name) == 0) id = n.id;
    // At most three digits, so atoi cannot overflow; a number such as 12 passes here but fails the
    // range test below.
    if (id < 0 && !w.empty() && w.find_first_not_of("0123456789") == std::string::npos && w.size() < 4)
      id = std::atoi(w.c_str());
    // An unknown word takes no box's place: "maybe,yes" gives the first box Yes.
    if (id >= IDOK && id <= IDNO) box_presets.push_back(id);
    pos = end + 1;
  }
}

static int default_answer(unsigned flags) {
  // The low four bits hold the button set, so icon bits do not matter: MB_YESNO | MB_ICONWARNING
  // is 0x34, masked to 4, and answers No.
  switch (flags & 0xF) {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDNO;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

std::span<const HostBoxButton> host_box_buttons(unsigned flags) {
  // Static arrays, since the returned span only points at them and is used after the call.
  static const HostBoxButton ok[] = {{"OK", IDOK}};
  static const HostBoxButton ok_cancel[] = {{"OK", IDOK}, {"キャンセル", IDCANCEL}};
  static const HostBoxButton abort_retry_ignore[] = {{"中止", IDABORT}, {"再試行", IDRETRY}, {"無視", IDIGNORE}};
  static const HostBoxButton yes_no_cancel[] = {{"はい", IDYES}, {"いいえ", IDNO}, {"キャンセル", IDCANCEL}};
  static const HostBoxButton yes_no[] = {{"はい", IDYES}, {"いいえ", IDNO}};
  static const HostBoxButton retry_cancel[] = {{"再試行", IDRETRY}, {"キャンセル", IDCANCEL}};
  switch (flags & 0xF) {
    case MB_OKCANCEL: return ok_cancel;
    case MB_ABORTRETRYIGNORE: return abort_retry_ignore;
    case MB_YESNOCANCEL: return yes_no_cancel;
    case MB_YESNO: return yes_no;
    case MB_RETRYCANCEL: return retry_cancel;
    default: return ok;
  }
}

static void print_box(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "[%s] %s\n", cp932_to_utf8(caption).c_str(), cp932_to_utf8(text).c_str());
}

// SDL's message box (no owner window): -1 when it cannot be shown.
static int sdl_box(const std::string& text, const std::string& caption, unsigned flags) {
  std::span<const HostBoxButton> bs = host_box_buttons(flags);
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < bs.size(); i++) {
    Uint32 f = 0;
    if (i == 0) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // Escape picks Cancel, or the only button of an OK box; Yes/No and Abort/Retry/Ignore boxes
    // get no Escape button.
    if (bs[i].answer == IDCANCEL || (bs.size() == 1)) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back(SDL_MessageBoxButtonData{f, bs[i].answer, bs[i].label});
  }
  // Compared as a whole field, not bit by bit: MB_ICONWARNING (0x30) contains the bit of
  // MB_ICONERROR (0x10).
  unsigned icon = flags & 0xF0;
  SDL_MessageBoxData box{};
  box.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
              : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = (int)data.size();
  box.buttons = data.data();
  int id = -1;
  if (SDL_ShowMessageBox(&box, &id) != 0 || id < 0) return -1;
  return id;
}

int host_message_box(const char* text, const char* caption, unsigned flags) {
  std::string t = text ? text : "", c = caption ? caption : "";
  int preset = -1;
  bool interactive;
  {
    // The lock ends before any box opens, so a box waiting for its answer does not hold up another
    // thread that asks or presets.
    std::lock_guard<std::mutex> lock(box_mutex);
    box_count++;
    box_last_text = t;
    box_last_caption = c;
    box_last_flags = flags;
    load_env_presets();
    if (!box_presets.empty()) {
      preset = box_presets.front();
      box_presets.pop_front();
    }
    // A queued preset wins even over force_interactive; it goes straight to the print and return
    // at the end.
    interactive = preset < 0 && (force_interactive || !host_headless());
  }
  if (interactive) {
    // Before the main window a terminal may be all the player looks at: the text goes there
    // too, so that it says why the game stopped.
    bool before_window = !host_window_current();
    if (before_window) print_box(t, c);
    int a = -1;
    // A negative result from either box means no answer; other threads skip the in-window box and
    // go to SDL's.
    if (host_is_main_thread()) a = host_ui_message_box(t.c_str(), c.c_str(), flags);
    if (a < 0) a = sdl_box(cp932_to_utf8(t), cp932_to_utf8(c), flags);
    if (a >= 0) return a;
    // The text is already on stderr, so returning here avoids printing it twice; with a main
    // window, control falls through and prints it now.
    if (before_window) return preset >= 0 ? preset : default_answer(flags);
  }
  print_box(t, c);
  return preset >= 0 ? preset : default_answer(flags);
}

void host_message_box_preset(int answer) {
  std::lock_guard<std::mutex> lock(box_mutex);
  box_presets.push_back(answer);
}

void host_message_box_clear_presets() {
  std::lock_guard<std::mutex> lock(box_mutex);
  // Drops the environment's answers too once the first box has loaded them; before that they are
  // still to come.
  box_presets.clear();
}

void host_message_box_force_interactive(bool on) {
  std::lock_guard<std::mutex> lock(box_mutex);
  force_interactive = on;
}

int host_message_box_count() {
  std::lock_guard<std::mutex> lock(box_mutex);
  return box_count;
}
const char* host_message_box_last_text() { return box_last_text.c_str(); }
const char* host_message_box_last_caption() { return box_last_caption.c_str(); }
unsigned host_message_box_last_flags() { return box_last_flags; }
