// Read marks: one bit per source line of each object with lines, set the first time the main
// thread passes that line. This holds the record and the list that the object loader attaches
// records from; the line-marker update and the read-mark file build on it.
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
// Frees every record, linked or unlinked (program end, tests).
void readmark_clear();

// The always-read list: a text of at most 2047 bytes, upper-cased when set. Objects whose name
// occurs in it count as read everywhere. A longer text is cut on a character boundary.
void readmark_always_set(const char* text);
const char* readmark_always_text();
void readmark_always_clear();

// At program exit: writes the read-mark file (nothing is written yet: the file arrives with the
// read-mark writer).
void readmark_save();
