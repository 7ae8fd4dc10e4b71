// The pointer and the joysticks on SDL (see input.h).
#include "host/input.h"

#include <SDL.h>

#include "host/window_sdl.h"

namespace {

SDL_Cursor* blank_cursor = nullptr;
bool blank_on = false;

bool joy_up = false;
SDL_Joystick* joys[2] = {nullptr, nullptr};

// SDL's axis -32768..32767 as 0..65535.
uint32_t axis(int16_t v) { return (uint32_t)((int32_t)v + 32768); }

}  // namespace

void cursor_screen_pos(int* x, int* y) {
  *x = *y = 0;
  if (!host_window_sdl()) return;
  SDL_GetGlobalMouseState(x, y);
}

void cursor_client_pos(int* x, int* y) {
  *x = *y = 0;
  SDL_Window* w = host_window_sdl();
  if (!w) return;
  int gx = 0, gy = 0, wx = 0, wy = 0;
  if (SDL_GetMouseFocus() == w || host_headless()) {
    // Inside the window its own report is exact; without a display there is no desktop
    // pointer, and SDL's own state (moved by warping) is the only one.
    SDL_GetMouseState(x, y);
    *y -= host_window_top_inset();
    return;
  }
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy - host_window_top_inset();
}

void host_cursor_warp(int x, int y) {
  if (SDL_Window* w = host_window_sdl()) SDL_WarpMouseInWindow(w, x, y + host_window_top_inset());
}

void host_cursor_clip(const HostRect* r) {
  SDL_Window* w = host_window_sdl();
  if (!w) return;
  if (!r) {
    SDL_SetWindowMouseRect(w, nullptr);
    return;
  }
  SDL_Rect rect{r->x, r->y + host_window_top_inset(), r->w, r->h};
  SDL_SetWindowMouseRect(w, &rect);
}

bool host_cursor_over_client() {
  SDL_Window* w = host_window_sdl();
  if (!w || SDL_GetMouseFocus() != w) return false;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  return y >= host_window_top_inset();   // the band's rows are not client area
}

void host_cursor_blank(bool on) {
  if (on == blank_on) return;
  if (on && !blank_cursor) {
    // A 16 x 16 cursor whose every pixel is transparent.
    static const uint8_t zeros[32] = {};
    blank_cursor = SDL_CreateCursor(zeros, zeros, 16, 16, 0, 0);
    if (!blank_cursor) return;
  }
  blank_on = on;
  SDL_SetCursor(on ? blank_cursor : SDL_GetDefaultCursor());
}

int host_joy_init() {
  if (joy_up) return 0;
  // The engine reads its joysticks without the focus too (it then sends no keys, but keeps
  // their state), so SDL must not drop their changes in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  joy_up = true;
  return 0;
}

void host_joy_quit() {
  if (!joy_up) return;
  for (SDL_Joystick*& j : joys) {
    if (j) SDL_JoystickClose(j);
    j = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  joy_up = false;
}

void host_joy_update() {
  if (joy_up) SDL_JoystickUpdate();
}

int host_joy_read(int index, HostJoyState* out) {
  *out = HostJoyState{};
  if (!joy_up || index < 0 || index > 1) return -1;
  SDL_Joystick*& j = joys[index];
  if (j && !SDL_JoystickGetAttached(j)) {
    SDL_JoystickClose(j);
    j = nullptr;
    return -1;
  }
  if (!j) {
    if (index >= SDL_NumJoysticks()) return -1;
    j = SDL_JoystickOpen(index);
    if (!j) return -1;
  }
  if (SDL_JoystickNumAxes(j) >= 1) out->x = axis(SDL_JoystickGetAxis(j, 0));
  if (SDL_JoystickNumAxes(j) >= 2) out->y = axis(SDL_JoystickGetAxis(j, 1));
  int n = SDL_JoystickNumButtons(j);
  for (int b = 0; b < n && b < 32; b++)
    if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
  return 0;
}
