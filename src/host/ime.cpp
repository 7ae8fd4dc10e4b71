// Text input through SDL: starting it lets the input method compose text and deliver it as
// text events; stopping it closes any composition and gives plain key events only.
#include "host/ime.h"

#include <SDL.h>

void host_text_input_set(bool on) {
  if (on) SDL_StartTextInput(); else SDL_StopTextInput();
}

bool host_text_input_active() { return SDL_IsTextInputActive() == SDL_TRUE; }
