// Hook chain, class procedure and pump of the main window.
#include "platform/wnd.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cp932.h"
#include "host/window.h"

static WinHandle main_window = 0;
static WndHook hooks[WND_HOOK_MAX];
static bool hooks_cleared = false;
static WndCallback error_hook = nullptr;
static WndCallback exit_hook = nullptr;
static char title_buf[260];
static bool clipboard_append_flag = false;

// The result slot of the message being handled. Each dispatch has its own, so a hook that
// pumps messages (and so runs the chain again inside itself) cannot overwrite the result of
// the outer message.
static LResult* current_result = nullptr;

void wnd_set_main_window(WinHandle hwnd) { main_window = hwnd; }
WinHandle wnd_get_main_window() { return main_window; }

const char* wnd_get_title() {
  std::string t = host_window_get_title(main_window);
  size_t n = cp932_cut(t.data(), t.size(), sizeof title_buf - 1);
  std::memcpy(title_buf, t.data(), n);
  title_buf[n] = 0;
  return title_buf;
}

static int hook_count() {
  int n = 0;
  while (n < WND_HOOK_MAX && hooks[n]) n++;
  return n;
}

static int hook_find(WndHook h) {
  for (int i = 0; i < WND_HOOK_MAX && hooks[i]; i++)
    if (hooks[i] == h) return i;
  return -1;
}

int wnd_hook_add(WndHook hook) {
  if (!hooks_cleared) {
    std::memset(hooks, 0, sizeof hooks);
    hooks_cleared = true;
  }
  if (!hook || hook_find(hook) >= 0) return 1;
  int n = hook_count();
  if (n >= WND_HOOK_MAX) return 1;
  hooks[n] = hook;
  return 0;
}

int wnd_hook_remove(WndHook hook) {
  int i = hook_find(hook);
  if (i < 0) return 1;
  for (; i + 1 < WND_HOOK_MAX && hooks[i + 1]; i++) hooks[i] = hooks[i + 1];
  hooks[i] = nullptr;
  return 0;
}

WndHook wnd_hook_at(int i) { return (i >= 0 && i < WND_HOOK_MAX) ? hooks[i] : nullptr; }

void wnd_hook_set_result(LResult value) {
  if (current_result) *current_result = value;
}

LResult main_wnd_proc(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_DESTROY) {
    host_post_quit(0);
    return 1;
  }
  // The chain is walked over a copy taken now, so that a hook removing itself (which moves the
  // later hooks down a slot) does not make the next hook miss this message; a hook removed by
  // an earlier one during this message is skipped.
  WndHook chain[WND_HOOK_MAX];
  int n = hook_count();
  std::memcpy(chain, hooks, sizeof(WndHook) * (size_t)n);

  LResult* outer = current_result;
  LResult result = 0;
  bool handled = false;
  LResult handled_result = 0;
  current_result = &result;
  for (int i = 0; i < n; i++) {
    if (hook_find(chain[i]) < 0) continue;
    result = 0;
    if (chain[i](hwnd, msg, wparam, lparam)) {
      handled = true;
      handled_result = result;
    }
  }
  current_result = outer;
  if (handled) return handled_result;
  return host_def_window_proc(hwnd, msg, wparam, lparam);
}

int wnd_pump_messages() {
  int count = 0;
  HostMsg m;
  while (host_peek_message(&m)) {
    if (m.msg == WM_QUIT) std::exit((int)(intptr_t)m.wparam);
    host_dispatch_message(m);
    count++;
  }
  return count;
}

void wnd_set_error_hook(WndCallback fn) { error_hook = fn; }
void wnd_call_error_hook() {
  if (error_hook) error_hook();
}
void wnd_set_exit_hook(WndCallback fn) { exit_hook = fn; }
void wnd_call_exit_hook() {
  if (exit_hook) exit_hook();
}

int clipboard_set_text(const char* text) {
  int rc = host_clipboard_set_text(text ? text : "");
  if (rc == 0) clipboard_append_flag = true;
  return rc;
}

int clipboard_get_text(char* buf, size_t n) {
  if (!buf || n == 0) return 0;
  std::string t;
  if (!host_clipboard_get_text(&t)) {
    buf[0] = 0;
    return 0;
  }
  size_t len = cp932_cut(t.data(), t.size(), n - 1);
  std::memcpy(buf, t.data(), len);
  buf[len] = 0;
  return (int)len;
}

int clipboard_put_message(const char* text) {
  enum { LIMIT = 4096 };
  std::string msg = text ? text : "";
  std::string out;
  if (clipboard_append_flag) {
    std::string cur;
    host_clipboard_get_text(&cur);
    cur.resize(cp932_cut(cur.data(), cur.size(), LIMIT - 1));
    if (cur.size() + msg.size() < LIMIT) out = cur + msg;
  }
  if (out.empty()) out = msg.substr(0, cp932_cut(msg.data(), msg.size(), LIMIT - 1));
  clipboard_append_flag = false;
  return host_clipboard_set_text(out.c_str()) == 0 ? 0 : -1;
}
