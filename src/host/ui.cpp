// Message boxes with Dear ImGui in the main window, and what the band and the dialogs share: the
// ImGui context, the font atlas, the renderer and the mouse queue. Input comes from the window's
// SDL events (through an observer of host/window) and is fed to ImGui here; the draw data is
// rendered by our own small renderer on the window's SDL renderer, as the overlay of every frame
// shown.
#include "host/ui.h"
#include "host/ui_internal.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string_view>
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
UiDialog* dialog = nullptr;   // the dialog being shown
bool modal_up() { return box || dialog; }
bool frame_ready = false;     // draw data of this frame is waiting for the overlay
std::deque<SDL_Event> pending_mouse;
int wheel_steps = 0;
std::vector<std::pair<std::string, HostRect>> button_rects;
HostUiFrameHook frame_hook = nullptr;
void* frame_hook_user = nullptr;
Uint32 own_window_id = 0;     // the box's own window before the main window exists
ImVec2 box_size;              // the box's size in the last frame
constexpr float kButtonW = 88;   // the width of a box's or dialog's button
const char* const kCancel = "キャンセル";   // a dialog's Cancel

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

}  // namespace

bool ui_build_font(SDL_Renderer* r, const std::vector<std::string>& texts) {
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

std::string ui_chars_of(const std::vector<std::string>& texts) {
  std::set<std::string_view> seen;
  for (const std::string& s : texts) {
    for (size_t i = 0; i < s.size();) {
      unsigned char b = (unsigned char)s[i];
      size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (i + n > s.size()) n = 1;
      if (n > 1) seen.insert(std::string_view(s).substr(i, n));
      i += n;
    }
  }
  std::string all;
  for (std::string_view ch : seen) all += ch;
  return all;
}

void ui_ensure_context() {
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
  // And the editing keys of a dialog's text field.
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
  io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
  io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
  ImGui::StyleColorsLight();
  ImGuiStyle& st = ImGui::GetStyle();
  st.WindowRounding = 4.0f;
  st.FrameRounding = 3.0f;
  st.WindowPadding = ImVec2(16, 14);
  st.ItemSpacing = ImVec2(10, 10);
}

// Draws ImGui's draw data with the SDL renderer: one geometry call per command, clipped to the
// command's rectangle. The renderer's own state is put back afterwards.
void ui_render_draw_data(SDL_Renderer* r, ImDrawData* dd) {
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

bool ui_font_ready(SDL_Renderer* r, const std::string& key) {
  return font_tex && font_window == host_window_current() && font_tex_owner == r && font_key == key;
}

void ui_queue_mouse(const SDL_Event& ev) {
  while (pending_mouse.size() >= 256) pending_mouse.pop_front();
  pending_mouse.push_back(ev);
}

namespace {

void overlay(SDL_Renderer* r, void*) {
  if (!modal_up() || !frame_ready || r != font_tex_owner) return;
  ui_render_draw_data(r, ImGui::GetDrawData());
}

int observe(const SDL_Event& ev, void*) {
  if (!modal_up()) return 0;
  if (dialog && dialog->event && dialog->event(ev)) return 1;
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
      if (box && ev.key.repeat == 0) {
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

}  // namespace

// Mouse events go to ImGui one button change per frame, so that a press and its release that
// arrive together are both seen.
void ui_feed_mouse(ImGuiIO& io) {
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

namespace {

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

// The texts a box shows, and the band's labels when the band is drawn with it.
std::vector<std::string> box_texts(const Box& b, bool with_band) {
  std::vector<std::string> texts = {b.text, b.caption};
  for (const HostBoxButton& btn : b.buttons) texts.push_back(btn.label);
  if (with_band) texts.push_back(ui_band_labels());
  return texts;
}

// Starts a frame of a box or dialog, its rectangles noted anew: in the main window (dim) the band
// is drawn greyed, out of reach while the box or dialog is up, and the picture darkened under it.
void frame_begin(int cw, int ch, bool dim) {
  ImGuiIO& io = ImGui::GetIO();
  button_rects.clear();
  io.DisplaySize = ImVec2((float)std::max(cw, 1), (float)std::max(ch, 1));
  io.DeltaTime = 1.0f / 60.0f;
  ui_feed_mouse(io);
  ImGui::NewFrame();
  if (!dim) return;
  ui_band_draw(true);
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0, 0, 0, 96));
}

// Begins the window of a box or dialog: centred, focused, fixed, with the caption (UTF-8) in its
// title bar; `id` keeps it one window whatever its caption.
void centred_window_begin(const std::string& caption, const char* id, ImGuiWindowFlags more) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowFocus();
  ImGuiWindowFlags wf = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar | more;
  std::string title = (caption.empty() ? std::string(" ") : caption) + "###" + id;
  ImGui::Begin(title.c_str(), nullptr, wf);
}

void build_frame(Box& b, int cw, int ch, bool dim = true) {
  ImGuiIO& io = ImGui::GetIO();
  frame_begin(cw, ch, dim);
  float max_text = std::max(120.0f, std::min(520.0f, io.DisplaySize.x - 110.0f));
  centred_window_begin(b.caption, "velmar_box", ImGuiWindowFlags_AlwaysAutoResize);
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
  float bw = kButtonW, gap = ImGui::GetStyle().ItemSpacing.x;
  float row = bw * (float)b.buttons.size() + gap * (float)(b.buttons.size() - 1);
  float avail = ImGui::GetContentRegionAvail().x;
  if (avail > row) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - row);
  for (size_t i = 0; i < b.buttons.size(); i++) {
    if (i) ImGui::SameLine();
    if (ImGui::Button(b.buttons[i].label, ImVec2(bw, 0))) b.answer = b.buttons[i].answer;
    ui_note_rect(b.buttons[i].label);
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
  ui_ensure_context();
  if (!r || !ui_build_font(r, box_texts(b, false))) {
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
    ui_render_draw_data(r, ImGui::GetDrawData());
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

// Runs the frames of a box or dialog in the main window until done() or the window goes: the
// window keeps painting, timers and sizing under it, and input belongs to it. frame(cw, ch)
// builds and renders one ImGui frame. A quit message ends it and stays for the pump.
void modal_loop(WinHandle hwnd, SDL_Renderer* r, const std::function<bool()>& done,
                const std::function<void(int, int)>& frame) {
  // A box shown while the window is hidden or minimised would never be seen.
  host_window_show(hwnd, true);
  ImGuiIO& io = ImGui::GetIO();
  for (bool& d : io.MouseDown) d = false;
  // ImGui's clock stands still between boxes: a first click here is never taken as the second
  // of a double click at the same place in the last one.
  for (double& t : io.MouseClickedTime) t = -1e9;
  pending_mouse.clear();
  wheel_steps = 0;
  host_window_modal_enter();
  host_window_add_observer(observe, nullptr);
  host_window_add_overlay(overlay, nullptr, HOST_OVERLAY_DIALOG);
  bool quit = false;
  WParam quit_code = 0;

  while (!done() && host_window_exists(hwnd)) {
    host_window_pump_events();
    if (done()) break;
    int cw = 0, ch = 0;
    host_window_pixel_size(&cw, &ch);   // the box and its dimming cover the band's rows too
    frame(cw, ch);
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
    if (!done()) host_sleep_ms(15);
  }

  host_window_remove_observer(observe, nullptr);
  host_window_remove_overlay(overlay, nullptr);
  host_window_modal_leave();
  frame_ready = false;
  button_rects.clear();
  // The texture belongs to this renderer; the next box may draw on another one.
  font_release();
  // The quit message ends the box as it would any modal loop and stays for the pump.
  if (quit) host_post_quit((int)(intptr_t)quit_code);
}

}  // namespace

int host_ui_message_box(const char* text, const char* caption, unsigned flags) {
  WinHandle hwnd = host_window_current();
  SDL_Renderer* r = host_window_renderer();
  if (modal_up() || !host_is_main_thread()) return -1;
  Box b;
  b.text = cp932_to_utf8(text ? text : "");
  b.caption = cp932_to_utf8(caption ? caption : "");
  b.flags = flags;
  layout_buttons(b);
  if (!hwnd) return host_video_driver()[0] ? own_window_box(b) : -1;
  if (!r) return -1;
  ui_ensure_context();
  if (!ui_build_font(r, box_texts(b, true))) return -1;
  box = &b;
  modal_loop(hwnd, r, [&] { return b.answer >= 0; }, [&](int cw, int ch) { build_frame(b, cw, ch); });
  box = nullptr;
  if (b.answer < 0) b.answer = b.escape_answer >= 0 ? b.escape_answer : b.buttons.back().answer;
  return b.answer;
}

bool ui_dialog_run(UiDialog& d) {
  WinHandle hwnd = host_window_current();
  SDL_Renderer* r = host_window_renderer();
  if (!hwnd || !r || modal_up() || !host_is_main_thread()) return false;
  ui_ensure_context();
  dialog = &d;
  bool drawn = true;
  modal_loop(hwnd, r, [&] { return !drawn || d.done(); }, [&](int cw, int ch) {
    // The atlas follows the characters shown: another page or a name typed may hold some it was
    // not made for; texts that change with no new character (a key, a page of known ones) keep it.
    std::vector<std::string> texts = d.texts();
    texts.push_back(kCancel);
    texts.push_back(ui_band_labels());
    std::string chars = ui_chars_of(texts);
    if (!ui_font_ready(r, chars + '\n') && !ui_build_font(r, {chars})) {
      drawn = false;
      return;
    }
    frame_begin(cw, ch, true);
    d.build(r);
    ImGui::Render();
    frame_ready = true;
  });
  dialog = nullptr;
  return drawn;
}

bool host_ui_box_active() { return modal_up(); }

void ui_dialog_window_begin(const std::string& caption, const char* id, ImVec2 size) {
  ImGuiIO& io = ImGui::GetIO();
  size = ImVec2(std::min(size.x, io.DisplaySize.x), std::min(size.y, io.DisplaySize.y));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  centred_window_begin(caption, id, ImGuiWindowFlags_NoScrollWithMouse);
}

UiOkCancel ui_dialog_ok_cancel(const std::string& ok_label, bool ok_enabled, float pad) {
  ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  float gap = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(ImVec2(pos.x + size.x - 2 * kButtonW - gap - pad,
                                   pos.y + size.y - ImGui::GetFrameHeight() - pad));
  UiOkCancel pressed;
  ImGui::BeginDisabled(!ok_enabled);
  pressed.ok = ImGui::Button(ok_label.c_str(), ImVec2(kButtonW, 0));
  ImGui::EndDisabled();
  ui_note_rect(ok_label);
  ImGui::SameLine();
  pressed.cancel = ImGui::Button(kCancel, ImVec2(kButtonW, 0));
  ui_note_rect(kCancel);
  return pressed;
}

void ui_note_rect(const std::string& label) { ui_note_rect(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

void ui_note_rect(const std::string& label, ImVec2 mn, ImVec2 mx) {
  button_rects.emplace_back(label, HostRect{(int)mn.x, (int)mn.y, (int)(mx.x - mn.x), (int)(mx.y - mn.y)});
}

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


