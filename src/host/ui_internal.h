// What the files of host/ui share: the ImGui context, the font atlas, the renderer of ImGui's
// draw data and the mouse queue (src/host/ui.cpp), and the menu band that a box's frames draw
// greyed (src/host/ui_band.cpp). Not part of the host API.
#pragma once
#include <imgui.h>

#include <string>
#include <vector>

#include "host/window_sdl.h"

// Creates the ImGui context and its style once.
void ui_ensure_context();
// Builds the font atlas with the characters of texts on renderer r, for the current window.
bool ui_build_font(SDL_Renderer* r, const std::vector<std::string>& texts);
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
