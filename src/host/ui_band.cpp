// The main window's menu band, drawn with Dear ImGui across the top of the window on host/ui's
// context and renderer: a click, Alt alone or F10 opens it, the arrows, Enter and Escape walk it;
// opening and closing a menu and choosing an entry post the window messages a menu sends.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/ui.h"
#include "host/ui_internal.h"
#include "host/window_sdl.h"

namespace {

constexpr int kBandHeight = 22;   // the font's 16 pixels and the frame padding above and below

std::vector<HostMenuItem> menu_bar;
bool band_was_open = false;       // a menu of the band was open in the last frame
bool band_pressed = false;        // a mouse button went down on the band
bool band_keyboard = false;       // Alt or F10 handed the band the keyboard
bool alt_alone = false;           // Alt is down and no other key came since
std::vector<std::pair<std::string, HostRect>> band_rects;

// The label as shown: "&" marks the access key and is left out ("&&" is one "&"); the
// accelerator after a tab is returned apart.
std::string shown_label(const std::string& label, std::string* accel) {
  std::string text = label;
  size_t tab = text.find('\t');
  if (accel) *accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
  if (tab != std::string::npos) text.resize(tab);
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size()) i++;
    out.push_back(text[i]);
  }
  return out;
}

void band_collect_labels(const std::vector<HostMenuItem>& items, std::string& out) {
  for (const HostMenuItem& it : items) {
    out += it.label;
    if (it.popup) band_collect_labels(it.items, out);
  }
}

void post_to_window(uint32_t msg, WParam wp, LParam lp) {
  if (WinHandle w = host_window_current()) host_post_message(w, msg, wp, lp);
}

void note_rect(const std::string& shown) {
  ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  band_rects.emplace_back(shown, HostRect{(int)mn.x, (int)mn.y, (int)(mx.x - mn.x), (int)(mx.y - mn.y)});
}

void band_items(const std::vector<HostMenuItem>& items) {
  for (size_t i = 0; i < items.size(); i++) {
    const HostMenuItem& it = items[i];
    ImGui::PushID((int)i);
    if (it.separator) {
      ImGui::Separator();
    } else if (it.popup) {
      std::string text = shown_label(it.label, nullptr);
      bool open = ImGui::BeginMenu(text.c_str(), it.enabled);
      note_rect(text);
      if (open) {
        band_items(it.items);
        ImGui::EndMenu();
      }
    } else {
      std::string accel;
      std::string text = shown_label(it.label, &accel);
      bool chosen = ImGui::MenuItem(text.c_str(), accel.empty() ? nullptr : accel.c_str(), it.checked, it.enabled);
      note_rect(text);
      if (chosen) post_to_window(WM_COMMAND, (WParam)(uint32_t)it.id, 0);
    }
    ImGui::PopID();
  }
}

}  // namespace

// Every label of the band, for the font atlas.
std::string ui_band_labels() {
  std::string out;
  band_collect_labels(menu_bar, out);
  return shown_label(out, nullptr);
}

// The band inside the frame being built: its entries, and the messages of a menu opening and
// closing.
void ui_band_draw(bool disabled) {
  band_rects.clear();
  if (menu_bar.empty()) return;
  if (disabled) ImGui::BeginDisabled();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 4));
  bool any_open = false;
  if (ImGui::BeginMainMenuBar()) {
    float right_width = 0;
    for (const HostMenuItem& it : menu_bar)
      if (it.right) right_width += ImGui::CalcTextSize(shown_label(it.label, nullptr).c_str()).x +
                                   ImGui::GetStyle().ItemSpacing.x * 2;
    bool first = true;
    for (size_t i = 0; i < menu_bar.size(); i++) {
      const HostMenuItem& it = menu_bar[i];
      ImGui::PushID((int)i);
      std::string text = shown_label(it.label, nullptr);
      if (it.right && right_width > 0) {
        float x = ImGui::GetWindowWidth() - right_width;
        if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
        right_width = 0;
      }
      if (it.popup) {
        if (band_keyboard && first && !band_was_open) ImGui::OpenPopup(text.c_str());
        first = false;
        bool open = ImGui::BeginMenu(text.c_str(), it.enabled);
        note_rect(text);
        if (open) {
          any_open = true;
          band_items(it.items);
          ImGui::EndMenu();
        }
      } else {
        bool chosen = ImGui::MenuItem(text.c_str(), nullptr, it.checked, it.enabled);
        note_rect(text);
        if (chosen) post_to_window(WM_COMMAND, (WParam)(uint32_t)it.id, 0);
      }
      ImGui::PopID();
    }
    ImGui::EndMainMenuBar();
  }
  ImGui::PopStyleVar(2);
  if (disabled) ImGui::EndDisabled();
  band_keyboard = false;
  if (any_open && !band_was_open) {
    post_to_window(WM_INITMENU, 0, 0);
    post_to_window(WM_MENUSELECT, 0x00100000u, 1);   // a popup of the band highlighted
  } else if (!any_open && band_was_open) {
    post_to_window(WM_MENUSELECT, 0xFFFF0000u, 0);   // the menu closed
    ImGuiIO& io = ImGui::GetIO();
    for (bool& k : io.KeysDown) k = false;
  }
  band_was_open = any_open;
}

namespace {

// One ImGui frame on the window's renderer: the band alone (a box's frames draw the band
// themselves), or nothing (the benchmarks' reference).
void window_frame(SDL_Renderer* r, bool with_band) {
  WinHandle w = host_window_current();
  if (host_ui_box_active() || !w || !r) return;
  ui_ensure_context();
  std::string labels = ui_band_labels();
  if (!ui_font_ready(r, labels + '\n') && !ui_build_font(r, {labels})) return;
  int cw = 0, ch = 0;
  host_window_client_size(w, &cw, &ch);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2((float)std::max(cw, 1), (float)std::max(ch, 1));
  static uint32_t last = 0;
  uint32_t now = host_time_ms();
  io.DeltaTime = last && now != last ? (float)(now - last) / 1000.0f : 1.0f / 60.0f;
  last = now;
  ui_feed_mouse(io);
  ImGui::NewFrame();
  if (with_band) ui_band_draw(false);
  ImGui::Render();
  ui_render_draw_data(r, ImGui::GetDrawData());
}

void band_overlay(SDL_Renderer* r, void*) {
  if (!menu_bar.empty()) window_frame(r, true);
}

// Mouse input on the band (or anywhere while one of its menus is open) and keys while a menu is
// open belong to the band; Alt pressed and released alone, or F10, opens its first menu.
int band_observe(const SDL_Event& ev, void*) {
  if (host_ui_box_active() || menu_bar.empty()) return 0;
  ui_ensure_context();
  WinHandle w = host_window_current();
  auto wake = [&] {
    if (w) host_invalidate(w, nullptr);
  };
  auto queue = [&] {
    ui_queue_mouse(ev);
    wake();
  };
  switch (ev.type) {
    case SDL_MOUSEMOTION:
      // Motion off the band still reaches it once, so that its highlight ends.
      if (band_was_open || ev.motion.y < kBandHeight || ImGui::GetIO().MousePos.y < kBandHeight) queue();
      return band_was_open ? 1 : 0;
    case SDL_MOUSEBUTTONDOWN:
      if (!band_was_open && ev.button.y >= kBandHeight) return 0;
      band_pressed = true;
      queue();
      return 1;
    case SDL_MOUSEBUTTONUP:
      if (!band_pressed && !band_was_open) return 0;
      band_pressed = false;
      queue();
      return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = ev.type == SDL_KEYDOWN;
      SDL_Keycode k = ev.key.keysym.sym;
      if (k == SDLK_LALT || k == SDLK_RALT) {
        if (down && !ev.key.repeat) {
          alt_alone = true;
        } else if (!down && alt_alone) {
          alt_alone = false;
          if (!band_was_open) band_keyboard = true;
          wake();
        }
        return band_was_open ? 1 : 0;
      }
      if (down) alt_alone = false;
      if (down && k == SDLK_F10 && !ev.key.repeat && !band_was_open) {
        band_keyboard = true;
        wake();
        return 0;
      }
      if (!band_was_open) return 0;
      int sc = (int)ev.key.keysym.scancode;
      if (sc >= 0 && sc < 512) ImGui::GetIO().KeysDown[sc] = down;
      wake();
      return 1;
    }
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return band_was_open ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

void host_ui_menu_set(const std::vector<HostMenuItem>& bar) {
  bool had = !menu_bar.empty();
  menu_bar = bar;
  if (!had && !menu_bar.empty()) {
    host_window_add_overlay(band_overlay, nullptr, HOST_OVERLAY_BAND);
    host_window_add_observer(band_observe, nullptr);
  } else if (had && menu_bar.empty()) {
    host_window_remove_overlay(band_overlay, nullptr);
    host_window_remove_observer(band_observe, nullptr);
    band_was_open = band_pressed = band_keyboard = false;
    band_rects.clear();
  }
  if (WinHandle w = host_window_current()) host_invalidate(w, nullptr);
}

int host_ui_menu_height() { return kBandHeight; }

bool host_ui_menu_open() { return band_was_open; }

bool host_ui_menu_item_rect(const char* label_utf8, HostRect* out) {
  for (auto& [label, rect] : band_rects) {
    if (label == label_utf8) {
      if (out) *out = rect;
      return true;
    }
  }
  return false;
}

void host_ui_empty_frame() { window_frame(host_window_renderer(), false); }
