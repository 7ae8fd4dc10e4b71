// The main window on SDL2: one SDL window with one renderer, our own message queue, timers,
// the invalid region, and the translation of SDL events into window messages.
#include "host/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/signal.h"
#include "host/window_sdl.h"

namespace {

struct Timer {
  WinHandle hwnd;
  uintptr_t id;
  uint32_t period;
  uint32_t last;
};

struct Window {
  WinHandle handle = 0;
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  HostWndProc proc = nullptr;
  bool invalid = false;
  HostRect region;
  std::string title;
};

std::mutex queue_mutex;                 // guards `queue` (posted from any thread)
std::deque<HostMsg> queue;

bool video_up = false;
std::string driver_name;
std::thread::id main_thread;
bool main_thread_set = false;

Window win;                             // the one window; handle 0 when none
WinHandle next_handle = 1;
std::vector<Timer> timers;
HostRect paint_rect;

struct Observer {
  HostEventObserver fn;
  void* user;
};
std::vector<Observer> observers;
int modal_depth = 0;
struct Overlay {
  HostOverlay fn;
  void* user;
  int order;
};
std::vector<Overlay> overlays;   // drawn by rising order
uint64_t frames = 0;
// Rows at the top of the window that belong to the menu band, not to the client area: the
// client's origin lies below them, so sizes, mouse positions and painting are the same with and
// without the band.
int top_inset = 0;
int last_size_w = -1, last_size_h = -1;   // the client size of the last WM_SIZE
bool end_posted = false;                // the session's end went out as WM_APP_TERMINATE

// Key state: bit 7 down, bit 0 toggle, as the engine reads it.
uint8_t keys[256];
uint32_t mouse_buttons = 0;            // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON

std::map<uintptr_t, std::vector<std::string>> drops;
uintptr_t next_drop = 1;
uintptr_t open_drop = 0;               // drop being collected between begin and complete

std::string private_clipboard;
std::mutex title_mutex;                 // the title is read by boxes of any thread

void push(WinHandle h, uint32_t msg, WParam wp, LParam lp) {
  std::lock_guard<std::mutex> lock(queue_mutex);
  queue.push_back(HostMsg{h, msg, wp, lp});
}

bool env_on(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// Virtual key for an SDL key. Letters and digits follow the keyboard layout (as the system's
// virtual keys do); everything else goes by the key's position.
uint32_t vk_of(const SDL_Keysym& k) {
  SDL_Keycode c = k.sym;
  if (c >= 'a' && c <= 'z') return (uint32_t)(c - 'a' + 'A');
  if (c >= '0' && c <= '9') return (uint32_t)c;
  SDL_Scancode s = k.scancode;
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return VK_A + (s - SDL_SCANCODE_A);
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return VK_F1 + (s - SDL_SCANCODE_F1);
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return VK_F13 + (s - SDL_SCANCODE_F13);
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (s - SDL_SCANCODE_KP_1);
  switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: case SDL_SCANCODE_INTERNATIONAL1: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    case SDL_SCANCODE_INTERNATIONAL2: return VK_KANA;
    case SDL_SCANCODE_INTERNATIONAL4: return VK_CONVERT;
    case SDL_SCANCODE_INTERNATIONAL5: return VK_NONCONVERT;
    case SDL_SCANCODE_LANG5: return VK_KANJI;
    default: return 0;
  }
}

// The generic key that a left or right modifier is reported as in key messages.
uint32_t generic_vk(uint32_t vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

bool is_extended(uint32_t vk) {
  switch (vk) {
    case VK_RCONTROL: case VK_RMENU: case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_DIVIDE: case VK_NUMLOCK: case VK_LWIN: case VK_RWIN: case VK_APPS: return true;
    default: return false;
  }
}

bool down(uint32_t vk) { return (keys[vk & 0xFF] & 0x80) != 0; }

void set_down(uint32_t vk, bool d) {
  uint8_t& k = keys[vk & 0xFF];
  if (d && !(k & 0x80)) k ^= 1;       // every new press flips the toggle
  k = (uint8_t)(d ? (k | 0x80) : (k & ~0x80));
}

void update_generic(uint32_t vk) {
  auto both = [](uint32_t g, uint32_t l, uint32_t r) {
    bool d = down(l) || down(r);
    uint8_t& k = keys[g];
    if (d && !(k & 0x80)) k ^= 1;
    k = (uint8_t)(d ? (k | 0x80) : (k & ~0x80));
  };
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) both(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) both(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) both(VK_MENU, VK_LMENU, VK_RMENU);
}

// A key press or release as a message: WM_SYSKEY* while Alt is held or for Alt and F10
// themselves, else WM_KEY*; then the control characters that the system makes of keys.
void key_message(uint32_t vk, bool up, bool repeat) {
  if (vk == 0 || vk > 0xFF) return;
  bool was_down = down(vk);
  set_down(vk, !up);
  update_generic(vk);
  uint32_t g = generic_vk(vk);
  bool alt = down(VK_MENU);
  uint32_t lp = 1;
  if (is_extended(vk)) lp |= KF_EXTENDED_BIT;
  if (alt && !(up && g == VK_MENU)) lp |= KF_ALTDOWN_BIT;
  if (up || was_down || repeat) lp |= KF_REPEAT_BIT;
  if (up) lp |= KF_UP_BIT;
  bool sys = (alt && !down(VK_CONTROL)) || g == VK_MENU || g == VK_F10;
  uint32_t msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  push(win.handle, msg, g, (LParam)(int32_t)lp);
  if (up || sys) return;
  int ch = -1;
  if (g == VK_RETURN) ch = 13;
  else if (g == VK_BACK) ch = 8;
  else if (g == VK_TAB && !down(VK_CONTROL)) ch = 9;
  else if (g == VK_ESCAPE) ch = 27;
  else if (down(VK_CONTROL) && g >= VK_A && g <= VK_Z) ch = (int)(g - VK_A + 1);
  if (ch >= 0) push(win.handle, WM_CHAR, (WParam)ch, (LParam)(int32_t)lp);
}

uint32_t mk_flags() {
  uint32_t f = mouse_buttons;
  if (down(VK_SHIFT)) f |= MK_SHIFT;
  if (down(VK_CONTROL)) f |= MK_CONTROL;
  return f;
}

void mouse_button(uint8_t button, bool press, int clicks, int x, int y) {
  uint32_t bit, vk, base;
  y -= top_inset;
  switch (button) {
    case SDL_BUTTON_LEFT: bit = MK_LBUTTON; vk = VK_LBUTTON; base = WM_LBUTTONDOWN; break;
    case SDL_BUTTON_RIGHT: bit = MK_RBUTTON; vk = VK_RBUTTON; base = WM_RBUTTONDOWN; break;
    case SDL_BUTTON_MIDDLE: bit = MK_MBUTTON; vk = VK_MBUTTON; base = WM_MBUTTONDOWN; break;
    default: return;
  }
  // A press on the band's rows is not in the client area; a release there ends a press that
  // began in it (the window holds the mouse while a button is down).
  if (y < 0 && (press || !(mouse_buttons & bit))) return;
  if (press) mouse_buttons |= bit; else mouse_buttons &= ~bit;
  set_down(vk, press);
  // The second press of a double click comes as the double-click message, as in a window
  // class that asks for them.
  uint32_t msg = press ? (clicks == 2 ? base + 2 : base) : base + 1;
  push(win.handle, msg, mk_flags(), make_lparam(x, y));
}

bool for_us(uint32_t window_id) {
  return win.sdl && (window_id == 0 || window_id == SDL_GetWindowID(win.sdl));
}

void window_event(const SDL_WindowEvent& e) {
  WinHandle h = win.handle;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN: push(h, WM_SHOWWINDOW, 1, 0); break;
    case SDL_WINDOWEVENT_HIDDEN: push(h, WM_SHOWWINDOW, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: host_invalidate(h, nullptr); break;
    case SDL_WINDOWEVENT_MOVED: push(h, WM_MOVE, 0, make_lparam(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      uint32_t flags = SDL_GetWindowFlags(win.sdl);
      WParam kind = (flags & SDL_WINDOW_MINIMIZED) ? SIZE_MINIMIZED
                    : (flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
      int cw = 0, ch = 0;
      host_window_client_size(h, &cw, &ch);
      host_invalidate(h, nullptr);
      // The window grown for the band keeps its client size: no new size for the engine.
      if (kind == SIZE_RESTORED && cw == last_size_w && ch == last_size_h) break;
      last_size_w = cw;
      last_size_h = ch;
      push(h, WM_SIZE, kind, make_lparam(cw, ch));
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: push(h, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      int w = 0, hh = 0;
      host_window_client_size(h, &w, &hh);
      last_size_w = w;
      last_size_h = hh;
      push(h, WM_SIZE, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
           make_lparam(w, hh));
      host_invalidate(h, nullptr);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      push(h, WM_ACTIVATEAPP, 1, 0);
      push(h, WM_ACTIVATE, WA_ACTIVE, 0);
      push(h, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      push(h, WM_ACTIVATE, WA_INACTIVE, 0);
      push(h, WM_ACTIVATEAPP, 0, 0);
      push(h, WM_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_LEAVE: push(h, WM_MOUSELEAVE, 0, 0); break;
    case SDL_WINDOWEVENT_CLOSE:
      if (modal_depth == 0) push(h, WM_CLOSE, 0, 0);
      break;
    default: break;
  }
}

void translate(const SDL_Event& ev) {
  for (size_t i = 0; i < observers.size(); i++)
    if (observers[i].fn(ev, observers[i].user)) return;
  if (!win.handle) {
    // Before the window: the session's end is kept as the flag a signal sets.
    if (ev.type == SDL_QUIT) host_end_request();
    return;
  }
  bool input_ok = modal_depth == 0;
  switch (ev.type) {
    case SDL_QUIT:
      // An interrupt or the session asking us to end (the last window's close is turned off,
      // so only these arrive here): the engine ends in order without asking, as its private
      // end message does. Asking would keep a headless run alive forever (its default answer
      // is No) and a terminal's Ctrl+C would not end the program.
      push(win.handle, WM_APP_TERMINATE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (for_us(ev.window.windowID)) window_event(ev.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (input_ok && for_us(ev.key.windowID))
        key_message(vk_of(ev.key.keysym), ev.type == SDL_KEYUP, ev.key.repeat != 0);
      break;
    case SDL_TEXTINPUT:
      if (input_ok && for_us(ev.text.windowID)) {
        // A window of the engine's code page receives a double-byte character as its lead
        // byte and then its trail byte.
        std::string t = utf8_to_cp932(ev.text.text);
        for (unsigned char c : t) push(win.handle, WM_CHAR, c, 1);
      }
      break;
    case SDL_MOUSEMOTION:
      // Over the band's rows the mouse is outside the client area, unless a button held it.
      if (input_ok && for_us(ev.motion.windowID) && (ev.motion.y >= top_inset || mouse_buttons))
        push(win.handle, WM_MOUSEMOVE, mk_flags(), make_lparam(ev.motion.x, ev.motion.y - top_inset));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (input_ok && for_us(ev.button.windowID))
        mouse_button(ev.button.button, ev.type == SDL_MOUSEBUTTONDOWN, ev.button.clicks,
                     ev.button.x, ev.button.y);
      break;
    case SDL_MOUSEWHEEL:
      if (input_ok && for_us(ev.wheel.windowID)) {
        int steps = ev.wheel.y;
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) break;
        steps = std::clamp(steps, -273, 273);   // keeps the delta in the signed high word
        int mx = 0, my = 0, wx = 0, wy = 0;
        SDL_GetMouseState(&mx, &my);
        SDL_GetWindowPosition(win.sdl, &wx, &wy);
        uint32_t wp = ((uint32_t)(steps * WHEEL_DELTA) << 16) | mk_flags();
        // The wheel message carries screen coordinates.
        push(win.handle, WM_MOUSEWHEEL, wp, make_lparam(wx + mx, wy + my));
      }
      break;
    case SDL_DROPBEGIN:
      if (!open_drop) {
        open_drop = next_drop++;
        drops[open_drop];
      }
      break;
    case SDL_DROPFILE: {
      bool single = !open_drop;
      if (single) {
        open_drop = next_drop++;
        drops[open_drop];
      }
      if (ev.drop.file) {
        drops[open_drop].push_back(utf8_to_cp932(ev.drop.file));
        SDL_free(ev.drop.file);
      }
      if (single) {
        push(win.handle, WM_DROPFILES, open_drop, 0);
        open_drop = 0;
      }
      break;
    }
    case SDL_DROPCOMPLETE:
      if (open_drop) {
        if (drops[open_drop].empty()) drops.erase(open_drop);
        else push(win.handle, WM_DROPFILES, open_drop, 0);
        open_drop = 0;
      }
      break;
    case SDL_DROPTEXT:
      SDL_free(ev.drop.file);
      break;
    case SDL_CLIPBOARDUPDATE: push(win.handle, WM_DRAWCLIPBOARD, 0, 0); break;
    case SDL_DISPLAYEVENT: {
      SDL_DisplayMode m;
      if (SDL_GetDesktopDisplayMode(0, &m) == 0)
        push(win.handle, WM_DISPLAYCHANGE, 32, make_lparam(m.w, m.h));
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: host_invalidate(win.handle, nullptr); break;
    default: break;
  }
}

Window* find(WinHandle h) { return (h && h == win.handle) ? &win : nullptr; }

HostRect clamp_to_client(const HostRect& r) {
  int cw = 0, ch = 0;
  host_window_client_size(win.handle, &cw, &ch);
  int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  int x1 = (int)std::min<int64_t>((int64_t)r.x + r.w, cw);
  int y1 = (int)std::min<int64_t>((int64_t)r.y + r.h, ch);
  if (x1 <= x0 || y1 <= y0) return HostRect{};
  return HostRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// ---- video ----

int host_video_init() {
  if (video_up) return 0;
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Ctrl+C and the terminate signal belong to host/signal, whose flag is looked at even while
  // nothing pumps the window's events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (rc != 0 && !std::getenv("SDL_VIDEODRIVER")) {
    // No display: run the same code on a window nobody sees.
    static const char* const fallbacks[] = {"offscreen", "dummy"};
    for (const char* d : fallbacks) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, d);
      rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
      if (rc == 0) break;
    }
  }
  if (rc != 0) return -1;
  const char* d = SDL_GetCurrentVideoDriver();
  driver_name = d ? d : "";
  video_up = true;
  main_thread = std::this_thread::get_id();
  main_thread_set = true;
  std::memset(keys, 0, sizeof keys);
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_CAPS) keys[VK_CAPITAL] |= 1;
  if (mod & KMOD_NUM) keys[VK_NUMLOCK] |= 1;
  SDL_StartTextInput();
  return 0;
}

void host_video_quit() {
  if (win.handle) host_window_destroy(win.handle);
  if (!video_up) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_up = false;
  driver_name.clear();
}

const char* host_video_driver() { return driver_name.c_str(); }

bool host_headless() {
  if (env_on("VELMAR_HEADLESS")) return true;
  if (!video_up) {
    // Before the video starts: a display is there when the environment names one.
    const char* d = std::getenv("SDL_VIDEODRIVER");
    if (d && (std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0)) return true;
    return !env_on("DISPLAY") && !env_on("WAYLAND_DISPLAY");
  }
  return driver_name == "offscreen" || driver_name == "dummy";
}

bool host_is_main_thread() {
  return !main_thread_set || std::this_thread::get_id() == main_thread;
}

// ---- window ----

WinHandle host_window_create(const char* title, int x, int y, int w, int h, HostWndProc proc) {
  if (win.handle || (!video_up && host_video_init() != 0)) return 0;
  // Without a display there is no GPU worth asking for: the software renderer draws into the
  // window's own pixels and follows its size.
  bool no_display = driver_name == "offscreen" || driver_name == "dummy";
  if (no_display) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int px = x == HOST_POS_DEFAULT ? (int)SDL_WINDOWPOS_CENTERED : x;
  int py = y == HOST_POS_DEFAULT ? (int)SDL_WINDOWPOS_CENTERED : y;
  std::string t = cp932_to_utf8(title ? title : "");
  SDL_Window* s = SDL_CreateWindow(t.c_str(), px, py, std::max(w, 1), std::max(h, 1) + top_inset,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!s) return 0;
  SDL_Renderer* r = no_display ? nullptr : SDL_CreateRenderer(s, -1, SDL_RENDERER_ACCELERATED);
  if (!r) r = SDL_CreateRenderer(s, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    SDL_DestroyWindow(s);
    return 0;
  }
  win = Window{};
  win.handle = next_handle++;
  win.sdl = s;
  win.renderer = r;
  win.proc = proc;
  win.title = title ? title : "";
  last_size_w = std::max(w, 1);
  last_size_h = std::max(h, 1);
  // Events from before the window (a stale close, a focus change) are not its messages.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (proc) proc(win.handle, WM_CREATE, 0, 0);
  return win.handle;
}

void host_window_destroy(WinHandle hwnd) {
  Window* w = find(hwnd);
  if (!w) return;
  HostWndProc proc = w->proc;
  if (proc) proc(hwnd, WM_DESTROY, 0, 0);
  if (!find(hwnd)) return;   // destroyed from inside WM_DESTROY
  SDL_DestroyRenderer(w->renderer);
  SDL_DestroyWindow(w->sdl);
  *w = Window{};
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
  std::lock_guard<std::mutex> lock(queue_mutex);
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [&](const HostMsg& m) { return m.hwnd == hwnd; }),
              queue.end());
}

bool host_window_exists(WinHandle hwnd) { return find(hwnd) != nullptr; }
WinHandle host_window_current() { return win.handle; }

void host_window_show(WinHandle hwnd, bool shown) {
  if (Window* w = find(hwnd)) {
    if (shown) SDL_ShowWindow(w->sdl);
    else SDL_HideWindow(w->sdl);
  }
}

void host_window_raise(WinHandle hwnd) {
  if (Window* w = find(hwnd)) SDL_RaiseWindow(w->sdl);
}

void host_window_set_topmost(WinHandle hwnd, bool on) {
  if (Window* w = find(hwnd)) SDL_SetWindowAlwaysOnTop(w->sdl, on ? SDL_TRUE : SDL_FALSE);
}

void host_screen_saver_allow(bool allow) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (allow) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

void host_window_set_title(WinHandle hwnd, const char* title) {
  if (Window* w = find(hwnd)) {
    std::string t = title ? title : "";
    SDL_SetWindowTitle(w->sdl, cp932_to_utf8(t).c_str());
    std::lock_guard<std::mutex> lock(title_mutex);
    w->title = t;
  }
}

std::string host_window_get_title(WinHandle hwnd) {
  std::lock_guard<std::mutex> lock(title_mutex);
  return (hwnd && hwnd == win.handle) ? win.title : std::string();
}

bool host_window_client_size(WinHandle hwnd, int* w, int* h) {
  Window* p = find(hwnd);
  int a = 0, b = 0;
  if (p) SDL_GetWindowSize(p->sdl, &a, &b);
  if (w) *w = a;
  if (h) *h = std::max(b - top_inset, 0);
  return p != nullptr;
}

void host_window_set_client_size(WinHandle hwnd, int w, int h) {
  if (Window* p = find(hwnd)) SDL_SetWindowSize(p->sdl, std::max(w, 1), std::max(h, 1) + top_inset);
}

bool host_window_position(WinHandle hwnd, int* x, int* y) {
  Window* p = find(hwnd);
  int a = 0, b = 0;
  if (p) SDL_GetWindowPosition(p->sdl, &a, &b);
  if (x) *x = a;
  if (y) *y = b;
  return p != nullptr;
}

void host_window_set_position(WinHandle hwnd, int x, int y) {
  if (Window* p = find(hwnd)) SDL_SetWindowPosition(p->sdl, x, y);
}

bool host_window_minimized(WinHandle hwnd) {
  Window* p = find(hwnd);
  return p && (SDL_GetWindowFlags(p->sdl) & SDL_WINDOW_MINIMIZED);
}

bool host_window_has_focus(WinHandle hwnd) {
  Window* p = find(hwnd);
  return p && (SDL_GetWindowFlags(p->sdl) & SDL_WINDOW_INPUT_FOCUS);
}

SDL_Window* host_window_sdl() { return win.sdl; }

void host_window_set_top_inset(int rows, bool keep_client) {
  rows = std::max(rows, 0);
  if (rows == top_inset) return;
  int cw = 0, ch = 0;
  bool resize = keep_client && host_window_client_size(win.handle, &cw, &ch) &&
                !(SDL_GetWindowFlags(win.sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED));
  top_inset = rows;
  if (resize) SDL_SetWindowSize(win.sdl, std::max(cw, 1), std::max(ch, 1) + rows);
  if (win.handle) host_invalidate(win.handle, nullptr);
}

int host_window_top_inset() { return top_inset; }

void host_window_pixel_size(int* w, int* h) {
  int a = 0, b = 0;
  if (win.sdl) SDL_GetWindowSize(win.sdl, &a, &b);
  if (w) *w = a;
  if (h) *h = b;
}
SDL_Renderer* host_window_renderer() { return win.renderer; }

void host_window_add_observer(HostEventObserver fn, void* user) {
  for (auto& o : observers)
    if (o.fn == fn && o.user == user) return;
  if (observers.size() < 8) observers.push_back(Observer{fn, user});
}

void host_window_remove_observer(HostEventObserver fn, void* user) {
  observers.erase(std::remove_if(observers.begin(), observers.end(),
                                 [&](const Observer& o) { return o.fn == fn && o.user == user; }),
                  observers.end());
}

void host_window_modal_enter() { modal_depth++; }
void host_window_modal_leave() { if (modal_depth > 0) modal_depth--; }
int host_window_modal_depth() { return modal_depth; }

void host_window_add_overlay(HostOverlay fn, void* user, int order) {
  host_window_remove_overlay(fn, user);
  auto at = std::find_if(overlays.begin(), overlays.end(), [&](const Overlay& o) { return o.order > order; });
  overlays.insert(at, Overlay{fn, user, order});
}

void host_window_remove_overlay(HostOverlay fn, void* user) {
  overlays.erase(std::remove_if(overlays.begin(), overlays.end(),
                                [&](const Overlay& o) { return o.fn == fn && o.user == user; }),
                 overlays.end());
}

void host_window_present() {
  if (!win.renderer) return;
  // A copy: an overlay may add or remove overlays while it draws.
  std::vector<Overlay> now = overlays;
  for (const Overlay& o : now) o.fn(win.renderer, o.user);
  SDL_RenderPresent(win.renderer);
  frames++;
}

uint64_t host_window_frames() { return frames; }

// ---- queue ----

void host_window_pump_events() {
  if (!video_up) return;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) translate(ev);
}

void host_post_message(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  push(hwnd, msg, wparam, lparam);
}

void host_post_quit(int code) { push(0, WM_QUIT, (WParam)(intptr_t)code, 0); }

bool host_peek_message(HostMsg* out) {
  host_window_pump_events();
  if (host_end_requested()) {
    // The end the session asked for: once as the private end message, behind what is queued;
    // before the window, the end handler at once.
    if (!win.handle) host_end_check();
    else if (!end_posted) push(win.handle, WM_APP_TERMINATE, 0, 0);
    end_posted = win.handle != 0;
  } else {
    end_posted = false;
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    if (!queue.empty()) {
      *out = queue.front();
      queue.pop_front();
      return true;
    }
  }
  if (win.handle && win.invalid) {
    // Painting comes before timers, as in the system's queue.
    paint_rect = win.region;
    win.invalid = false;
    win.region = HostRect{};
    *out = HostMsg{win.handle, WM_PAINT, 0, 0};
    return true;
  }
  uint32_t now = host_time_ms();
  for (Timer& t : timers) {
    if (now - t.last >= t.period) {
      t.last = now;
      *out = HostMsg{t.hwnd, WM_TIMER, t.id, 0};
      return true;
    }
  }
  return false;
}

LResult host_dispatch_message(const HostMsg& m) {
  Window* w = find(m.hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(m.hwnd, m.msg, m.wparam, m.lparam);
}

LResult host_send_message(WinHandle hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  return host_dispatch_message(HostMsg{hwnd, msg, wparam, lparam});
}

LResult host_def_window_proc(WinHandle hwnd, uint32_t msg, WParam wparam, LParam) {
  switch (msg) {
    case WM_CLOSE: host_window_destroy(hwnd); return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_CLOSE) host_post_message(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

// ---- timers ----

int host_set_timer(WinHandle hwnd, uintptr_t id, uint32_t period_ms) {
  if (!find(hwnd)) return -1;
  uint32_t now = host_time_ms();
  for (Timer& t : timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = period_ms;
      t.last = now;
      return 0;
    }
  }
  timers.push_back(Timer{hwnd, id, period_ms, now});
  return 0;
}

int host_kill_timer(WinHandle hwnd, uintptr_t id) {
  for (size_t i = 0; i < timers.size(); i++) {
    if (timers[i].hwnd == hwnd && timers[i].id == id) {
      timers.erase(timers.begin() + (long)i);
      return 0;
    }
  }
  return -1;
}

// ---- invalid region ----

void host_invalidate(WinHandle hwnd, const HostRect* r) {
  Window* w = find(hwnd);
  if (!w) return;
  int cw = 0, ch = 0;
  host_window_client_size(hwnd, &cw, &ch);
  HostRect c = r ? clamp_to_client(*r) : HostRect{0, 0, cw, ch};
  if (c.w <= 0 || c.h <= 0) return;
  if (!w->invalid) {
    w->region = c;
    w->invalid = true;
    return;
  }
  int x0 = std::min(w->region.x, c.x), y0 = std::min(w->region.y, c.y);
  int x1 = std::max(w->region.x + w->region.w, c.x + c.w);
  int y1 = std::max(w->region.y + w->region.h, c.y + c.h);
  w->region = HostRect{x0, y0, x1 - x0, y1 - y0};
}

void host_validate(WinHandle hwnd, const HostRect* r) {
  Window* w = find(hwnd);
  if (!w || !w->invalid) return;
  if (!r) {
    w->invalid = false;
    w->region = HostRect{};
    return;
  }
  // A bounding rectangle shrinks only when the validated part covers it along one side.
  HostRect& g = w->region;
  bool covers_x = r->x <= g.x && r->x + r->w >= g.x + g.w;
  bool covers_y = r->y <= g.y && r->y + r->h >= g.y + g.h;
  if (covers_x && covers_y) {
    w->invalid = false;
    g = HostRect{};
  } else if (covers_x) {
    if (r->y <= g.y && r->y + r->h > g.y) { int e = g.y + g.h; g.y = r->y + r->h; g.h = e - g.y; }
    else if (r->y < g.y + g.h && r->y + r->h >= g.y + g.h) g.h = r->y - g.y;
  } else if (covers_y) {
    if (r->x <= g.x && r->x + r->w > g.x) { int e = g.x + g.w; g.x = r->x + r->w; g.w = e - g.x; }
    else if (r->x < g.x + g.w && r->x + r->w >= g.x + g.w) g.w = r->x - g.x;
  }
}

bool host_update_rect(WinHandle hwnd, HostRect* out) {
  Window* w = find(hwnd);
  bool any = w && w->invalid;
  if (out) *out = any ? w->region : HostRect{};
  return any;
}

HostRect host_paint_rect() { return paint_rect; }

// ---- keys and mouse ----

int host_key_state(uint32_t vk) {
  if (vk > 0xFF) return 0;
  uint8_t k = keys[vk];
  return ((k & 0x80) ? 0x8000 : 0) | (k & 1);
}

void host_key_event(uint32_t vk, bool up) {
  if (vk == 0 || vk > 0xFF) return;
  if (vk == VK_SHIFT) vk = VK_LSHIFT;
  else if (vk == VK_CONTROL) vk = VK_LCONTROL;
  else if (vk == VK_MENU) vk = VK_LMENU;
  key_message(vk, up, false);
}

uint32_t host_mouse_flags() { return mk_flags(); }

void host_mouse_capture(bool on) {
  if (video_up) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

// ---- drops ----

int host_drop_count(WParam drop) {
  auto it = drops.find(drop);
  return it == drops.end() ? 0 : (int)it->second.size();
}

std::string host_drop_file(WParam drop, int index) {
  auto it = drops.find(drop);
  if (it == drops.end() || index < 0 || (size_t)index >= it->second.size()) return {};
  return it->second[(size_t)index];
}

void host_drop_finish(WParam drop) { drops.erase(drop); }

// ---- clipboard ----

int host_clipboard_set_text(const char* text) {
  std::string t = text ? text : "";
  if (video_up) return SDL_SetClipboardText(cp932_to_utf8(t).c_str()) == 0 ? 0 : -1;
  private_clipboard = t;
  return 0;
}

bool host_clipboard_get_text(std::string* out) {
  out->clear();
  if (!video_up) {
    *out = private_clipboard;
    return !out->empty();
  }
  if (!SDL_HasClipboardText()) return false;
  char* s = SDL_GetClipboardText();
  if (!s) return false;
  *out = utf8_to_cp932(s);
  SDL_free(s);
  return !out->empty();
}
