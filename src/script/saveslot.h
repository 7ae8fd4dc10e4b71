// Save slots: the numbered save files under the root folder, the quick-save ring and the "last"
// file, and the built-ins that scripts build their save and load screens from (saving and
// loading slots, their titles, dates and thumbnails, the thumbnail of the next save, the
// saving switches).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "script/dispatch.h"

// A slot's file under the root folder: "savedata\velmar_last.sav" for n < 0 and 10001, the
// quick save "savedata\velmar_quick%d.sav" of ring number (quick_num - n + 10011) mod 8 for
// other n >= 10000, else "savedata\velmar_%04d.sav".
std::string slot_file(int32_t n, int32_t quick_num);
// The "%04d" form for every n (deleting and copying slots).
std::string slot_file_numbered(int32_t n);
// The room of a slot's file name with its NUL.
enum : size_t { SLOT_FILE_BUFFER = 48 };
// The same names into a buffer (NUL-terminated): their lengths.
size_t slot_file_write(int32_t n, int32_t quick_num, char (&name)[SLOT_FILE_BUFFER]);
size_t slot_file_numbered_write(int32_t n, char (&name)[SLOT_FILE_BUFFER]);
// A file time as a slot's date text, "%02d/%02d/%02d %02d:%02d:%02d" in local time (year modulo
// 100, month, day, hour, minute, second).
std::string slot_date_text(time_t t);
// The room of a date text with its NUL (a year before 1900 writes one more character).
enum : size_t { SLOT_DATE_BUFFER = 32 };
// The same text into a buffer (NUL-terminated): its length.
size_t slot_date_write(time_t t, char (&text)[SLOT_DATE_BUFFER]);

// The thumbnail filter: the source rectangle (x0, y0, w, h) of a 32-bit image of sw x sh pixels
// scaled down to W x H pixels of 4 bytes (the fourth byte of each left as it is). Each target
// pixel averages four samples of its block; samples outside the image read as 0.
void thumb_filter(const uint8_t* src, int32_t stride, int32_t sw, int32_t sh, int32_t x0,
                  int32_t y0, int32_t w, int32_t h, int32_t W, int32_t H, uint8_t* out);

// The save-slot built-ins.
std::span<const BuiltinBinding> slot_builtins();
