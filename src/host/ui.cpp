// Message boxes with Dear ImGui in the main window. Input comes from the window's SDL events
// (through an observer of host/window) and is fed to ImGui here; the draw data is rendered by
// our own small renderer on the window's SDL renderer, as the overlay of every frame shown.
#include "host/ui.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <vector>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/msgbox.h"
#include "host/signal.h"
#include "host/window_sdl.h"

namespace {

struct Box {
  std::string text, caption;   // UTF-8
  unsigned flags = 0;
  std::vector<HostBoxButton> buttons;
  int answer = -1;
  int enter_answer = IDOK;
  int escape_answer = -1;      // -1: Escape does nothing
};

ImGuiContext* ctx = nullptr;
SDL_Texture* font_tex = nullptr;
SDL_Renderer* font_tex_owner = nullptr;
WinHandle font_window = 0;    // the window whose renderer owns the texture
std::string font_key;         // the texts the atlas was built for
ImVector<ImWchar> glyph_ranges;
bool have_font_path = false;
std::string font_path;

Box* box = nullptr;           // the box being shown
bool frame_ready = false;     // draw data of this frame is waiting for the overlay
std::deque<SDL_Event> pending_mouse;
int wheel_steps = 0;
std::vector<std::pair<std::string, HostRect>> button_rects;
HostUiFrameHook frame_hook = nullptr;
void* frame_hook_user = nullptr;
Uint32 own_window_id = 0;     // the box's own window before the main window exists
ImVec2 box_size;              // the box's size in the last frame

void layout_buttons(Box& b) {
  std::span<const HostBoxButton> bs = host_box_buttons(b.flags);
  b.buttons.assign(bs.begin(), bs.end());
  switch (b.flags & 0xF) {
    case MB_OKCANCEL: b.enter_answer = IDOK; b.escape_answer = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE: b.enter_answer = IDABORT; b.escape_answer = -1; break;
    case MB_YESNOCANCEL: b.enter_answer = IDYES; b.escape_answer = IDCANCEL; break;
    case MB_YESNO: b.enter_answer = IDYES; b.escape_answer = -1; break;
    case MB_RETRYCANCEL: b.enter_answer = IDRETRY; b.escape_answer = IDCANCEL; break;
    default: b.enter_answer = IDOK; b.escape_answer = IDOK; break;
  }
}

std::string find_font() {
  if (have_font_path) return font_path;
  have_font_path = true;
  // A private configuration, released after the search: the box keeps no fontconfig state.
  FcConfig* cfg = FcInitLoadConfigAndFonts();
  if (!cfg) return font_path;
  static const char* const families[] = {"IPAGothic", "IPAPGothic", "IPAexGothic", "IPAMincho"};
  for (const char* fam : families) {
    FcPattern* pat = FcNameParse((const FcChar8*)fam);
    if (!pat) continue;
    FcPatternAddString(pat, FC_LANG, (const FcChar8*)"ja");
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(cfg, pat, &res);
    FcChar8* file = nullptr;
    FcChar8* got = nullptr;
    bool ok = false;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(m, FC_FAMILY, 0, &got) == FcResultMatch) {
      // Only a font of the asked family: fontconfig answers every query with something.
      std::string g = (const char*)got;
      ok = g.rfind("IPA", 0) == 0;
      if (ok) font_path = (const char*)file;
    }
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    if (ok) break;
  }
  FcConfigDestroy(cfg);
  return font_path;
}

// The font atlas holds only the characters shown (the box's and the menu band's): building the
// whole Japanese range for one message would take far longer than showing it.
// The texture goes with its window's renderer: one of a window that is gone is only forgotten.
void font_release() {
  if (font_tex && font_window == host_window_current()) SDL_DestroyTexture(font_tex);
  font_tex = nullptr;
  font_tex_owner = nullptr;
  font_window = 0;
  font_key.clear();
}

bool build_font(SDL_Renderer* r, const std::vector<std::string>& texts) {
  font_release();
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder rb;
  rb.AddRanges(io.Fonts->GetGlyphRangesDefault());
  for (const std::string& t : texts) rb.AddText(t.c_str());
  rb.AddText("・…？！");
  glyph_ranges.clear();
  rb.BuildRanges(&glyph_ranges);
  std::string path = find_font();
  ImFont* f = nullptr;
  if (!path.empty()) {
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.PixelSnapH = true;
    f = io.Fonts->AddFontFromFileTTF(path.c_str(), 16.0f, &cfg, glyph_ranges.Data);
  }
  if (!f) io.Fonts->AddFontDefault();
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  if (!px || w <= 0 || h <= 0) return false;
  font_tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!font_tex) return false;
  font_tex_owner = r;
  font_window = host_window_current();
  for (const std::string& t : texts) font_key += t + '\n';
  SDL_UpdateTexture(font_tex, nullptr, px, w * 4);
  SDL_SetTextureBlendMode(font_tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(font_tex, SDL_ScaleModeLinear);
  io.Fonts->SetTexID((ImTextureID)font_tex);
  return true;
}

void ensure_context() {
  if (ctx) return;
  ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendPlatformName = "velmar";
  io.BackendRendererName = "velmar_sdl_geometry";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // The band's menus are walked with the arrows, Enter and Escape (keys by SDL scan code).
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  ImGui::StyleColorsLight();
  ImGuiStyle& st = ImGui::GetStyle();
  st.WindowRounding = 4.0f;
  st.FrameRounding = 3.0f;
  st.WindowPadding = ImVec2(16, 14);
  st.ItemSpacing = ImVec2(10, 10);
}

// Draws ImGui's draw data with the SDL renderer: one geometry call per command, clipped to the
// command's rectangle. The renderer's own state is put back afterwards.
void render_draw_data(SDL_Renderer* r, ImDrawData* dd) {
  if (!dd || dd->CmdListsCount == 0) return;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  if (lw || lh) SDL_RenderSetLogicalSize(r, 0, 0);
  SDL_Rect old_vp;
  SDL_RenderGetViewport(r, &old_vp);
  SDL_bool old_clip_on = SDL_RenderIsClipEnabled(r);
  SDL_Rect old_clip;
  SDL_RenderGetClipRect(r, &old_clip);
  SDL_RenderSetViewport(r, nullptr);
  ImVec2 off = dd->DisplayPos;
  for (int n = 0; n < dd->CmdListsCount; n++) {
    const ImDrawList* cl = dd->CmdLists[n];
    const ImDrawVert* vb = cl->VtxBuffer.Data;
    const ImDrawIdx* ib = cl->IdxBuffer.Data;
    for (int c = 0; c < cl->CmdBuffer.Size; c++) {
      const ImDrawCmd& cmd = cl->CmdBuffer[c];
      if (cmd.UserCallback) {
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(cl, &cmd);
        continue;
      }
      float x0 = cmd.ClipRect.x - off.x, y0 = cmd.ClipRect.y - off.y;
      float x1 = cmd.ClipRect.z - off.x, y1 = cmd.ClipRect.w - off.y;
      if (x1 <= x0 || y1 <= y0) continue;
      SDL_Rect clip{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
      SDL_RenderSetClipRect(r, &clip);
      const ImDrawVert* v = vb + cmd.VtxOffset;
      int nv = cl->VtxBuffer.Size - (int)cmd.VtxOffset;
      SDL_RenderGeometryRaw(r, (SDL_Texture*)cmd.GetTexID(), &v->pos.x, (int)sizeof(ImDrawVert),
                            (const SDL_Color*)&v->col, (int)sizeof(ImDrawVert), &v->uv.x,
                            (int)sizeof(ImDrawVert), nv, ib + cmd.IdxOffset, (int)cmd.ElemCount,
                            (int)sizeof(ImDrawIdx));
    }
  }
  SDL_RenderSetViewport(r, &old_vp);
  SDL_RenderSetClipRect(r, old_clip_on ? &old_clip : nullptr);
  if (lw || lh) SDL_RenderSetLogicalSize(r, lw, lh);
}

void overlay(SDL_Renderer* r, void*) {
  if (!box || !frame_ready || r != font_tex_owner) return;
  render_draw_data(r, ImGui::GetDrawData());
}

int observe(const SDL_Event& ev, void*) {
  if (!box) return 0;
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      // Closing the box's own window answers as Escape does (or with the last button).
      if (!own_window_id || ev.window.windowID != own_window_id) return 0;
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
        box->answer = box->escape_answer >= 0 ? box->escape_answer : box->buttons.back().answer;
      return 1;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      pending_mouse.push_back(ev);
      return 1;
    case SDL_MOUSEWHEEL:
      wheel_steps += ev.wheel.y;
      return 1;
    case SDL_KEYDOWN:
      if (ev.key.repeat == 0) {
        SDL_Keycode k = ev.key.keysym.sym;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE) box->answer = box->enter_answer;
        else if (k == SDLK_ESCAPE && box->escape_answer >= 0) box->answer = box->escape_answer;
      }
      return 1;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return 1;
    default:
      return 0;
  }
}

// Mouse events go to ImGui one button change per frame, so that a press and its release that
// arrive together are both seen.
void feed_mouse(ImGuiIO& io) {
  bool changed = false;
  while (!pending_mouse.empty()) {
    const SDL_Event& ev = pending_mouse.front();
    if (ev.type == SDL_MOUSEMOTION) {
      io.MousePos = ImVec2((float)ev.motion.x, (float)ev.motion.y);
    } else {
      if (changed) break;
      int b = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1
              : ev.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      io.MousePos = ImVec2((float)ev.button.x, (float)ev.button.y);
      if (b >= 0) {
        io.MouseDown[b] = ev.type == SDL_MOUSEBUTTONDOWN;
        changed = true;
      }
    }
    pending_mouse.pop_front();
  }
  io.MouseWheel = (float)wheel_steps;
  wheel_steps = 0;
}

void draw_icon(ImDrawList* dl, ImVec2 c, unsigned flags) {
  unsigned icon = flags & 0xF0;
  if (!icon) return;
  float rad = 14.0f;
  ImU32 white = IM_COL32(255, 255, 255, 255);
  if (icon == MB_ICONWARNING) {
    dl->AddTriangleFilled(ImVec2(c.x, c.y - rad), ImVec2(c.x + rad, c.y + rad * 0.8f),
                          ImVec2(c.x - rad, c.y + rad * 0.8f), IM_COL32(235, 180, 20, 255));
    dl->AddRectFilled(ImVec2(c.x - 1.5f, c.y - 5), ImVec2(c.x + 1.5f, c.y + 4), IM_COL32(40, 40, 40, 255));
    dl->AddRectFilled(ImVec2(c.x - 1.5f, c.y + 7), ImVec2(c.x + 1.5f, c.y + 10), IM_COL32(40, 40, 40, 255));
    return;
  }
  if (icon == MB_ICONERROR) {
    dl->AddCircleFilled(c, rad, IM_COL32(210, 40, 40, 255), 24);
    dl->AddLine(ImVec2(c.x - 6, c.y - 6), ImVec2(c.x + 6, c.y + 6), white, 3.0f);
    dl->AddLine(ImVec2(c.x + 6, c.y - 6), ImVec2(c.x - 6, c.y + 6), white, 3.0f);
    return;
  }
  dl->AddCircleFilled(c, rad, IM_COL32(40, 100, 200, 255), 24);
  const char* glyph = icon == MB_ICONQUESTION ? "?" : "i";
  ImVec2 ts = ImGui::CalcTextSize(glyph);
  dl->AddText(ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), white, glyph);
}

// ---- the menu band ----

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

// Every label of the band, for the font atlas.
std::string band_labels() {
  std::string out;
  band_collect_labels(menu_bar, out);
  return shown_label(out, nullptr);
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

// The band inside the frame being built: its entries, and the messages of a menu opening and
// closing.
void band_draw(bool disabled) {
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

// One ImGui frame on the window's renderer: the band alone (a box's frames draw the band
// themselves), or nothing (the benchmarks' reference).
void window_frame(SDL_Renderer* r, bool with_band) {
  WinHandle w = host_window_current();
  if (box || !w || !r) return;
  ensure_context();
  std::string labels = band_labels();
  if (!font_tex || font_window != w || font_tex_owner != r || font_key != labels + '\n') {
    if (!build_font(r, {labels})) return;
  }
  int cw = 0, ch = 0;
  host_window_client_size(w, &cw, &ch);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2((float)std::max(cw, 1), (float)std::max(ch, 1));
  static uint32_t last = 0;
  uint32_t now = host_time_ms();
  io.DeltaTime = last && now != last ? (float)(now - last) / 1000.0f : 1.0f / 60.0f;
  last = now;
  feed_mouse(io);
  ImGui::NewFrame();
  if (with_band) band_draw(false);
  ImGui::Render();
  render_draw_data(r, ImGui::GetDrawData());
}

void band_overlay(SDL_Renderer* r, void*) {
  if (!menu_bar.empty()) window_frame(r, true);
}

// Mouse input on the band (or anywhere while one of its menus is open) and keys while a menu is
// open belong to the band; Alt pressed and released alone, or F10, opens its first menu.
int band_observe(const SDL_Event& ev, void*) {
  if (box || menu_bar.empty()) return 0;
  ensure_context();
  WinHandle w = host_window_current();
  auto wake = [&] {
    if (w) host_invalidate(w, nullptr);
  };
  auto queue = [&] {
    while (pending_mouse.size() >= 256) pending_mouse.pop_front();
    pending_mouse.push_back(ev);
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

// The texts a box shows, and the band's labels when the band is drawn with it.
std::vector<std::string> box_texts(const Box& b, bool with_band) {
  std::vector<std::string> texts = {b.text, b.caption};
  for (const HostBoxButton& btn : b.buttons) texts.push_back(btn.label);
  if (with_band) texts.push_back(band_labels());
  return texts;
}

void build_frame(Box& b, int cw, int ch, bool dim = true) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2((float)std::max(cw, 1), (float)std::max(ch, 1));
  io.DeltaTime = 1.0f / 60.0f;
  feed_mouse(io);
  ImGui::NewFrame();
  if (dim) band_draw(true);   // the main window's band, out of reach while the box is up
  if (dim)
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0, 0, 0, 96));
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowFocus();
  float max_text = std::max(120.0f, std::min(520.0f, io.DisplaySize.x - 110.0f));
  ImGuiWindowFlags wf = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  std::string title = (b.caption.empty() ? std::string(" ") : b.caption) + "###velmar_box";
  ImGui::Begin(title.c_str(), nullptr, wf);
  bool icon = (b.flags & 0xF0) != 0;
  if (icon) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    draw_icon(ImGui::GetWindowDrawList(), ImVec2(p.x + 16, p.y + 16), b.flags);
    ImGui::Dummy(ImVec2(36, 32));
    ImGui::SameLine();
  }
  ImVec2 ts = ImGui::CalcTextSize(b.text.c_str(), nullptr, false, max_text);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(ts.x + 1.0f, max_text));
  ImGui::TextUnformatted(b.text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  float bw = 88.0f, gap = ImGui::GetStyle().ItemSpacing.x;
  float row = bw * (float)b.buttons.size() + gap * (float)(b.buttons.size() - 1);
  float avail = ImGui::GetContentRegionAvail().x;
  if (avail > row) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - row);
  button_rects.clear();
  for (size_t i = 0; i < b.buttons.size(); i++) {
    if (i) ImGui::SameLine();
    if (ImGui::Button(b.buttons[i].label, ImVec2(bw, 0))) b.answer = b.buttons[i].answer;
    ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
    button_rects.emplace_back(b.buttons[i].label,
                              HostRect{(int)mn.x, (int)mn.y, (int)(mx.x - mn.x), (int)(mx.y - mn.y)});
  }
  box_size = ImGui::GetWindowSize();
  ImGui::End();
  ImGui::Render();
  frame_ready = true;
}

// A box before the main window exists: a small window of its own that the box fills, drawn as
// the boxes in the main window are. The session's end (Ctrl+C) ends the program from here
// through the end handler. -1 when no window or renderer can be made.
int own_window_box(Box& b) {
  const int margin = 12;
  // As for the main window: without a display no GPU renderer is asked for.
  std::string driver = host_video_driver();
  bool no_display = driver == "offscreen" || driver == "dummy";
  if (no_display) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* w = SDL_CreateWindow(b.caption.empty() ? "velmar" : b.caption.c_str(),
                                   SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 160,
                                   SDL_WINDOW_HIDDEN);
  if (!w) return -1;
  SDL_Renderer* r = no_display ? nullptr : SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
  if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  ensure_context();
  if (!r || !build_font(r, box_texts(b, false))) {
    font_release();
    if (r) SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    return -1;
  }
  ImGuiIO& io = ImGui::GetIO();
  for (bool& d : io.MouseDown) d = false;
  pending_mouse.clear();
  wheel_steps = 0;
  box = &b;
  own_window_id = SDL_GetWindowID(w);
  host_window_add_observer(observe, nullptr);
  bool shown = false;
  while (b.answer < 0 && !host_end_requested()) {
    host_window_pump_events();
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    build_frame(b, cw, ch, false);
    SDL_SetRenderDrawColor(r, 236, 236, 236, 255);
    SDL_RenderClear(r);
    render_draw_data(r, ImGui::GetDrawData());
    SDL_RenderPresent(r);
    int want_w = (int)box_size.x + 2 * margin, want_h = (int)box_size.y + 2 * margin;
    if (want_w != cw || want_h != ch) {
      // The first frames measure the box; the window then takes its size.
      SDL_SetWindowSize(w, want_w, want_h);
      SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else if (!shown) {
      SDL_ShowWindow(w);
      SDL_RaiseWindow(w);
      shown = true;
    }
    frame_ready = false;
    if (frame_hook) frame_hook(frame_hook_user);
    if (b.answer < 0) host_sleep_ms(15);
  }
  host_window_remove_observer(observe, nullptr);
  box = nullptr;
  own_window_id = 0;
  frame_ready = false;
  button_rects.clear();
  font_release();
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  if (b.answer < 0) {
    host_end_check();   // the orderly end; a program without an end handler takes Escape's answer
    b.answer = b.escape_answer >= 0 ? b.escape_answer : b.buttons.back().answer;
  }
  return b.answer;
}

}  // namespace

int host_ui_message_box(const char* text, const char* caption, unsigned flags) {
  WinHandle hwnd = host_window_current();
  SDL_Renderer* r = host_window_renderer();
  if (box || !host_is_main_thread()) return -1;
  Box b;
  b.text = cp932_to_utf8(text ? text : "");
  b.caption = cp932_to_utf8(caption ? caption : "");
  b.flags = flags;
  layout_buttons(b);
  if (!hwnd) return host_video_driver()[0] ? own_window_box(b) : -1;
  if (!r) return -1;
  ensure_context();
  if (!build_font(r, box_texts(b, true))) return -1;

  // A box shown while the window is hidden or minimised would never be seen.
  host_window_show(hwnd, true);
  ImGuiIO& io = ImGui::GetIO();
  for (bool& d : io.MouseDown) d = false;
  pending_mouse.clear();
  wheel_steps = 0;
  box = &b;
  host_window_modal_enter();
  host_window_add_observer(observe, nullptr);
  host_window_add_overlay(overlay, nullptr, HOST_OVERLAY_DIALOG);
  bool quit = false;
  WParam quit_code = 0;

  while (b.answer < 0 && host_window_exists(hwnd)) {
    host_window_pump_events();
    int cw = 0, ch = 0;
    host_window_client_size(hwnd, &cw, &ch);
    build_frame(b, cw, ch);
    // The window keeps painting under the box: its paint hooks draw the picture and end the
    // frame, which draws the box over it.
    host_invalidate(hwnd, nullptr);
    uint64_t before = host_window_frames();
    HostMsg m;
    while (host_peek_message(&m)) {
      if (m.msg == WM_QUIT) {
        quit = true;
        quit_code = m.wparam;
        break;
      }
      host_dispatch_message(m);
    }
    if (quit) break;
    if (host_window_frames() == before && host_window_exists(hwnd)) {
      SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
      SDL_RenderClear(r);
      host_window_present();
    }
    frame_ready = false;
    if (frame_hook) frame_hook(frame_hook_user);
    if (b.answer < 0) host_sleep_ms(15);
  }

  host_window_remove_observer(observe, nullptr);
  host_window_remove_overlay(overlay, nullptr);
  host_window_modal_leave();
  box = nullptr;
  frame_ready = false;
  button_rects.clear();
  // The texture belongs to this renderer; the next box may draw on another one.
  font_release();
  if (quit) {
    // The quit message ends the box as it would any modal loop and stays for the pump.
    host_post_quit((int)(intptr_t)quit_code);
  }
  if (b.answer < 0) b.answer = b.escape_answer >= 0 ? b.escape_answer : b.buttons.back().answer;
  return b.answer;
}

bool host_ui_box_active() { return box != nullptr; }

void host_ui_set_frame_hook(HostUiFrameHook fn, void* user) {
  frame_hook = fn;
  frame_hook_user = user;
}

bool host_ui_button_rect(const char* label_utf8, HostRect* out) {
  for (auto& [label, rect] : button_rects) {
    if (label == label_utf8) {
      if (out) *out = rect;
      return true;
    }
  }
  return false;
}

std::string host_ui_font_path() { return find_font(); }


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
