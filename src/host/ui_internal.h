// What the files of host/ui share: the ImGui context, the font atlas, the renderer of ImGui's
// draw data, the mouse queue and the modal loop of boxes and dialogs (src/host/ui.cpp), and the
// menu band that their frames draw greyed (src/host/ui_band.cpp). Not part of the host API.
#pragma once
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "host/window_sdl.h"

// Creates the ImGui context and its style once.
void ui_ensure_context();
// Builds the font atlas with the characters of texts on renderer r, for the current window.
bool ui_build_font(SDL_Renderer* r, const std::vector<std::string>& texts);
// The characters beyond ASCII of texts (UTF-8), each once, in one string: all that an atlas for
// them needs besides the ASCII it always holds.
std::string ui_chars_of(const std::vector<std::string>& texts);
// True when the atlas on r, for the current window, was built for texts whose lines joined
// with "\n" (each line ending in one) give key.
bool ui_font_ready(SDL_Renderer* r, const std::string& key);
// Draws ImGui's draw data with the SDL renderer, putting the renderer's state back.
void ui_render_draw_data(SDL_Renderer* r, ImDrawData* dd);
// Feeds the queued mouse events to ImGui, one button change per frame.
void ui_feed_mouse(ImGuiIO& io);
// Queues a mouse event for the next frame (the oldest go when 256 are waiting).
void ui_queue_mouse(const SDL_Event& ev);
// The band inside the frame being built (greyed when disabled), and the messages of a menu
// opening and closing.
void ui_band_draw(bool disabled);
// Every label of the band as shown, for the font atlas.
std::string ui_band_labels();

// A dialog shown modally in the main window by ui_dialog_run.
struct UiDialog {
  std::function<bool()> done;                            // true once it is to close
  // Once a frame before build: takes the frame's state and input, and returns every text it
  // shows now (UTF-8) but Cancel's, for the font atlas.
  std::function<std::vector<std::string>()> texts;
  std::function<void(SDL_Renderer*)> build;              // its ImGui window inside the frame
  std::function<bool(const SDL_Event&)> event;           // an event it takes itself: true if taken
};
// Runs the dialog in the main window until done(), as a box runs (the window paints on under
// it, the band greyed); false when it cannot be drawn (no window or renderer, another box or
// dialog up, not the main thread, no font).
bool ui_dialog_run(UiDialog& d);
// Begins a dialog's ImGui window inside the frame: centred, of the given size (at most the
// display's), focused, fixed, with the caption (UTF-8) in its title bar; `id` keeps it one window
// whatever its caption. End it with ImGui::End.
void ui_dialog_window_begin(const std::string& caption, const char* id, ImVec2 size);
// Draws the dialog's OK (labelled ok_label, greyed unless ok_enabled) and Cancel, as wide as a
// box's buttons, in its window's bottom right corner `pad` pixels in from the edges, and notes
// their rectangles under their labels; which of them was clicked.
struct UiOkCancel {
  bool ok = false, cancel = false;
};
UiOkCancel ui_dialog_ok_cancel(const std::string& ok_label, bool ok_enabled, float pad);
// Notes the rectangle of the last ImGui item under label, for host_ui_button_rect.
void ui_note_rect(const std::string& label);
// Notes a rectangle drawn without an item (screen pixels) under label.
void ui_note_rect(const std::string& label, ImVec2 min, ImVec2 max);
