// The file chooser and the slot-list dialog of the engine, drawn in the main window. Texts are
// CP932. The chooser's rules and state are HostFileChooser's, the slot dialog's belong to its
// caller; the views only draw what they are given and hand the player's input back. Headless (host_headless), or without a window, a
// dialog takes the next preset answer, or is cancelled, and never blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// Shows the chooser modally; HOST_DIALOG_CHOSEN with the chosen engine path in *path. A preset
// answer is taken as it stands; the player's choice follows the rules of HostFileChooser, and
// in save mode an existing file is chosen only once the player agreed to replace it. Headless
// without a preset it is cancelled; FAILED when it cannot be drawn (no window, renderer or font).
int host_file_dialog(const HostFileDialogSpec& spec, std::string* path);

// The file chooser's rules and state, which host/ui only draws: the folder shown (an absolute
// engine path with "/" separators), its sub folders and the files that match the pattern, the
// name field, the overwrite question and the outcome. Names are CP932. Nothing here changes the
// current directory.
class HostFileChooser {
 public:
  struct Entry {
    std::string name;
    bool is_dir = false;
  };
  // Shows spec.folder, or the nearest folder above it when it is not one (the current directory
  // when none is); a relative folder is taken from the current directory.
  explicit HostFileChooser(const HostFileDialogSpec& spec);

  const std::string& folder() const { return folder_; }
  // Sub folders first, then the matching files, each in name order; hidden ones left out.
  const std::vector<Entry>& entries() const { return entries_; }
  // Counts the listings made: a view keeps what it made of entries() while this stays.
  unsigned listed() const { return listed_; }
  int selected() const { return selected_; }   // -1 none
  const std::string& name() const { return name_; }
  void set_name(const std::string& name);      // the player edited the name field
  // The text the input method is composing: shown at the field's caret, not yet part of the
  // name ("" when no composition is open).
  const std::string& composition() const { return composition_; }
  bool composing() const { return !composition_.empty(); }
  void compose(const std::string& text);       // the composition is now text; "" closes it
  // The input method committed text: it replaces the composition and bytes [from, to) of the
  // name (the field's selection, or its caret when from == to; cut to whole characters and to
  // the name; the end by default). Returns where the caret goes: just after the text.
  size_t commit(const std::string& text, size_t from = std::string::npos, size_t to = std::string::npos);
  const std::string& title() const { return title_; }
  const std::string& filter_name() const { return filter_name_; }
  bool save_mode() const { return save_; }
  // Why the last step did nothing: an OK that chose nothing, or a folder whose entries cannot
  // be read, which is not entered ("" otherwise).
  const std::string& status() const { return status_; }

  void select(int index);   // a file's name goes to the name field
  void open(int index);     // a folder is entered; a file is selected and OK pressed
  void up();                // the folder above; at the top nothing changes
  // OK: a folder named in the field is entered (with the field empty, the selected folder); else
  // the named file (the default extension added when it has none) is chosen: in load mode only
  // an existing one; in save mode an existing one asks the overwrite question first.
  void ok();
  void cancel();
  // Enter and Escape in the name field: while a composition is open they are the input
  // method's and do nothing here; otherwise OK and Cancel.
  void enter();
  void escape();
  // The overwrite question waiting for an answer: its text (CP932); Yes chooses the file, No
  // goes back to the chooser.
  bool asking() const { return !question_.empty(); }
  const std::string& question() const { return question_; }
  void answer(bool yes);

  bool done() const { return done_; }
  const std::string& path() const { return path_; }   // the chosen file; "" when cancelled

  // True when a file name matches one of the ";"-separated patterns ("*" and "?", no case).
  static bool matches(const std::string& name, const std::string& patterns);

 private:
  // Shows a folder: false, with the folder shown before kept, when its entries cannot be read.
  bool go(const std::string& folder);
  bool save_;
  std::string title_, filter_name_, pattern_, ext_;
  std::string folder_, name_, composition_, status_, question_, pending_, path_;
  std::vector<Entry> entries_;
  int selected_ = -1;
  unsigned listed_ = 0;
  bool done_ = false;
};
// The name of `path` with the default extension added when it has none.
std::string host_file_dialog_with_ext(const std::string& path, const char* ext);

// Test hooks: answers for the next choosers, in order (a path; null for Cancel), and the spec of
// the last chooser asked for (texts copied).
void host_file_dialog_preset(const char* path);
void host_file_dialog_clear_presets();
// Test hook: show the chooser even when host_headless() says no player is there.
void host_file_dialog_force_interactive(bool on);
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

// Preset answers for the next slot dialogs, taken in place of showing one: a slot number the
// model is to choose, or -1 for Cancel. Those of VELMAR_SLOT_ANSWERS come first (tests, headless
// runs).
void host_slot_dialog_preset(int slot);
void host_slot_dialog_clear_presets();
// Test hook: show the slot dialog even when host_headless() says no player is there.
void host_slot_dialog_force_interactive(bool on);
// Takes the next preset answer: false when none is left.
bool host_slot_dialog_take_preset(int* slot);
