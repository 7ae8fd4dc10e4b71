// Boxes and the menu band drawn with Dear ImGui inside the main window, over the game's
// picture. Box text is CP932, menu labels UTF-8; Japanese is shown in an IPA font found through
// fontconfig.
#pragma once
#include <string>
#include <vector>

#include "host/window.h"

// A modal message box in the main window: buttons and icon by the MB_ flags of host/msgbox.h,
// labels in the engine's language. While it is up, the window's painting, timers and sizing
// go on through the window procedure; input belongs to the box. Before the main window exists
// the box gets a small window of its own, drawn the same way; the session's end (Ctrl+C) then
// runs the end handler of host/signal. Returns the ID answer, or -1 when no box can be drawn
// (no video, window or renderer). Main thread only.
int host_ui_message_box(const char* text, const char* caption, unsigned flags);

// Shows the file chooser modally in the main window until it is done or asks its overwrite
// question; false when it cannot be drawn (no window or renderer, or another modal is up).
class HostFileChooser;
bool host_ui_file_chooser(HostFileChooser& chooser);

// The slot dialog in the main window (see host/dialog.h): false when it cannot be drawn.
struct HostSlotView;
struct HostSlotInput;
bool host_ui_slot_dialog(HostSlotView& view, const HostSlotInput& input);

// True while a box or dialog is up.
bool host_ui_box_active();

// Test hooks: a function called once per frame of a modal box, after the frame was shown, and
// the rectangle (window pixels, the band's rows included) of a button of the box in the last
// frame, by its UTF-8 label (in the slot dialog also its tabs by label and its rows as "row 0" ..
// "row 9"; in the file chooser its entries as "entry:" and the name shown, folders ending in "/",
// and "name field").
using HostUiFrameHook = void (*)(void* user);
void host_ui_set_frame_hook(HostUiFrameHook fn, void* user);
bool host_ui_button_rect(const char* label_utf8, HostRect* out);

// The font file used for boxes ("" when fontconfig finds no Japanese font).
std::string host_ui_font_path();

// One entry of the main window's menu band. Labels are UTF-8 as the menu stores them: "&"
// marks the access key and the text after a tab is the accelerator shown at the right.
struct HostMenuItem {
  std::string label;
  int id = 0;                        // the command sent with WM_COMMAND (entries)
  bool separator = false;
  bool popup = false;                // a submenu: its entries in items
  bool right = false;                // a top-level submenu drawn at the right end of the band
  bool enabled = true;
  bool checked = false;
  std::vector<HostMenuItem> items;
};

// The band across the top of the main window: its top-level entries (copied); an empty list
// takes the band away. The band's entries are redrawn from the copy at the next frame. Its
// titles wrap to as many rows as the window's width needs (the right-aligned ones at the right
// end of the last row). A shown band lies above the client area: the window is taller by its
// height, the client size stays.
void host_ui_menu_set(const std::vector<HostMenuItem>& bar);
// The height of the band in pixels when it is shown, all its rows (the menu height of the
// system); it follows the menu and the window's width.
int host_ui_menu_height();
// Calls fn with the band's height now and again whenever the number of its rows changes.
void host_ui_menu_height_watch(void (*fn)(int height));
// Full screen's sliding band: while sliding, the band is drawn only while shown, and a shown
// band takes its rows from the top of the client area (the window keeps its size).
void host_ui_menu_slide(bool sliding, bool shown);
// True while the band has the keyboard (after Alt or F10) or one of its menus is open.
bool host_ui_menu_open();
// Test hook: the rectangle (window pixels) of a band entry in the last frame, by its label as
// shown (UTF-8, without "&" and accelerator).
bool host_ui_menu_item_rect(const char* label_utf8, HostRect* out);
// Benchmark hook: one ImGui frame with nothing in it, built and drawn as the band's frames are.
void host_ui_empty_frame();
