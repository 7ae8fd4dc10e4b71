// Save data: the snapshot that each save point takes of the main thread and the "@" globals, the
// save file written from it, and the loading of a save file, checked whole before the engine is
// touched and applied by the restart loop after the engine reset.
//
// Save file "VelmarSavV1.105", little-endian: the 42,336-byte header (layout below), the
// thumbnail (width x height x 4 bytes B, G, R, X, rows top-down; only with a width), depth + 1
// frames of 168 bytes (outermost first), the "@", thread-variable and stack records (16 bytes
// each, savepack.h) and the blob.
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"

inline constexpr char SAVE_MAGIC[16] = "VelmarSavV1.105";
enum : int32_t {
  SAVE_HEADER_SIZE = 42336,
  SAVE_FRAME_SIZE = 168,
  SAVE_AT_TITLE = 16,  // 512 bytes, NUL-terminated, at most 511 bytes of text
  SAVE_TITLE_SIZE = 512,
  SAVE_AT_DEPTH = 528,    // index of the innermost frame
  SAVE_AT_THUMB_W = 532,  // 0: no thumbnail
  SAVE_AT_THUMB_H = 536,
  SAVE_AT_COUNTS = 540,  // "@", thread-variable and stack record counts
  SAVE_AT_BLOB_SIZE = 552,
  SAVE_AT_SOUND = 556,     // the sound block
  SAVE_AT_MSGWIN = 2332,   // 1: the message window was open
  SAVE_AT_BACKLOG = 2336,  // the backlog, byte for byte
  SAVE_THUMB_MAX_SIDE = 16384,
};

// Saving switches: save enabled, save point enabled, a snapshot exists, just loaded.
bool save_enabled();
void save_enabled_set(bool on);
bool save_point_enabled();
void save_point_enabled_set(bool on);
bool save_snapshot_exists();
bool save_just_loaded();
void save_just_loaded_set(bool on);
// A snapshot exists and saving is enabled.
bool save_allowed();

// The title held by the snapshot header.
const char* save_title();
// Replaces the snapshot thumbnail: w x h pixels of 4 bytes (null or a side of 0: none).
void save_thumb_set(int32_t w, int32_t h, const uint8_t* pixels);
// The snapshot thumbnail: false when there is none.
bool save_thumb_get(int32_t* w, int32_t* h, const uint8_t** pixels);

// Writes the snapshot to the file (a path already under the root folder), then the system
// file (sysfile.h). 0 written (or nothing to write with "LOADSAVEDISABLE"), -1 when the file
// could not be written: the error box is shown and an old file of that name stays as it was.
int save_file_write(const char* path);

// Reads and checks a whole save file and holds it as the one to load: 0 staged, -1 when it
// cannot be opened, -2 when it is damaged (logged); nothing is staged then.
int save_file_stage(const char* path);
// The whole check of a save file image; null when it is sound, else a short reason (ASCII).
const char* save_file_check(const uint8_t* data, size_t size);
// Loads the staged save file into the engine just reset: 0, or -1 when none is staged or an
// object it names is missing or does not hold its code offsets (the engine is then as the
// reset left it). The staged file is used once.
int save_file_load();
// Hands the loaded header's sound block to the sound module (after save_file_load).
void save_state_restore();
// The message-window flag recorded in the save file last loaded.
int save_loaded_msgwin_flag();

// Engine reset, first step: the three saving switches off (just loaded survives).
void save_flags_reset();
// Engine reset, later step: the snapshot's values released and both backlogs cleared (on the
// first call: the header zeroed with its magic, the snapshot tables made).
void save_snapshot_reset();

// The save point built-in.
std::span<const BuiltinStackBinding> save_builtins();
