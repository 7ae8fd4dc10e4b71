// Value packing of save files and the system file: values cloned into a snapshot, the 16-byte
// value records and the blob that holds their strings and arrays once each, and the checked way
// back from a file's records and blob to live values with their sharing.
//
// A record: u32 name key, u32 type, i32 blob offset (strings and arrays) or the value's scope
// (numbers), u32 int value or float bits (0 for strings and arrays). Blob records, little-endian:
//   string        refs, own offset, length with the NUL, text and NUL        12 + length
//   int/float arr refs, own offset, dims 0..2, n elements, 4 spare bytes     24 + 4n
//   string array  refs, own offset, dims 0..2, 4 spare bytes, n offsets      24 + 4n
//                 of the element strings (-1: none), the strings right behind the array
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "platform/bytes.h"
#include "script/value.h"

constexpr int32_t SAVE_RECORD_SIZE = 16;

// Copies a value for a snapshot: key, type and scope as they are; a string is shared; an array
// is copied once (its copy is remembered in the source's mark, so a second value of the same
// array shares the copy); a string array's element strings are copied too. The marks of the
// source arrays must have been cleared (value_pack_size with mark 0) first.
void value_clone(TValue* dst, const TValue* src);

// Mark 0: clears the packer marks of the value's payload (and a string array's elements) and
// returns 0. Mark -1: returns the blob bytes of every payload not yet marked -1 and marks it.
int64_t value_pack_size(const TValue* value, int32_t mark);

// Writes the value's 16-byte record; a payload still marked -1 is placed at `offset` in the
// blob (a string array's new element strings right behind it) and marked with its offset, one
// already placed lends its offset. Returns the blob bytes written.
int64_t value_pack(const TValue* value, uint8_t* record, uint8_t* blob, int64_t offset);

// Values packed together, one table after the other, sharing one blob.
struct PackTable {
  const TValue* values;
  int32_t count;
};
// Both sizing passes over the tables: the blob's bytes, or -1 when they would not fit the
// files' 32-bit offsets.
int64_t values_blob_size(std::span<const PackTable> tables);
// Packs every value in table order: the records from `records` on, the payloads from `blob` on.
void values_pack_all(std::span<const PackTable> tables, uint8_t* records, uint8_t* blob);

// The blob of a file that is being read. Every record is checked before any value is built
// from it; then value_unpack restores each payload once and shares it between the records that
// name the same offset.
class SaveBlob {
 public:
  SaveBlob(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
  SaveBlob(const SaveBlob&) = delete;
  SaveBlob& operator=(const SaveBlob&) = delete;
  // False when the record's type is unknown or a payload it names (string length and NUL, array
  // dimensions and element count, element strings) does not lie inside the blob, or when one
  // offset is named as two different kinds of payload.
  bool check(const uint8_t* record);

 private:
  friend void value_unpack(TValue* dst, const uint8_t* record, SaveBlob& blob, uint16_t scope);
  struct Entry {
    uint16_t type;  // VT_STRING or an array type
    void* made;     // the payload restored from it, once made
  };
  bool check_at(int32_t offset, uint16_t type);
  TString* string_at(int32_t offset);
  const uint8_t* data_;
  int64_t size_;
  std::unordered_map<int32_t, Entry> seen_;
};

// Builds the value of a checked record with the given scope: a number takes the record's
// payload word; a string or array is made from the blob with reference count 1, or shared
// (reference added) when an earlier record named the same offset.
void value_unpack(TValue* dst, const uint8_t* record, SaveBlob& blob, uint16_t scope);

// A whole file read into memory (not cleared first), as the readers of both formats take it.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};
// 0 read, -1 when the file cannot be opened, -2 when it cannot be read or is larger than
// SAVE_FILE_MAX bytes.
constexpr int64_t SAVE_FILE_MAX = int64_t(1) << 30;
int save_read_file(const char* path, FileBytes* out);
