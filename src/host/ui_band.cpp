// The main window's menu band, drawn with Dear ImGui across the top of the window on host/ui's
// context and renderer, in rows of its own above the client area (host/window's top inset). Its
// titles wrap to as many rows as the window's width needs, as a system menu bar's do. A click,
// Alt alone or F10 gives it the input; an access key ("&" marks it) opens a menu or
// chooses an entry, the arrows, Enter and Escape walk it; opening and closing a menu and choosing
// an entry post the window messages a menu sends. With its menus closed the band's pixels are
// kept in a texture and shown from it for as long as ImGui draws the same band.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/ui.h"
#include "host/ui_internal.h"
#include "host/window_sdl.h"

namespace {

constexpr int kRowHeight = 22;    // a row of titles: the font's 16 pixels and the frame padding
constexpr float kSpacing = 8;     // the band's item spacing: a title takes its text and twice this
constexpr int kMaxDepth = 8;      // nesting of menus followed for access keys
constexpr int kKeyQueue = 8;

// An entry as the band shows it, worked out once when the menu is set.
struct BandItem {
  std::string shown;   // the label without "&" and accelerator
  std::string accel;   // the text after the tab, shown at the right
  char key = 0;        // the access key (upper case), 0 for none
  int id = 0;
  bool separator = false, popup = false, right = false, enabled = true, checked = false;
  std::vector<BandItem> items;
  // A title's place in the band (top level only): its row, and its left end and width there.
  int row = 0;
  float x = 0, w = 0;
};

std::vector<BandItem> band;
std::string band_text;            // every label and accelerator as shown (the atlas's texts)
std::string band_font_key;        // band_text as the atlas keys it
// The titles' layout in rows, for the font and window width it was made with.
int band_rows = 1;
bool layout_valid = false;
const ImFont* layout_font = nullptr;
float layout_font_size = 0, layout_width = 0;
void (*height_watch)(int) = nullptr;   // told the band's height when its rows change
bool hooked = false;              // the overlay and the observer are installed
bool sliding = false;             // full screen: the band slides over the picture
bool slide_shown = false;

bool band_was_open = false;       // a menu of the band was open in the last frame
bool band_pressed = false;        // a mouse button went down on the band
bool alt_alone = false;           // Alt is down and no other key came since
bool arm_request = false;         // Alt alone or F10: the band takes the keyboard at its next frame
bool armed = false;               // the band has the keyboard with no menu open
int armed_index = 0;              // the top-level entry highlighted while armed
bool active = false;              // armed or a menu open in the last frame
bool close_request = false;       // Alt while active: every menu closes
bool escape_pressed = false;      // Escape went to an open menu
int nav_key = 0;                  // an arrow, Enter, Space or Escape for the armed band (scan code)
int walk_step = 0;                // Left (-1) or Right (+1) that moves an open menu to the next title
bool focus_on_submenu = false;    // the keyboard's entry in the innermost open menu opens a submenu
bool last_focus_on_submenu = false;
char key_queue[kKeyQueue];        // access keys waiting, one taken per frame
int key_count = 0;
// Key changes for ImGui's walk of an open menu (scan code, down), fed as the mouse's are: a key
// changes at most once per frame, so that a press and its release that arrive together are seen.
std::pair<int, bool> nav_events[32];
int nav_event_count = 0;

// The innermost open menu as indices from the top level: being drawn, and of the last frame.
int path[kMaxDepth];
int open_path[kMaxDepth], open_depth = 0;
int last_open_path[kMaxDepth], last_open_depth = 0;

// The entries' rectangles of the last frame (the first band_rect_count; kept for reuse).
std::vector<std::pair<std::string, HostRect>> band_rects;
size_t band_rect_count = 0;

// The band's pixels with its menus closed, and the draw data they were made from.
SDL_Texture* cache_tex = nullptr;
SDL_Renderer* cache_renderer = nullptr;
WinHandle cache_window = 0;       // the window whose renderer owns the texture
int cache_w = 0, cache_h = 0;
bool cache_valid = false;
std::vector<unsigned char> cache_data, frame_data;

bool band_visible() { return !band.empty() && (!sliding || slide_shown); }

int band_height() { return band_rows * kRowHeight; }

// An entry's label as shown: "&" marks the access key and is left out ("&&" is one "&"); the
// accelerator after a tab is kept apart.
BandItem make_item(const HostMenuItem& it) {
  BandItem b;
  b.id = it.id;
  b.separator = it.separator;
  b.popup = it.popup;
  b.right = it.right;
  b.enabled = it.enabled;
  b.checked = it.checked;
  if (!it.separator) {
    std::string text = it.label;
    size_t tab = text.find('\t');
    if (tab != std::string::npos) {
      b.accel = text.substr(tab + 1);
      text.resize(tab);
    }
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '&' && i + 1 < text.size()) {
        i++;
        unsigned char c = (unsigned char)text[i];
        if (c != '&' && c < 0x80 && !b.key) b.key = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
      b.shown.push_back(text[i]);
    }
  }
  for (const HostMenuItem& c : it.items) b.items.push_back(make_item(c));
  return b;
}

void collect_text(const std::vector<BandItem>& items, std::string& out) {
  for (const BandItem& it : items) {
    out += it.shown;
    out += it.accel;
    collect_text(it.items, out);
  }
}

void post_to_window(uint32_t msg, WParam wp, LParam lp) {
  if (WinHandle w = host_window_current()) host_post_message(w, msg, wp, lp);
}

void wake() {
  if (WinHandle w = host_window_current()) host_invalidate(w, nullptr);
}

void note_rect(const std::string& shown) {
  ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  if (band_rect_count == band_rects.size()) band_rects.emplace_back();
  auto& [label, rect] = band_rects[band_rect_count++];
  label.assign(shown);
  rect = HostRect{(int)mn.x, (int)mn.y, (int)(mx.x - mn.x), (int)(mx.y - mn.y)};
}

void note_open(int depth) {
  if (depth > kMaxDepth || depth <= open_depth) return;
  open_depth = depth;
  std::copy(path, path + depth, open_path);
}

// The entry of items that access key k picks: the first enabled one with that key, else -1.
int access_pick(const std::vector<BandItem>& items, char k) {
  for (size_t i = 0; i < items.size(); i++)
    if (!items[i].separator && items[i].enabled && items[i].key == k) return (int)i;
  return -1;
}

// The access key of this frame, taken from the queue.
char frame_key = 0;

// The entries of an open menu at depth (its path in path[0 .. depth)).
void band_items(const std::vector<BandItem>& items, int depth) {
  int pick = -1;
  if (frame_key && depth == last_open_depth && std::equal(path, path + depth, last_open_path)) {
    pick = access_pick(items, frame_key);
    frame_key = 0;
  }
  for (size_t i = 0; i < items.size(); i++) {
    const BandItem& it = items[i];
    ImGui::PushID((int)i);
    if (depth < kMaxDepth) path[depth] = (int)i;
    if (it.separator) {
      ImGui::Separator();
    } else if (it.popup) {
      if ((int)i == pick) ImGui::OpenPopup(it.shown.c_str());
      bool open = ImGui::BeginMenu(it.shown.c_str(), it.enabled);
      note_rect(it.shown);
      if (ImGui::IsItemFocused()) focus_on_submenu = true;
      if (open) {
        note_open(depth + 1);
        band_items(it.items, depth + 1);
        ImGui::EndMenu();
      }
    } else {
      bool chosen = ImGui::MenuItem(it.shown.c_str(), it.accel.empty() ? nullptr : it.accel.c_str(),
                                    it.checked, it.enabled);
      note_rect(it.shown);
      if ((int)i == pick) {
        chosen = true;
        ImGui::CloseCurrentPopup();   // closes the whole chain of menus
      }
      if (chosen) post_to_window(WM_COMMAND, (WParam)(uint32_t)it.id, 0);
    }
    ImGui::PopID();
  }
}

void highlight_item() {
  ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(mn, mx, ImGui::GetColorU32(ImGuiCol_HeaderHovered, 0.35f));
  dl->AddRect(mn, mx, ImGui::GetColorU32(ImGuiCol_HeaderActive));
}

// The next top-level entry from i in direction step that can be highlighted.
int next_top(int i, int step) {
  int n = (int)band.size();
  for (int k = 1; k <= n; k++) {
    int j = ((i + step * k) % n + n) % n;
    if (!band[(size_t)j].separator) return j;
  }
  return i;
}

// Left or Right in an open menu moves it to the title before or after, across the rows of the
// band, unless Left closes a submenu or Right opens the one whose entry has the keyboard (ImGui's
// own walk of those).
bool walks(int sc) {
  if (last_open_depth < 1) return false;
  if (sc == SDL_SCANCODE_LEFT) return last_open_depth == 1;
  return sc == SDL_SCANCODE_RIGHT && !last_focus_on_submenu;
}

void feed_keys(ImGuiIO& io) {
  int changed[32];
  int n_changed = 0, used = 0;
  for (; used < nav_event_count; used++) {
    auto [sc, down] = nav_events[used];
    if (std::find(changed, changed + n_changed, sc) != changed + n_changed) break;
    if (down && walks(sc)) {
      // Taken alone, in a frame of its own: what it does depends on the menus the keys before
      // it left open.
      if (n_changed == 0) {
        walk_step = sc == SDL_SCANCODE_LEFT ? -1 : 1;
        used++;
      }
      break;
    }
    changed[n_changed++] = sc;
    io.KeysDown[sc] = down;
  }
  std::copy(nav_events + used, nav_events + nav_event_count, nav_events);
  nav_event_count -= used;
}

// The band took a key: the mouse, wherever it rests, highlights nothing until it moves, so
// that it does not close the menu the keyboard opened.
void mouse_aside() { ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX); }

// Lays the titles out in rows of the given width as a system menu bar wraps them: a title goes on
// the row it fits in, else it starts the next one (alone when it is wider than the band), and the
// right-aligned titles take the right end of the last row, or of a row of their own. The number
// of rows.
int band_layout(const ImFont* font, float size, float width) {
  const float start = kSpacing;   // the bar's left margin
  float x = start, right = 0;
  int row = 0;
  for (BandItem& it : band) {
    it.w = 0;
    if (!it.separator) {
      // As ImGui measures a label: rounded up to whole pixels.
      it.w = std::floor(font->CalcTextSizeA(size, FLT_MAX, 0, it.shown.c_str()).x + 0.95f) + 2 * kSpacing;
    }
    if (it.right) {
      right += it.w;
      continue;
    }
    if (x > start && x + it.w > width) {
      row++;
      x = start;
    }
    it.row = row;
    it.x = x;
    x += it.w;
  }
  if (right > 0) {
    if (x > start && x + right > width) {
      row++;
      x = start;
    }
    float rx = std::max(x, width - right);
    for (BandItem& it : band) {
      if (!it.right) continue;
      it.row = row;
      it.x = rx;
      rx += it.w;
    }
  }
  return row + 1;
}

// The font atlas on r made for the band's labels, built again when it was made for other texts;
// false when it cannot be built.
bool band_font(SDL_Renderer* r) { return ui_font_ready(r, band_font_key) || ui_build_font(r, {band_text}); }

void apply_inset();

// Lays the band out again when its entries, the font or the window's width changed since; a new
// number of rows changes the window's top inset and is told to the height's watcher.
void band_relayout(const ImFont* font, float size, float width) {
  if (band.empty() || !font || width <= 0) return;
  if (layout_valid && font == layout_font && size == layout_font_size && width == layout_width) return;
  layout_valid = true;
  layout_font = font;
  layout_font_size = size;
  layout_width = width;
  int rows = band_layout(font, size, width);
  if (rows == band_rows) return;
  band_rows = rows;
  cache_valid = false;
  apply_inset();
  if (height_watch) height_watch(band_height());
}

// The layout for the window as it is now, outside a frame, measured with the band's font (the
// atlas is made for the band's labels unless a box or dialog holds it).
void band_relayout_now() {
  SDL_Renderer* r = host_window_renderer();
  int pw = 0;
  host_window_pixel_size(&pw, nullptr);
  if (band.empty() || !r || pw <= 0) return;
  ui_ensure_context();
  if (ImGui::GetCurrentContext()->WithinFrameScope) return;   // the frame lays it out itself
  if (!host_ui_box_active()) band_font(r);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (!atlas->IsBuilt() || atlas->Fonts.empty()) return;
  const ImFont* f = atlas->Fonts[0];
  band_relayout(f, f->FontSize, (float)pw);
}

// A band no longer shown: its menus close, the keys waiting for it and its entries'
// rectangles are forgotten.
void drop_menu_state() {
  nav_event_count = 0;
  walk_step = 0;
  band_was_open = band_pressed = armed = close_request = escape_pressed = false;
  key_count = 0;
  nav_key = 0;
  open_depth = last_open_depth = 0;
  band_rect_count = 0;
  if (active) post_to_window(WM_MENUSELECT, 0xFFFF0000u, 0);   // the menu closed
  active = false;
}

}  // namespace

// Every label of the band as shown, for the font atlas.
std::string ui_band_labels() { return band_text; }

// The band inside the frame being built: its rows of titles, the keyboard's walk of it, and the
// messages of a menu opening and closing.
void ui_band_draw(bool disabled) {
  band_rect_count = 0;
  open_depth = 0;
  frame_key = 0;
  focus_on_submenu = false;
  if (!band_visible()) {
    walk_step = 0;
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  band_relayout(ImGui::GetFont(), ImGui::GetFontSize(), io.DisplaySize.x);
  int top_pick = -1;
  // The title an open menu moves to by Left or Right: every other menu closes and the title's own
  // menu opens. (The mouse moves an open menu to another title through ImGui, on any row.)
  int switch_to = -1;
  if (!disabled) {
    if (arm_request && !band_was_open) {
      armed = true;
      armed_index = next_top(-1, 1);
    }
    if (key_count > 0) {
      frame_key = key_queue[0];
      std::memmove(key_queue, key_queue + 1, (size_t)--key_count);
      if (last_open_depth == 0) {
        top_pick = access_pick(band, frame_key);
        frame_key = 0;
      }
    }
    if (armed && nav_key) {
      switch (nav_key) {
        case SDL_SCANCODE_LEFT: armed_index = next_top(armed_index, -1); break;
        case SDL_SCANCODE_RIGHT: armed_index = next_top(armed_index, 1); break;
        case SDL_SCANCODE_ESCAPE: armed = false; break;
        default:
          if (band[(size_t)armed_index].enabled) top_pick = armed_index;   // down, up, Enter, Space
          break;
      }
    }
    if (walk_step && band_was_open && last_open_depth >= 1) {
      switch_to = next_top(last_open_path[0], walk_step);
      if (band[(size_t)switch_to].popup && band[(size_t)switch_to].enabled) top_pick = switch_to;
    }
  }
  walk_step = 0;
  arm_request = false;
  nav_key = 0;
  if (disabled) ImGui::BeginDisabled();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kSpacing, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kSpacing, 4));
  bool any_open = false;
  bool chosen_on_bar = false;   // a command of the bar chosen with no menu open before
  // Each row is a bar of its own across the window, stacked from the top as ImGui's main menu
  // bar is placed.
  ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImGuiWindowFlags row_flags =
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar;
  for (int row = 0; row < band_rows; row++) {
    char name[24];
    std::snprintf(name, sizeof name, "##band%d", row);
    if (ImGui::BeginViewportSideBar(name, viewport, ImGuiDir_Up, (float)kRowHeight, row_flags) &&
        ImGui::BeginMenuBar()) {
      for (size_t i = 0; i < band.size(); i++) {
        const BandItem& it = band[i];
        if (it.row != row || it.separator) continue;   // a top-level separator has no place in a band
        ImGui::PushID((int)i);
        path[0] = (int)i;
        ImGui::SetCursorPosX(it.x);
        if (it.popup) {
          if ((int)i == top_pick) ImGui::OpenPopup(it.shown.c_str());
          bool open = ImGui::BeginMenu(it.shown.c_str(), it.enabled);
          note_rect(it.shown);
          if (armed && (int)i == armed_index) highlight_item();
          if (open && switch_to >= 0 && (int)i != switch_to) {
            ImGui::CloseCurrentPopup();
            ImGui::EndMenu();
          } else if (open) {
            any_open = true;
            note_open(1);
            if (close_request) ImGui::CloseCurrentPopup();
            band_items(it.items, 1);
            ImGui::EndMenu();
          }
        } else {
          bool chosen = ImGui::MenuItem(it.shown.c_str(), nullptr, it.checked, it.enabled);
          note_rect(it.shown);
          if (armed && (int)i == armed_index) highlight_item();
          if ((int)i == top_pick) chosen = true;
          if (chosen) {
            if (!active) {
              // Chosen straight from the bar (a click, or Alt with its key): a menu still opens
              // and closes around the command, so the menu is refreshed first and a kept bar goes.
              post_to_window(WM_INITMENU, 0, 0);
              post_to_window(WM_MENUSELECT, (WParam)(uint32_t)it.id, 1);
              chosen_on_bar = true;
            }
            armed = false;
            post_to_window(WM_COMMAND, (WParam)(uint32_t)it.id, 0);
          }
        }
        ImGui::PopID();
      }
      ImGui::EndMenuBar();
    }
    ImGui::End();
  }
  ImGui::PopStyleVar(2);
  if (disabled) ImGui::EndDisabled();
  if (close_request) armed = false;
  close_request = false;
  if (any_open) {
    armed = false;
  } else if (switch_to >= 0) {
    // Left or Right onto a title without a menu: the band keeps the keyboard with it highlighted.
    armed = true;
    armed_index = switch_to;
  } else if (band_was_open && escape_pressed && last_open_depth >= 1) {
    // Escape closed a menu: the band keeps the keyboard with that menu's title highlighted.
    armed = true;
    armed_index = last_open_path[0];
  }
  escape_pressed = false;
  bool now_active = armed || any_open;
  bool was_active = active || chosen_on_bar;
  if (now_active && !was_active) {
    post_to_window(WM_INITMENU, 0, 0);
    post_to_window(WM_MENUSELECT, 0x00100000u, 1);   // a popup of the band highlighted
  } else if (!now_active && was_active) {
    post_to_window(WM_MENUSELECT, 0xFFFF0000u, 0);   // the menu closed
    for (bool& k : io.KeysDown) k = false;
    nav_event_count = 0;
  }
  active = now_active;
  band_was_open = any_open;
  last_open_depth = open_depth;
  last_focus_on_submenu = focus_on_submenu;
  std::copy(open_path, open_path + open_depth, last_open_path);
}

namespace {

template <class T>
void put(std::vector<unsigned char>& out, const T& v) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Lets the kept texture go: destroyed while its window's renderer lives, else only forgotten
// (it went with that renderer).
void cache_release() {
  if (cache_tex && cache_window == host_window_current()) SDL_DestroyTexture(cache_tex);
  cache_tex = nullptr;
  cache_renderer = nullptr;
  cache_window = 0;
  cache_w = cache_h = 0;
  cache_valid = false;
  cache_data.clear();
}

// The band's draw data with its menus closed, shown through the kept texture: drawn into it
// again only when the data differ from the last frame's (a highlight, a check, a new menu).
// False when the texture cannot be used; the caller then draws the data itself.
bool band_present_cached(SDL_Renderer* r, ImDrawData* dd, int w) {
  if (!dd || dd->CmdListsCount < 1 || !SDL_RenderTargetSupported(r)) return false;
  int h = band_height();
  frame_data.clear();
  put(frame_data, w);
  put(frame_data, h);
  put(frame_data, dd->DisplayPos);
  // One draw list per row of the band.
  for (int n = 0; n < dd->CmdListsCount; n++) {
    const ImDrawList* cl = dd->CmdLists[n];
    put(frame_data, cl->CmdBuffer.Size);
    for (const ImDrawCmd& c : cl->CmdBuffer) {
      if (c.UserCallback) return false;
      put(frame_data, c.ClipRect);
      put(frame_data, c.TextureId);
      put(frame_data, c.VtxOffset);
      put(frame_data, c.IdxOffset);
      put(frame_data, c.ElemCount);
    }
    put(frame_data, cl->VtxBuffer.Size);
    const unsigned char* vb = reinterpret_cast<const unsigned char*>(cl->VtxBuffer.Data);
    const unsigned char* ib = reinterpret_cast<const unsigned char*>(cl->IdxBuffer.Data);
    frame_data.insert(frame_data.end(), vb, vb + (size_t)cl->VtxBuffer.Size * sizeof(ImDrawVert));
    frame_data.insert(frame_data.end(), ib, ib + (size_t)cl->IdxBuffer.Size * sizeof(ImDrawIdx));
  }
  WinHandle win = host_window_current();
  if (!cache_tex || cache_window != win || cache_renderer != r || cache_w != w || cache_h != h) {
    cache_release();
    cache_tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!cache_tex) return false;
    cache_window = win;
    cache_renderer = r;
    cache_w = w;
    cache_h = h;
    // The band is opaque: its pixels replace what lies beneath.
    SDL_SetTextureBlendMode(cache_tex, SDL_BLENDMODE_NONE);
  }
  if (!cache_valid || frame_data != cache_data) {
    SDL_Texture* old = SDL_GetRenderTarget(r);
    if (SDL_SetRenderTarget(r, cache_tex) != 0) return false;
    Uint8 cr, cg, cb, ca;
    SDL_GetRenderDrawColor(r, &cr, &cg, &cb, &ca);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    ui_render_draw_data(r, dd);
    SDL_SetRenderTarget(r, old);
    cache_data.swap(frame_data);
    cache_valid = true;
  }
  SDL_Rect dst{0, 0, w, h};
  SDL_RenderCopy(r, cache_tex, nullptr, &dst);
  return true;
}

// One ImGui frame on the window's renderer: the band alone (a box's frames draw the band
// themselves), or nothing (the benchmarks' reference).
void window_frame(SDL_Renderer* r, bool with_band) {
  WinHandle w = host_window_current();
  if (host_ui_box_active() || !w || !r) return;
  ui_ensure_context();
  if (!band_font(r)) return;
  int pw = 0, ph = 0;
  host_window_pixel_size(&pw, &ph);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2((float)std::max(pw, 1), (float)std::max(ph, 1));
  static uint32_t last = 0;
  uint32_t now = host_time_ms();
  io.DeltaTime = last && now != last ? (float)(now - last) / 1000.0f : 1.0f / 60.0f;
  last = now;
  ui_feed_mouse(io);
  if (with_band) feed_keys(io);
  ImGui::NewFrame();
  if (with_band) ui_band_draw(false);
  ImGui::Render();
  ImDrawData* dd = ImGui::GetDrawData();
  if (!with_band || band_was_open || !band_present_cached(r, dd, std::max(pw, 1)))
    ui_render_draw_data(r, dd);
}

void band_overlay(SDL_Renderer* r, void*) {
  if (band_visible()) window_frame(r, true);
}

// The access key of an SDL key: letters (upper case) and digits, else 0.
char key_letter(SDL_Keycode k) {
  if (k >= 'a' && k <= 'z') return (char)(k - 'a' + 'A');
  if (k >= '0' && k <= '9') return (char)k;
  return 0;
}

// Mouse input on the band (or anywhere while one of its menus is open) and keys while it has
// the keyboard belong to the band; Alt pressed and released alone, or F10, gives it the keyboard,
// Alt with an access key of the band opens that menu. Alt is followed without a band too: a kept
// menu comes back on Alt's press and takes the keyboard at its release.
int band_observe(const SDL_Event& ev, void*) {
  // A new width may take the titles to more rows or fewer.
  if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && host_window_sdl() &&
      ev.window.windowID == SDL_GetWindowID(host_window_sdl()))
    band_relayout_now();
  if (host_ui_box_active()) return 0;
  if (ev.type == SDL_RENDER_TARGETS_RESET || ev.type == SDL_RENDER_DEVICE_RESET) cache_valid = false;
  bool visible = band_visible();
  if (visible) ui_ensure_context();
  bool keyboard = active || arm_request;
  const int band_h = band_height();
  auto queue = [&] {
    ui_queue_mouse(ev);
    wake();
  };
  switch (ev.type) {
    case SDL_MOUSEMOTION:
      if (!visible) return 0;
      // Motion off the band still reaches it once, so that its highlight ends.
      if (band_was_open || ev.motion.y < band_h || ImGui::GetIO().MousePos.y < band_h) queue();
      return band_was_open ? 1 : 0;
    case SDL_MOUSEBUTTONDOWN:
      if (!visible) return 0;
      if (armed && !band_was_open && ev.button.y >= band_h) {
        armed = false;   // a click elsewhere takes the keyboard from the band
        wake();
      }
      if (!band_was_open && ev.button.y >= band_h) return 0;
      band_pressed = true;
      queue();
      return 1;
    case SDL_MOUSEBUTTONUP: {
      if (!visible || (!band_pressed && !band_was_open)) return 0;
      band_pressed = false;
      queue();
      // The release of a press that the game had is the game's too.
      uint32_t bit = 0;
      if (ev.button.button == SDL_BUTTON_LEFT) bit = MK_LBUTTON;
      else if (ev.button.button == SDL_BUTTON_RIGHT) bit = MK_RBUTTON;
      else if (ev.button.button == SDL_BUTTON_MIDDLE) bit = MK_MBUTTON;
      return (host_mouse_flags() & bit) ? 0 : 1;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = ev.type == SDL_KEYDOWN;
      SDL_Keycode k = ev.key.keysym.sym;
      if (k == SDLK_LALT || k == SDLK_RALT) {
        if (down && !ev.key.repeat) {
          alt_alone = true;
        } else if (!down && alt_alone) {
          alt_alone = false;
          if (active) close_request = true;   // Alt again leaves the band
          else arm_request = true;
          wake();
        }
        return visible && active && down ? 1 : 0;
      }
      if (down) alt_alone = false;
      if (!visible) return 0;
      if (down && k == SDLK_F10 && !ev.key.repeat) {
        if (keyboard) close_request = true;   // F10 again leaves the band
        else arm_request = true;
        wake();
        return keyboard ? 1 : 0;
      }
      char letter = key_letter(k);
      if (down && letter && (keyboard || (ev.key.keysym.mod & KMOD_ALT))) {
        if (!keyboard && access_pick(band, letter) < 0) return 0;   // Alt+key of no menu: the game's
        if (key_count < kKeyQueue) key_queue[key_count++] = letter;
        mouse_aside();
        wake();
        return 1;
      }
      if (!keyboard) return 0;
      int sc = (int)ev.key.keysym.scancode;
      if (down) mouse_aside();
      if (!band_was_open) {
        // The armed band walks its top level itself.
        if (down && (sc == SDL_SCANCODE_LEFT || sc == SDL_SCANCODE_RIGHT || sc == SDL_SCANCODE_UP ||
                     sc == SDL_SCANCODE_DOWN || sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER ||
                     sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_ESCAPE))
          nav_key = sc;
      } else {
        if (down && sc == SDL_SCANCODE_ESCAPE) escape_pressed = true;
        if (sc >= 0 && sc < 512 && nav_event_count < 32) nav_events[nav_event_count++] = {sc, down};
      }
      wake();
      // Releases reach the window too, so that no key whose press the game saw stays down.
      return down ? 1 : 0;
    }
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return visible && keyboard ? 1 : 0;
    default:
      return 0;
  }
}

void apply_inset() {
  // In a window the band's rows are added above the client area; sliding in full screen, they
  // are taken from its top.
  host_window_set_top_inset(band_visible() ? band_height() : 0, !sliding);
  if (!band_visible()) drop_menu_state();
}

}  // namespace

void host_ui_menu_set(const std::vector<HostMenuItem>& bar) {
  band.clear();
  for (const HostMenuItem& it : bar) band.push_back(make_item(it));
  band_text.clear();
  collect_text(band, band_text);
  band_font_key = band_text + '\n';
  layout_valid = false;
  cache_valid = false;
  if (armed_index >= (int)band.size()) armed_index = 0;
  if (!hooked) {
    hooked = true;
    host_window_add_overlay(band_overlay, nullptr, HOST_OVERLAY_BAND);
    host_window_add_observer(band_observe, nullptr);
  }
  if (band.empty()) cache_release();
  band_relayout_now();
  apply_inset();   // an empty band is not shown: its menu state and rectangles go
  wake();
}

void host_ui_menu_slide(bool on, bool shown) {
  sliding = on;
  slide_shown = on && shown;
  if (sliding && !slide_shown) arm_request = false;   // Alt waits for no band that is hidden
  apply_inset();
  wake();
}

int host_ui_menu_height() { return band_height(); }

void host_ui_menu_height_watch(void (*fn)(int height)) {
  height_watch = fn;
  if (fn) fn(band_height());
}

bool host_ui_menu_open() { return active; }

bool host_ui_menu_item_rect(const char* label_utf8, HostRect* out) {
  for (size_t i = 0; i < band_rect_count; i++) {
    const auto& [label, rect] = band_rects[i];
    if (label == label_utf8) {
      if (out) *out = rect;
      return true;
    }
  }
  return false;
}

void host_ui_empty_frame() { window_frame(host_window_renderer(), false); }
