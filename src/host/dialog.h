// The file chooser and the slot-list dialog of the engine, drawn in the main window. Texts are
// CP932. The dialogs' rules and state belong to their callers; the views here only draw what they
// are given and hand the player's input back. Headless (host_headless), or without a window, a
// dialog takes the next preset answer, or is cancelled, and never blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What the file chooser shows.
struct HostFileDialogSpec {
  bool save = false;              // save: a name may be typed, an existing file is confirmed
  const char* title = "";         // caption
  const char* filter_name = "";   // the filter's text ("Data (*.dat)")
  const char* pattern = "*";      // the filter's pattern
  const char* folder = "";        // folder shown first (engine path)
  const char* default_name = "";  // name field at start
  const char* default_ext = "";   // added to a typed name without an extension
};
enum : int { HOST_DIALOG_FAILED = -1, HOST_DIALOG_CANCELLED = 0, HOST_DIALOG_CHOSEN = 1 };
// Shows the chooser modally; HOST_DIALOG_CHOSEN with the chosen engine path in *path.
int host_file_dialog(const HostFileDialogSpec& spec, std::string* path);
// The name of `path` with the default extension added when it has none.
std::string host_file_dialog_with_ext(const std::string& path, const char* ext);

// Test hooks: answers for the next choosers, in order (a path; null for Cancel), and the spec of
// the last chooser asked for (texts copied).
void host_file_dialog_preset(const char* path);
void host_file_dialog_clear_presets();
struct HostFileDialogSeen {
  bool save = false;
  std::string title, folder, default_name;
  int count = 0;
};
const HostFileDialogSeen& host_file_dialog_seen();

// The slot-list dialog's view: everything it draws, as its model fills it in.
struct HostSlotView {
  enum { ROWS = 10, COLUMNS = 5, TABS_MAX = 11 };
  const char* caption = "";
  const char* tabs[TABS_MAX] = {};
  int tab_count = 0;
  int tab = 0;                              // the tab shown
  const char* columns[COLUMNS] = {};        // column titles
  int widths[COLUMNS] = {};                 // column widths in pixels
  std::string cells[ROWS][COLUMNS];
  int selected = -1;                        // selected row, -1 none
  std::string prompt, chapter, comment, date;  // the four texts below the list
  const char* ok_label = "";
  bool ok_enabled = false;
  // The thumbnail of the selected slot: w x h pixels of 4 bytes B, G, R, X, rows top-down.
  int32_t thumb_w = 0, thumb_h = 0;
  const uint8_t* thumb = nullptr;
};
// The player's input as the view hands it to the model.
struct HostSlotInput {
  void* user;
  void (*tab)(void* user, int index);        // another tab was chosen
  void (*select)(void* user, int row);       // a row was selected (-1: none)
  void (*activate)(void* user, int row);     // a row was double-clicked or Enter pressed
  void (*ok)(void* user);
  void (*cancel)(void* user);                // Cancel, Escape or a right click
  bool (*done)(void* user);                  // true once the dialog is to close
  void (*frame)(void* user);                 // once per frame, before drawing
};
// Runs the dialog modally until done(); false when it cannot be shown (headless, no window).
bool host_slot_dialog(HostSlotView& view, const HostSlotInput& input);

// Test hooks: preset answers for the next slot dialogs, taken in place of showing one: a slot
// number the model is to choose, or -1 for Cancel.
void host_slot_dialog_preset(int slot);
void host_slot_dialog_clear_presets();
// Takes the next preset answer: false when none is left.
bool host_slot_dialog_take_preset(int* slot);
