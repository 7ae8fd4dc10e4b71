// Skip modes, auto mode, skip-to-choice and the one test whether skipping is in effect.
#pragma once

// Sets a skip mode (first clearing skip-to-choice):
//   0, 7  all off              1  read-skip with the "skip read only" setting, else skip-all
//   2     read-skip            3  auto
//   4     skip-all             5  mode 1 in the LARK edition, else mode 4
//   6     skip-to-choice + skip-all   8  skip-all and read-skip off, auto kept
// Modes above 8 only clear skip-to-choice.
void skip_set_mode(int mode);

// Engine reset: clears skip-all, read-skip, line-read, auto, skip-to-choice and both choice
// flags; the permission, the "skip read only" setting and the suppress counter are kept.
void skip_clear();

// Whether skipping is in effect now. Side effects: read-skip switches itself off at an unread
// line, and CapsLock skipping ends when cancel is pressed on a read line.
bool skip_active();

bool auto_mode_active();       // CapsLock auto switch or the auto flag
bool skip_to_choice_active();  // animations and sounds end at once while set
bool next_choice_available();
bool prev_choice_available();
void next_choice_set(bool on);
void prev_choice_set(bool on);

// The raw flags, for the skip built-ins and the menus.
bool skip_all_flag();
bool skip_read_flag();
bool skip_auto_flag();
void skip_flags_store(bool all, bool read, bool autom);
void skip_permit_set(bool on);
bool skip_permit_get();

// Skip-suppress counter: while above 0 nothing counts as skipping.
int skip_suppress_inc();  // returns the count before the increment
void skip_suppress_reset();
int skip_suppress_count();

// Line-read flag of the line being shown (set by the line marker).
bool readmark_is_read();
void readmark_mark_read();
void readmark_line_read_set(bool read);

// The "skip read only" user setting (registry "FastModeFlg_AR").
int fast_mode_ar_get();
void fast_mode_ar_set(int v);
