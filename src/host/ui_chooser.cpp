// The file chooser drawn with Dear ImGui in the main window, on host/ui's modal loop: the folder
// shown with the button that goes up, the list of its sub folders and files, the filter, the name
// field, and OK and Cancel. HostFileChooser (host/dialog.h) holds every rule; this file draws it
// and hands it the player's input: a click selects an entry, a double click opens it, typed text
// goes to the name field, Enter presses OK and Escape Cancel. The text the input method is
// composing is drawn at the field's caret, underlined, until it is committed; while it is open
// the keys are the input method's.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/cp932.h"
#include "host/dialog.h"
#include "host/ime.h"
#include "host/ui.h"
#include "host/ui_internal.h"
#include "host/window_sdl.h"

namespace {

unsigned field_ids = 0;   // each field shown has an id of its own: ImGui keeps no old text for it
constexpr float kWidth = 560, kHeight = 400;
const char* const kUp = "上へ";
const char* const kPlace = "場所:";
const char* const kType = "ファイルの種類:";
const char* const kNameLabel = "ファイル名:";

// One run of the chooser: the model's texts in UTF-8, taken again when they change, and the
// name field's buffer.
struct ChooserRun {
  HostFileChooser* c = nullptr;
  unsigned listed = ~0u;             // the model's listing the entries below were taken from
  std::vector<std::string> entries;  // as shown: folders end in "/"
  std::string listing_chars;         // the characters of the entries, each once
  std::string title, folder, filter, status, ok;
  std::string name_cp;               // the model's name the field last showed
  char field[1024] = {};             // the name field (UTF-8)
  unsigned field_id = 0;             // a new id gives the field the model's name anew
  bool focus_field = true;            // the field is to take the keyboard
  int focus_wait = 0;                 // frames until the field may be asked again
  bool field_active = false;          // the field held the keyboard in the last frame
  int sel_from = 0, sel_to = 0;       // the field's selection, or its caret twice (bytes of field)
  int want_caret = -1;                // where the caret goes once the field holds the keyboard
  std::string composing;              // the composition as the input method gave it (UTF-8)
  bool piece_full = false;            // its last piece filled an event: another may follow
  std::string composition;            // the model's composition as shown (UTF-8)
  std::deque<SDL_Event> pending;      // typed text and keys not yet given to ImGui
  bool overflowed = false;            // the queue was full once (said once)
  uint16_t mods = 0;                  // the modifiers of the last key taken
};

// Takes the model's state for this frame; returns the texts shown, the entries' as their
// characters, taken once per listing.
std::vector<std::string> take_texts(ChooserRun& run) {
  HostFileChooser& c = *run.c;
  if (run.listed != c.listed()) {
    run.listed = c.listed();
    run.entries.clear();
    for (const HostFileChooser::Entry& e : c.entries())
      run.entries.push_back(cp932_to_utf8(e.name) + (e.is_dir ? "/" : ""));
    run.listing_chars = ui_chars_of(run.entries);
    run.folder = cp932_to_utf8(c.folder());
  }
  run.title = cp932_to_utf8(c.title());
  run.filter = cp932_to_utf8(c.filter_name());
  run.status = cp932_to_utf8(c.status());
  run.ok = c.save_mode() ? "保存" : "開く";
  if (c.name() != run.name_cp) {
    // The model changed the name (a file chosen, a folder entered): the field shows it anew.
    run.name_cp = c.name();
    std::string shown = cp932_to_utf8(c.name());
    size_t n = std::min(shown.size(), sizeof run.field - 1);
    shown.copy(run.field, n);
    run.field[n] = 0;
    run.field_id = ++field_ids;
    run.focus_field = true;
  }
  run.composition = cp932_to_utf8(c.composition());
  return {run.title, run.folder, run.listing_chars, run.filter, run.status, run.ok, kUp, kPlace, kType,
          kNameLabel, run.field, run.composition};
}

// The name field edited by the player: the model takes it.
void field_edited(ChooserRun& run) {
  run.name_cp = utf8_to_cp932(run.field);
  run.c->set_name(run.name_cp);
}

// Called by the field at every frame it holds the keyboard: puts the caret where a commit left
// it, and keeps the selection for the next commit.
int field_callback(ImGuiInputTextCallbackData* d) {
  ChooserRun& run = *static_cast<ChooserRun*>(d->UserData);
  if (run.want_caret >= 0) {
    d->CursorPos = d->SelectionStart = d->SelectionEnd = std::min(run.want_caret, d->BufTextLen);
    run.want_caret = -1;
  }
  if (d->SelectionStart == d->SelectionEnd) d->SelectionStart = d->SelectionEnd = d->CursorPos;
  run.sel_from = std::min(d->SelectionStart, d->SelectionEnd);
  run.sel_to = std::max(d->SelectionStart, d->SelectionEnd);
  return 0;
}

// The composition drawn over the field at its caret (`at`, the top of the line), underlined, on
// the field's own background so that it stands apart from the name; the input method's
// candidate window is put below it.
void draw_composition(const ChooserRun& run, ImVec2 at, ImVec2 fmin, ImVec2 fmax) {
  float line = ImGui::GetFontSize();
  if (run.composition.empty()) {
    host_text_input_rect((int)at.x, (int)fmin.y, 1, (int)(fmax.y - fmin.y));
    return;
  }
  ImVec2 size = ImGui::CalcTextSize(run.composition.c_str());
  ImVec2 end(at.x + size.x, at.y + line);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(fmin, fmax, true);
  dl->AddRectFilled(at, ImVec2(end.x + 1, end.y), ImGui::GetColorU32(ImGuiCol_FrameBg));
  dl->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), run.composition.c_str());
  dl->AddLine(ImVec2(at.x, end.y), end, ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
  dl->PopClipRect();
  ui_note_rect("composition", at, end);
  host_text_input_rect((int)at.x, (int)fmin.y, (int)std::max(1.0f, size.x), (int)(fmax.y - fmin.y));
}

void draw(ChooserRun& run) {
  HostFileChooser& c = *run.c;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  ui_dialog_window_begin(run.title, "velmar_chooser", ImVec2(kWidth, kHeight));

  // The button that goes up and the folder shown (a long one is cut at the window's edge).
  bool up = ImGui::Button(kUp);
  ui_note_rect(kUp);
  ImGui::SameLine();
  ImGui::TextUnformatted(kPlace);
  ImGui::SameLine();
  ImGui::TextUnformatted(run.folder.c_str());

  // The entries: a click selects one, a double click opens it.
  float below = ImGui::GetFrameHeightWithSpacing() * 3 + (run.status.empty() ? 0 : ImGui::GetTextLineHeightWithSpacing());
  ImGui::BeginChild("entries", ImVec2(0, std::max(40.0f, ImGui::GetContentRegionAvail().y - below)), true);
  int open = -1, select = -1;
  for (size_t i = 0; i < run.entries.size(); i++) {
    ImGui::PushID((int)i);
    bool chosen = ImGui::Selectable(run.entries[i].c_str(), c.selected() == (int)i, ImGuiSelectableFlags_AllowDoubleClick);
    ui_note_rect("entry:" + run.entries[i]);
    if (chosen) (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) ? open : select) = (int)i;
    ImGui::PopID();
  }
  ImGui::EndChild();

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(kType);
  ImGui::SameLine();
  ImGui::TextUnformatted(run.filter.c_str());

  // The name field keeps the keyboard while the chooser is up.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(kNameLabel);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // The field takes the keyboard back whenever nothing else holds it; a focus request takes
  // effect the next frame, so none is made again before then.
  if (run.focus_wait > 0) run.focus_wait--;
  if (run.focus_field) {
    ImGui::SetKeyboardFocusHere();
    run.focus_field = false;
    run.focus_wait = 2;
  }
  std::string field_label = "##name" + std::to_string(run.field_id);
  // The field gives its caret's place (the line's top, one pixel to the left) as it draws it.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.PlatformImePos = ImVec2(FLT_MAX, FLT_MAX);
  if (ImGui::InputText(field_label.c_str(), run.field, sizeof run.field, ImGuiInputTextFlags_CallbackAlways,
                       field_callback, &run))
    field_edited(run);
  ui_note_rect("name field");
  run.field_active = ImGui::IsItemActive();
  if (run.field_active) run.focus_wait = 0;
  else if (run.focus_wait == 0 && !ImGui::IsAnyItemActive()) run.focus_field = true;
  ImVec2 fmin = ImGui::GetItemRectMin(), fmax = ImGui::GetItemRectMax();
  if (run.field_active && g.PlatformImePos.x != FLT_MAX)
    draw_composition(run, ImVec2(g.PlatformImePos.x + 1, g.PlatformImePos.y), fmin, fmax);

  if (!run.status.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(190, 20, 20, 255));
    ImGui::TextUnformatted(run.status.c_str());
    ImGui::PopStyleColor();
  }

  UiOkCancel pressed = ui_dialog_ok_cancel(run.ok, true, ImGui::GetStyle().WindowPadding.x);
  ImGui::End();
  ImGui::PopStyleVar(2);

  // The model acts after the frame is built, so that what it changes is drawn the next frame.
  if (pressed.cancel) c.cancel();
  else if (pressed.ok) c.ok();
  else if (up) c.up();
  else if (open >= 0) c.open(open);
  else if (select >= 0) c.select(select);
}

// Typed text and keys wait in order for the name field. The queue is held far above what
// typing can fill between two frames, as each frame takes all the text waiting; past it an
// event is refused and said so, never an older one taken back.
constexpr size_t kPendingMax = 1 << 16;

bool take_event(ChooserRun& run, const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (run.pending.size() < kPendingMax) {
        run.pending.push_back(ev);
      } else if (!run.overflowed) {
        run.overflowed = true;
        std::fprintf(stderr, "velmar: the file chooser has %zu typed events waiting; more are refused\n",
                     kPendingMax);
      }
      return true;
    default:
      return false;
  }
}

// The composition changed. SDL hands a long one in pieces that fill its event, each with its
// offset in characters as start and its own length; any other event is the whole composition.
void composition_changed(ChooserRun& run, const SDL_TextEditingEvent& e) {
  std::string piece(e.text, strnlen(e.text, sizeof e.text));
  size_t chars = 0;
  for (unsigned char b : run.composing) chars += (b & 0xC0) != 0x80;
  size_t piece_chars = 0;
  for (unsigned char b : piece) piece_chars += (b & 0xC0) != 0x80;
  if (run.piece_full && e.start > 0 && (size_t)e.start == chars && (size_t)e.length == piece_chars) run.composing += piece;
  else run.composing = piece;
  // A piece is full when not even one more character of four bytes fitted.
  run.piece_full = piece.size() + 4 >= sizeof e.text;
  run.c->compose(utf8_to_cp932(run.composing));
}

// The input method committed text while its composition was shown: the text goes into the
// name in place of the field's selection (or at its caret), and the caret after it.
void committed(ChooserRun& run, const char* text) {
  std::string_view field(run.field);
  size_t from = utf8_to_cp932(field.substr(0, std::min<size_t>(run.sel_from, field.size()))).size();
  size_t to = utf8_to_cp932(field.substr(0, std::min<size_t>(run.sel_to, field.size()))).size();
  size_t caret = run.c->commit(utf8_to_cp932(text), from, to);
  run.composing.clear();
  run.piece_full = false;
  run.want_caret = (int)cp932_to_utf8(std::string_view(run.c->name()).substr(0, caret)).size();
}

// Whether ImGui's field acts on a key going down: the editing keys, and the letters of its
// shortcuts only with Ctrl held. Space comes as text; Tab and the up and down arrows would take
// the keyboard from the field, which keeps it while the chooser is up. Enter and Escape are
// the chooser's.
bool field_key(SDL_Scancode sc, uint16_t mod) {
  switch (sc) {
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_BACKSPACE:
      return true;
    case SDL_SCANCODE_A:
    case SDL_SCANCODE_C:
    case SDL_SCANCODE_V:
    case SDL_SCANCODE_X:
    case SDL_SCANCODE_Y:
    case SDL_SCANCODE_Z:
      return (mod & KMOD_CTRL) != 0;
    default:
      return false;
  }
}

// One frame's share of the waiting input, in order. ImGui's field takes all of a frame's text
// before its keys, and at most one key press, which it sees only when the key is down for a
// frame: so a frame takes every text waiting up to the first key press the field acts on, that
// press, and key releases, and stops at text after the press or at a second change of one key.
// Keys the field does not act on (a character's own key, Shift) pass at once, keeping only the
// modifiers. Enter, Escape and a commit of the input method are taken first in a frame, once
// the field holds what came before them.
void feed_input(ChooserRun& run) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<int> changed;
  bool first = true, text = false, pressed = false;
  uint16_t press_mods = 0;
  while (!run.pending.empty()) {
    const SDL_Event ev = run.pending.front();
    // Input waits, in order, while the field does not hold the keyboard (as it takes it back
    // after a click elsewhere): what is typed goes to the field.
    if (!run.field_active) break;
    if (ev.type == SDL_TEXTEDITING) {
      composition_changed(run, ev.edit);
    } else if (ev.type == SDL_TEXTINPUT && run.c->composing()) {
      // The field takes the model's name anew: nothing more this frame.
      if (!first) break;
      run.pending.pop_front();
      committed(run, ev.text.text);
      break;
    } else if (ev.type == SDL_TEXTINPUT) {
      if (pressed) break;
      io.AddInputCharactersUTF8(ev.text.text);
      text = true;
    } else if (ev.type == SDL_KEYDOWN && run.c->composing()) {
      // Keys that SDL still gives while a composition is shown are the input method's: Enter
      // commits and Escape takes it back there, neither presses a button.
      SDL_Keycode k = ev.key.keysym.sym;
      if (k == SDLK_RETURN || k == SDLK_KP_ENTER) run.c->enter();
      else if (k == SDLK_ESCAPE) run.c->escape();
    } else {
      SDL_Keycode k = ev.key.keysym.sym;
      int sc = (int)ev.key.keysym.scancode;
      uint16_t mod = ev.key.keysym.mod;
      bool down = ev.type == SDL_KEYDOWN;
      if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE) {
        if (!first) break;
        run.pending.pop_front();
        run.mods = mod;
        if (down && !ev.key.repeat) {
          if (k == SDLK_ESCAPE) {
            run.c->escape();
          } else {
            field_edited(run);
            run.c->enter();
          }
        }
        break;
      }
      bool in_range = sc >= 0 && sc < IM_ARRAYSIZE(io.KeysDown);
      // A change the field sees: a key it acts on going down, or a key it holds as down released.
      bool change = in_range && (down ? !io.KeysDown[sc] && field_key((SDL_Scancode)sc, mod) : io.KeysDown[sc]);
      if (change) {
        if (std::find(changed.begin(), changed.end(), sc) != changed.end()) break;
        if (down) {
          // One press a frame; and text taken this frame is not taken as Ctrl's shortcut.
          bool ctrl = (mod & KMOD_CTRL) && !(mod & KMOD_ALT);
          if (pressed || (text && ctrl)) break;
          pressed = true;
          press_mods = mod;
        }
        changed.push_back(sc);
        io.KeysDown[sc] = down;
      }
      run.mods = mod;
    }
    first = false;
    run.pending.pop_front();
  }
  // The modifiers of the frame's press, else the last known; text taken this frame is text even
  // when Ctrl went down after it.
  uint16_t mods = pressed ? press_mods : run.mods;
  if (text && !pressed && !(mods & KMOD_ALT)) mods &= (uint16_t)~KMOD_CTRL;
  io.KeyCtrl = (mods & KMOD_CTRL) != 0;
  io.KeyShift = (mods & KMOD_SHIFT) != 0;
  io.KeyAlt = (mods & KMOD_ALT) != 0;
}

}  // namespace

bool host_ui_file_chooser(HostFileChooser& chooser) {
  ChooserRun run;
  run.c = &chooser;
  // A composition left open when the last showing ended (Save clicked while composing, then No
  // to the question) is not this showing's: its own starts with none, and so does the model's.
  chooser.compose(std::string());
  run.name_cp = std::string(1, '\0');   // differs from every name: the field takes the model's
  UiDialog d;
  d.done = [&] { return chooser.done() || chooser.asking(); };
  d.texts = [&] {
    feed_input(run);
    return take_texts(run);
  };
  d.build = [&](SDL_Renderer*) { draw(run); };
  d.event = [&](const SDL_Event& ev) { return take_event(run, ev); };
  bool was_on = host_text_input_active();
  host_text_input_set(true);
  bool shown = ui_dialog_run(d);
  host_text_input_set(was_on);
  if (ImGui::GetCurrentContext()) {
    // Keys held when the chooser closed are not held for whatever ImGui draws next.
    ImGuiIO& io = ImGui::GetIO();
    for (bool& k : io.KeysDown) k = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
  }
  return shown;
}
