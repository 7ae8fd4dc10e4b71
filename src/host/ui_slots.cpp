// The slot dialog drawn with Dear ImGui in the main window, on host/ui's modal loop: the pages as
// tabs, the list of ten slots, the selected slot's texts and thumbnail, OK and Cancel. The model
// behind the view (host/dialog.h) holds every rule; this file only draws what the view holds and
// hands the player's input back through HostSlotInput.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/dialog.h"
#include "host/ui.h"
#include "host/ui_internal.h"
#include "host/window_sdl.h"

namespace {

// Where the selected slot's thumbnail goes in the dialog's client area, 1:1.
constexpr float kThumbX = 10, kThumbY = 202;
// The client area's size: the list above the thumbnail, the texts beside it, the buttons below.
constexpr float kClientW = 640, kClientH = 340;
constexpr float kFontScale = 0.875f;

// One run of the dialog: the view's texts in UTF-8 for this frame, the thumbnail's texture, and
// the dialog's rectangle in the last frame (a right click inside it cancels).
struct SlotRun {
  HostSlotView* view = nullptr;
  const HostSlotInput* input = nullptr;
  std::string caption, ok, prompt, chapter, comment, date;
  std::string columns[HostSlotView::COLUMNS];
  std::string cells[HostSlotView::ROWS][HostSlotView::COLUMNS];
  SDL_Texture* thumb = nullptr;
  SDL_Renderer* owner = nullptr;
  const uint8_t* thumb_of = nullptr;
  int thumb_w = 0, thumb_h = 0;
  // The slot the model's pixels are of (its tab and row as the model's frame left them, before
  // a click of this frame selects another), and the slot of the texture's pixels.
  int shown_tab = -1, shown_row = -1, thumb_tab = -1, thumb_row = -1;
  ImVec2 min, max;
};

std::string utf8(const std::string& cp) { return cp932_to_utf8(cp); }
std::string utf8(const char* cp) { return cp932_to_utf8(cp ? cp : ""); }

// Takes the view's texts for this frame, and returns every one of them for the font atlas.
std::vector<std::string> take_texts(SlotRun& run) {
  HostSlotView& v = *run.view;
  run.shown_tab = v.tab;
  run.shown_row = v.selected;
  run.caption = utf8(v.caption);
  run.ok = utf8(v.ok_label);
  run.prompt = utf8(v.prompt);
  run.chapter = utf8(v.chapter);
  run.comment = utf8(v.comment);
  run.date = utf8(v.date);
  std::vector<std::string> all = {run.caption, run.ok, run.prompt, run.chapter, run.comment, run.date};
  for (int i = 0; i < v.tab_count; i++) all.push_back(v.tabs[i] ? v.tabs[i] : "");
  for (int c = 0; c < HostSlotView::COLUMNS; c++) all.push_back(run.columns[c] = utf8(v.columns[c]));
  for (int r = 0; r < HostSlotView::ROWS; r++)
    for (int c = 0; c < HostSlotView::COLUMNS; c++) all.push_back(run.cells[r][c] = utf8(v.cells[r][c]));
  return all;
}

// The thumbnail's texture, made again when the view's pixels change (B, G, R, X bytes are the
// little-endian XRGB of SDL). Another slot's thumbnail is other pixels even at the same place
// and size: the model reads each one into the buffer of the one shown before.
SDL_Texture* thumb_texture(SDL_Renderer* r, SlotRun& run) {
  const HostSlotView& v = *run.view;
  if (run.thumb_of == v.thumb && run.thumb_w == v.thumb_w && run.thumb_h == v.thumb_h &&
      run.thumb_tab == run.shown_tab && run.thumb_row == run.shown_row)
    return run.thumb;
  if (run.thumb) SDL_DestroyTexture(run.thumb);
  run.thumb = nullptr;
  run.thumb_of = v.thumb;
  run.thumb_w = v.thumb_w;
  run.thumb_h = v.thumb_h;
  run.thumb_tab = run.shown_tab;
  run.thumb_row = run.shown_row;
  if (!v.thumb || v.thumb_w <= 0 || v.thumb_h <= 0) return nullptr;
  run.thumb = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, v.thumb_w, v.thumb_h);
  if (run.thumb) SDL_UpdateTexture(run.thumb, nullptr, v.thumb, v.thumb_w * 4);
  return run.thumb;
}

// The tabs, with the model's page selected; a click on another asks the model for it.
void draw_tabs(SlotRun& run) {
  HostSlotView& v = *run.view;
  const HostSlotInput& in = *run.input;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(1, 4));
  if (ImGui::BeginTabBar("pages", ImGuiTabBarFlags_FittingPolicyScroll)) {
    int shown = v.tab;
    for (int i = 0; i < v.tab_count; i++) {
      const char* label = v.tabs[i] ? v.tabs[i] : "";
      bool open = ImGui::BeginTabItem(label, nullptr, i == shown ? ImGuiTabItemFlags_SetSelected : 0);
      ui_note_rect(label);
      if (ImGui::IsItemClicked() && i != shown) in.tab(in.user, i);
      if (open) ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::PopStyleVar(2);
}

// The list: a header and ten rows in the model's column widths; a click selects a row, a double
// click activates it.
void draw_list(SlotRun& run) {
  HostSlotView& v = *run.view;
  const HostSlotInput& in = *run.input;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(2, 1));
  ImGuiTableFlags tf = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit |
                       ImGuiTableFlags_NoHostExtendX;
  if (ImGui::BeginTable("slots", HostSlotView::COLUMNS, tf)) {
    for (int c = 0; c < HostSlotView::COLUMNS; c++)
      ImGui::TableSetupColumn(run.columns[c].c_str(), ImGuiTableColumnFlags_WidthFixed, (float)v.widths[c]);
    ImGui::TableHeadersRow();
    for (int row = 0; row < HostSlotView::ROWS; row++) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      std::string id = run.cells[row][0] + "##row" + std::to_string(row);
      ImGuiSelectableFlags sf = ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick;
      if (ImGui::Selectable(id.c_str(), v.selected == row, sf)) {
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) in.activate(in.user, row);
        else in.select(in.user, row);
      }
      ui_note_rect("row " + std::to_string(row));
      for (int c = 1; c < HostSlotView::COLUMNS; c++) {
        ImGui::TableSetColumnIndex(c);
        ImGui::TextUnformatted(run.cells[row][c].c_str());
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// One frame of the dialog: the per-frame check of the model, then the tabs, the list, the
// thumbnail at (10, 202) of the client area with the four texts beside it, OK and Cancel.
void draw(SDL_Renderer* r, SlotRun& run) {
  HostSlotView& v = *run.view;
  const HostSlotInput& in = *run.input;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  float title_h = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2;
  ui_dialog_window_begin(run.caption, "velmar_slots", ImVec2(kClientW, kClientH + title_h));
  // The dialog's texts are a little smaller than the boxes', as a dialog's font is: eleven tabs
  // and the date column's widest text fit then.
  ImGui::SetWindowFontScale(kFontScale);
  run.min = ImGui::GetWindowPos();
  run.max = ImVec2(run.min.x + ImGui::GetWindowWidth(), run.min.y + ImGui::GetWindowHeight());
  ImVec2 client(run.min.x, run.min.y + title_h);
  ui_note_rect("client", client, run.max);
  ImGui::SetCursorScreenPos(ImVec2(client.x + ImGui::GetStyle().WindowPadding.x, client.y + 4));

  draw_tabs(run);
  draw_list(run);

  ImVec2 at(client.x + kThumbX, client.y + kThumbY);
  float text_x = at.x + 160 + 12;
  if (SDL_Texture* t = thumb_texture(r, run)) {
    ImVec2 end(at.x + (float)v.thumb_w, at.y + (float)v.thumb_h);
    ImGui::GetWindowDrawList()->AddImage((ImTextureID)t, at, end);
    ui_note_rect("thumbnail", at, end);
    text_x = std::max(text_x, end.x + 12);
  }
  ImGui::SetCursorScreenPos(ImVec2(text_x, at.y));
  ImGui::BeginGroup();
  ImGui::TextUnformatted(run.prompt.c_str());
  ImGui::Spacing();
  ImGui::TextUnformatted(run.chapter.c_str());
  ImGui::TextUnformatted(run.comment.c_str());
  ImGui::TextUnformatted(run.date.c_str());
  ImGui::EndGroup();

  UiOkCancel pressed = ui_dialog_ok_cancel(run.ok, v.ok_enabled, 8);
  if (pressed.ok) in.ok(in.user);
  if (pressed.cancel) in.cancel(in.user);
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// Keys and the right button belong to the dialog: Enter activates the selected row, Escape
// cancels, the arrows move the selection; a right click on the dialog cancels.
bool take_event(SlotRun& run, const SDL_Event& ev) {
  const HostSlotInput& in = *run.input;
  int sel = run.view->selected;
  if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_RIGHT) {
    float x = (float)ev.button.x, y = (float)ev.button.y;
    if (x >= run.min.x && x < run.max.x && y >= run.min.y && y < run.max.y) in.cancel(in.user);
    return true;
  }
  if (ev.type == SDL_MOUSEBUTTONUP && ev.button.button == SDL_BUTTON_RIGHT) return true;
  if (ev.type != SDL_KEYDOWN) return false;
  switch (ev.key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (!ev.key.repeat && sel >= 0) in.activate(in.user, sel);
      break;
    case SDLK_ESCAPE:
      if (!ev.key.repeat) in.cancel(in.user);
      break;
    case SDLK_UP:
      in.select(in.user, sel <= 0 ? 0 : sel - 1);
      break;
    case SDLK_DOWN:
      in.select(in.user, sel < 0 ? 0 : std::min(sel + 1, HostSlotView::ROWS - 1));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

bool host_ui_slot_dialog(HostSlotView& view, const HostSlotInput& input) {
  SlotRun run;
  run.view = &view;
  run.input = &input;
  UiDialog d;
  d.done = [&] { return input.done(input.user); };
  d.texts = [&] {
    input.frame(input.user);
    return take_texts(run);
  };
  d.build = [&](SDL_Renderer* r) {
    run.owner = r;
    draw(r, run);
  };
  d.event = [&](const SDL_Event& ev) { return take_event(run, ev); };
  bool shown = ui_dialog_run(d);
  // The texture went with its renderer when the window did.
  if (run.thumb && host_window_renderer() == run.owner) SDL_DestroyTexture(run.thumb);
  return shown;
}
