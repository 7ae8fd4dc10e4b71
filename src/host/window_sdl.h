// The SDL side of the main window, for the other host modules only (present, ui, display,
// input). Nothing outside src/host/ includes this header.
#pragma once
#include <SDL.h>

#include "host/window.h"

SDL_Window* host_window_sdl();
SDL_Renderer* host_window_renderer();

// Rows at the top of the window that are not client area (the menu band is drawn there). With
// keep_client the window grows or shrinks by the change, so that the client size stays (a window
// in full screen or maximised keeps its size and its client area changes instead). The inset
// holds for a window made later too.
void host_window_set_top_inset(int rows, bool keep_client);
int host_window_top_inset();
// The whole window in pixels, the inset included: what the renderer and ImGui's frames cover.
void host_window_pixel_size(int* w, int* h);

// Observers of raw SDL events, called in order for every event before it is translated (the
// box layer, joystick). A nonzero return swallows the event. At most 8.
using HostEventObserver = int (*)(const SDL_Event& ev, void* user);
void host_window_add_observer(HostEventObserver fn, void* user);
void host_window_remove_observer(HostEventObserver fn, void* user);

// Modal state: while above 0, keyboard and mouse input and closing requests are not turned
// into messages (a modal box owns them); painting, timers, sizing and focus still are.
void host_window_modal_enter();
void host_window_modal_leave();
int host_window_modal_depth();

// Ends a frame: draws the overlays (the menu band, then dialogs and boxes) over what is in the
// renderer and shows it. Every presenter calls this in place of SDL_RenderPresent.
using HostOverlay = void (*)(SDL_Renderer* r, void* user);
enum : int { HOST_OVERLAY_BAND = 0, HOST_OVERLAY_DIALOG = 10 };
// Adds an overlay (once per fn and user), drawn after those of a lower or equal order.
void host_window_add_overlay(HostOverlay fn, void* user, int order);
void host_window_remove_overlay(HostOverlay fn, void* user);
void host_window_present();
// Number of frames shown so far.
uint64_t host_window_frames();

// Turns the SDL events that are waiting into messages (host_peek_message does this itself).
void host_window_pump_events();
