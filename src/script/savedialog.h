// Named save and load through the file chooser, and the engine's slot dialog "LOADSAVE": the
// rules and state of both dialogs; host/dialog draws them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dialog.h"
#include "script/dispatch.h"

// Starting the load of a save file: its results.
enum : int { SAVE_LOAD_STARTED = 0, SAVE_LOAD_MISSING = -1, SAVE_LOAD_FOREIGN = -2, SAVE_LOAD_DAMAGED = -3 };
// Checks the file whole and holds it for the restart loop, setting the just-loaded flag; a file
// without the save magic is FOREIGN, one that fails the check DAMAGED, and nothing is held then.
int save_load_begin(const char* path);

// The file buffer of the chooser, with its terminating NUL.
enum : size_t { SAVE_NAME_BUFFER = 259, SAVE_PATH_MAX = 191 };
// The name a save is offered under: the title up to its first "㊥", then the date and time, with
// every character that file names may not hold in its full-width form (CP932). The title is cut
// on a character boundary so that the name fits the file buffer.
std::string save_default_name(const char* title, const HostLocalTime& when);

// The chooser for a named save (mode 1, offering a name made from title) or load (mode 0):
// 0 with the chosen path in dest (n bytes), 1 when nothing was chosen.
int save_file_dialog(char* dest, size_t n, int mode, const char* title);
// The named load: 0 when a load was started, -1 otherwise.
int save_named_load();
// The named save of the snapshot: 0 when saved, -1 otherwise.
int save_named_save();
// The chooser's folder back to unset (tests).
void save_dialog_folder_forget();

// What the slot dialog shows of one slot: its title and date text ("" when missing).
struct SlotInfo {
  std::string title, date;
};
// Where the slot dialog reads slots: title and date, and the thumbnail (false: none).
struct SlotSource {
  // The title and date into the strings of a row, kept from the page before.
  void (*info)(int32_t slot, SlotInfo* out);
  bool (*thumb)(int32_t slot, int32_t* w, int32_t* h, std::vector<uint8_t>* pixels);
};
// The save files under the root folder.
SlotSource slot_source_files();
// Lets the save folder the files source holds go, once its dialog has ended.
void slot_source_files_release();

// The slot dialog's model: tabs, rows, selection, OK state, texts, thumbnail and result.
class SlotDialog {
 public:
  enum : int32_t { AUTO_QUICK_BASE = 1101, SLOT_AUTO = 10001, SLOT_QUICK_FIRST = 10003 };
  // Mode nonzero: load. `stored_base` is the page base kept from the last dialog.
  SlotDialog(int mode, int32_t marked, int32_t stored_base, SlotSource source);

  void tab_set(int index);           // another tab: the list is filled anew, nothing selected
  void select(int row);              // -1: none
  void activate(int row);            // double click or Enter: OK when the row can be chosen
  void ok();                         // only while OK is enabled
  void cancel();
  void frame();                      // the per-frame check of the selection
  // Chooses a slot as a player would (tab, row, OK): false when it cannot be chosen.
  bool choose(int32_t slot);

  bool done() const { return done_; }
  int32_t result() const { return result_; }
  int32_t base() const { return base_; }
  // The slot of a row of the page shown; -1 for a row without one.
  int32_t slot_of(int row) const;
  HostSlotView& view() { return view_; }
  // The input callbacks for the view.
  HostSlotInput input();

 private:
  void fill();
  bool load_mode_;
  int32_t marked_, base_;
  int32_t shown_ = -1;   // slot last shown, -1 none
  int32_t result_ = -1;
  bool done_ = false;
  SlotSource source_;
  SlotInfo rows_[HostSlotView::ROWS];  // the slots of the page shown
  std::vector<uint8_t> thumb_;
  HostSlotView view_;
};

// save_as_dialog, load_as_dialog, loadsave_dialog.
std::span<const BuiltinBinding> save_dialog_builtins();
