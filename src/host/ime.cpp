// Text input through SDL: starting it lets the input method compose text and deliver it as
// text events; stopping it closes any composition and gives plain key events only.
#include "host/ime.h"

#include <SDL.h>

namespace {

// The rectangle last given to the input method (w < 0: none since text input started). Each
// one given reaches the input method through its bus, so a dialog may give it at every frame.
SDL_Rect last_rect{0, 0, -1, -1};

}  // namespace

void host_text_input_set(bool on) {
  last_rect = SDL_Rect{0, 0, -1, -1};
  if (on) SDL_StartTextInput(); else SDL_StopTextInput();
}

bool host_text_input_active() { return SDL_IsTextInputActive() == SDL_TRUE; }

void host_text_input_rect(int x, int y, int w, int h) {
  SDL_Rect r{x, y, w < 0 ? 0 : w, h < 0 ? 0 : h};
  if (r.x == last_rect.x && r.y == last_rect.y && r.w == last_rect.w && r.h == last_rect.h) return;
  last_rect = r;
  SDL_SetTextInputRect(&r);
}
