// The backlog: what the message window has shown, kept in one buffer of BACKLOG_SIZE bytes
// (script/hooks.h) so that scripts can page back through it and replay a page. Save points copy
// it, loading restores it and the engine reset zeroes it (script/savedata.h, through the hooks).
//
// Entries lie back to back and end at the buffer's end; the front is zero. An entry of total
// length L is its payload (text, or "\" and a control record), a NUL and L as an unsigned
// 16-bit little-endian number; a length of 0 before a position means no older entry. A
// position is the offset of an entry's first byte; BACKLOG_SIZE stands for the end. A page
// starts at a "\w" record; in paragraph mode also at a "\n" record right after "\p" or "\n".
//
// While a page is replayed the voices of its quoted lines are collected in the voice-line
// table (20 entries), so that a script can offer each line's voice again.
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"

// The live backlog, BACKLOG_SIZE bytes.
uint8_t* backlog_buffer();

// Appends a text entry / a record entry ("\" + record); the oldest bytes fall off the front.
void backlog_append_text(const char* text);
void backlog_append_record(const char* record);

// The page start before / after a position (-1: from the end in screen mode, -2: from the
// end in paragraph mode; the walks keep the mode they were last given).
int32_t backlog_prev_page(int32_t pos);
int32_t backlog_next_page(int32_t pos);
// Screens (only "\w" starts) and pages (paragraph starts too); an empty backlog counts 1.
int32_t backlog_screen_count();
int32_t backlog_page_count();
// Cuts the last screen off: everything from the "\w" that starts it goes.
void backlog_drop_last();

// While above 0 nothing is logged.
int backlog_suppress_get();
void backlog_suppress_reset();

// The voice-line table: emptied by a clear; a shown line with an opening quote marks the entry
// at the count open (and, when it already has a voice, gives it the line's top and counts it);
// a closing quote closes the last entry and gives it its height.
void voiceline_clear();
void voiceline_quote_open(int32_t y);
void voiceline_quote_close(int32_t y, int32_t pitch);
int voiceline_count();

// The backlog built-ins.
std::span<const BuiltinBinding> backlog_builtins();
std::span<const BuiltinStackBinding> backlog_stack_builtins();
