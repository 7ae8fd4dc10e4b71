// Read marks: one bit per source line of each object with lines, set the first time the main
// thread passes that line, kept across runs in the read-mark file. This holds the records, the
// list that the object loader attaches them from, and the file; the line-marker update that
// sets the bits is in readmark_line.cpp.
#pragma once
#include <cstdint>

struct TReadMark {
  char name[128];          // the object's upper-cased name
  uint32_t bitmap_bytes;   // (lines + 7) / 8 + 16, lines counted up to READMARK_MAX_LINES
  uint32_t lines;          // the object's line count when the record was made
  uint8_t* bitmap;         // bit (line mod 8) of byte (line / 8)
  TReadMark* next;
  TReadMark* prev;
};

// Line numbers a line marker can hold; the bitmap covers at most these.
inline constexpr uint32_t READMARK_MAX_LINES = 65536;

// Head of the read-mark list (newest first).
TReadMark* readmark_head();
// The record with that name (ignoring case), or null.
TReadMark* readmark_find(const char* name);
// A new zeroed record for an object of `lines` lines, linked at the head.
TReadMark* readmark_create(const char* name, uint32_t lines);
// Links a record made elsewhere (the read-mark file) at the head.
void readmark_link(TReadMark* r);
// Takes a record out of the list. Its memory stays valid until readmark_clear: call frames may
// still cache it.
void readmark_unlink(TReadMark* r);
// Frees every record, linked or unlinked, and forgets that the file was read (program end, tests).
void readmark_clear();

// The always-read list: a text of at most 2047 bytes, upper-cased when set. Objects whose name
// occurs in it count as read everywhere. A longer text is cut on a character boundary.
void readmark_always_set(const char* text);
const char* readmark_always_text();
void readmark_always_clear();

// The read-mark file under the root folder: records {name[128], u32 bitmap_bytes, u32 lines,
// 12 reserved bytes, bitmap} one after the other until the end.
inline constexpr const char* READMARK_FILE = "savedata\\velmar_readmark.mss";
inline constexpr uint32_t READMARK_RECORD_HEAD = 148;

// Once per run (the first engine reset): links the records of the file at the head of the list,
// in the reverse of the file order. A missing file loads nothing. A damaged record ends the load;
// the records before it count, and the file is kept beside as "velmar_readmark.mss.bad" before
// it is next written.
void readmark_load();
// At program exit: writes the list to the file (newest first) and frees it. Nothing is written
// for an empty list, with "LOADSAVEDISABLE", or before readmark_load read the file; a failed
// write leaves the old file.
void readmark_save();
