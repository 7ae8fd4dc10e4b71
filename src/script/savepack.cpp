// Value packing of save files and the system file (see savepack.h).
#include "script/savepack.h"

#include <cstdio>
#include <cstring>

#include "host/fs.h"

namespace {

inline bool is_array(uint16_t type) {
  return type == VT_INT_ARRAY || type == VT_FLOAT_ARRAY || type == VT_STRING_ARRAY;
}

// Places a string at `offset`: refs, own offset, length with the NUL, the text and its NUL.
int64_t put_string(TString* s, uint8_t* blob, int64_t offset) {
  uint8_t* p = blob + offset;
  bytes_wr32(p, uint32_t(s->refs));
  bytes_wr32(p + 4, uint32_t(offset));
  bytes_wr32(p + 8, uint32_t(s->length));
  std::memcpy(p + 12, s->text(), size_t(s->length - 1));
  p[12 + s->length - 1] = 0;
  // The mark now holds the string's place, so lend_offset gives a later value sharing this string
  // the same offset instead of a second copy.
  s->mark = int32_t(offset);
  // "abc" has length 4 with its NUL and takes 16 bytes. Nothing is padded, so the next payload can
  // start at an odd offset.
  return 12 + int64_t(s->length);
}

// The array's own words: refs, own offset and the three dimensions.
void put_array_head(TArray* a, uint8_t* p, int64_t offset) {
  bytes_wr32(p, uint32_t(a->refs));
  bytes_wr32(p + 4, uint32_t(offset));
  bytes_wr32(p + 8, uint32_t(a->dim0));
  bytes_wr32(p + 12, uint32_t(a->dim1));
  bytes_wr32(p + 16, uint32_t(a->dim2));
  a->mark = intptr_t(offset);
}

// Fills the record's offset word when the payload needs no placing: none at all (-1, read back
// as an empty value) or placed already (its mark). False when it is still to be placed.
bool lend_offset(uint8_t* record, bool none, int64_t mark) {
  // Mark -1 means counted by the sizing pass but not placed yet; a real offset is never negative,
  // so the two can't be confused.
  if (!none && mark == -1) return false;
  bytes_wr32(record + 8, none ? uint32_t(-1) : uint32_t(mark));
  return true;
}

}  // namespace

// Strings are shared by reference, arrays copied in full so that later writes to the live array
// don't reach the clone. During a run of clones an array's mark holds its copy, so it must be 0
// before the run: a leftover offset or -1 would be taken for a pointer.
void value_clone(TValue* dst, const TValue* src) {
  *dst = *src;
  if (src->type == VT_STRING) {
    string_ref(src->v.s);
    return;
  }
  if (!is_array(src->type) || !src->v.a) return;
  TArray* a = src->v.a;
  // Two values that name one array must still name one array in the clone, so the copy made
  // earlier gets another reference.
  if (a->mark) {
    auto* copy = reinterpret_cast<TArray*>(a->mark);
    array_ref(copy);
    dst->v.a = copy;
    return;
  }
  TArray* copy = array_new(a->dim0, a->dim1, a->dim2);
  if (!copy) {  // a live array always has valid dimensions; keep the snapshot sound anyway
    dst->type = VT_INT;
    dst->v.bits = 0;
    return;
  }
  const TArrayElem* from = a->elems();
  TArrayElem* to = copy->elems();
  if (src->type == VT_STRING_ARRAY) {
    for (int32_t i = 0; i < a->count; i++)
      to[i].s = from[i].s ? string_new(from[i].s->text(), from[i].s->length - 1) : nullptr;
  } else {
    std::memcpy(to, from, size_t(a->count) * sizeof(TArrayElem));
  }
  a->mark = reinterpret_cast<intptr_t>(copy);
  dst->v.a = copy;
}

// Works in two modes: mark 0 clears the marks of the payload and returns 0, any other mark counts
// its bytes and sets -1. A payload already at -1 adds nothing, so a shared one is counted once.
int64_t value_pack_size(const TValue* value, int32_t mark) {
  if (value->type == VT_STRING) {
    TString* s = value->v.s;
    if (!s) return 0;
    if (mark == 0) {
      s->mark = 0;
      return 0;
    }
    if (s->mark == -1) return 0;
    s->mark = -1;
    return 12 + int64_t(s->length);
  }
  if (!is_array(value->type) || !value->v.a) return 0;
  TArray* a = value->v.a;
  TArrayElem* e = a->elems();
  if (mark == 0) {
    a->mark = 0;
    if (value->type == VT_STRING_ARRAY)
      for (int32_t i = 0; i < a->count; i++)
        if (e[i].s) e[i].s->mark = 0;
    return 0;
  }
  if (a->mark == -1) return 0;
  a->mark = -1;
  // 20 bytes of head, one spare word and 4 bytes per element: a 2 x 3 x 1 integer array takes 24 +
  // 24 = 48.
  int64_t n = 24 + 4 * int64_t(a->count);
  if (value->type == VT_STRING_ARRAY) {
    for (int32_t i = 0; i < a->count; i++) {
      TString* s = e[i].s;
      if (s && s->mark != -1) {
        s->mark = -1;
        n += 12 + int64_t(s->length);
      }
    }
  }
  return n;
}

// Needs the -1 marks that values_blob_size leaves: a mark of 0 would read as "placed at offset 0"
// and the payload would not be written. Returns the blob bytes used, 0 for plain values and for
// payloads already placed.
int64_t value_pack(const TValue* value, uint8_t* record, uint8_t* blob, int64_t offset) {
  bytes_wr32(record, value->key);
  bytes_wr32(record + 4, value->type);
  bytes_wr32(record + 12, 0);
  if (value->type == VT_STRING) {
    TString* s = value->v.s;
    if (lend_offset(record, !s, s ? s->mark : 0)) return 0;
    bytes_wr32(record + 8, uint32_t(offset));
    return put_string(s, blob, offset);
  }
  if (!is_array(value->type)) {
    bytes_wr32(record + 8, value->scope);
    bytes_wr32(record + 12, uint32_t(value->v.i));
    return 0;
  }
  TArray* a = value->v.a;
  if (lend_offset(record, !a, a ? a->mark : 0)) return 0;
  bytes_wr32(record + 8, uint32_t(offset));
  uint8_t* p = blob + offset;
  put_array_head(a, p, offset);
  int64_t n = 24 + 4 * int64_t(a->count);
  // A string array keeps this word at 0 and its offsets start at 24; in the other arrays the first
  // element overwrites it and the spare word comes last.
  bytes_wr32(p + 20, 0);
  TArrayElem* e = a->elems();
  if (value->type != VT_STRING_ARRAY) {
    // The elements follow the dimensions directly, 4 bytes each.
    uint8_t* q = p + 20;
    for (int32_t i = 0; i < a->count; i++) bytes_wr32(q + 4 * int64_t(i), uint32_t(e[i].i));
    bytes_wr32(q + 4 * int64_t(a->count), 0);
    return n;
  }
  // The element strings not placed yet follow the array, in element order.
  int64_t at = offset + n;
  for (int32_t i = 0; i < a->count; i++) {
    TString* s = e[i].s;
    uint32_t where = uint32_t(-1);
    if (s && s->mark != -1) {
      where = uint32_t(s->mark);
    } else if (s) {
      where = uint32_t(at);
      // With two elements at offset 100 the array takes 32 bytes, so its first new string goes to
      // 132.
      at += put_string(s, blob, at);
    }
    bytes_wr32(p + 24 + 4 * int64_t(i), where);
  }
  return at - offset;
}

// All tables are cleared before any is counted, since a payload may be shared between tables and
// clearing late would count it twice. The result is -1 when the offsets would not fit 32 bits.
int64_t values_blob_size(std::span<const PackTable> tables) {
  for (const PackTable& t : tables)
    for (int32_t i = 0; i < t.count; i++) value_pack_size(&t.values[i], 0);
  int64_t n = 0;
  for (const PackTable& t : tables)
    for (int32_t i = 0; i < t.count; i++) n += value_pack_size(&t.values[i], -1);
  return n > INT32_MAX ? -1 : n;
}

// Run values_blob_size on the same tables first, each time: it gives the size the blob needs and
// resets the marks, which hold offsets after this call.
void values_pack_all(std::span<const PackTable> tables, uint8_t* records, uint8_t* blob) {
  int64_t at = 0;
  for (const PackTable& t : tables)
    for (int32_t i = 0; i < t.count; i++, records += SAVE_RECORD_SIZE)
      at += value_pack(&t.values[i], records, blob, at);
}

bool SaveBlob::check_at(int32_t offset, uint16_t type) {
  if (offset < 0) return false;
  auto it = seen_.find(offset);
  // Sharing is allowed only under one type; the same bytes can't be both a string and an array.
  if (it != seen_.end()) return it->second.type == type;
  int64_t o = offset;
  if (type == VT_STRING) {
    if (o + 12 > size_) return false;
    int64_t len = int32_t(bytes_rd32(data_ + o + 8));
    // The closing NUL is required because string_at measures the text with strlen, which must stop
    // inside the blob.
    if (len < 1 || o + 12 + len > size_ || data_[o + 12 + len - 1] != 0) return false;
  } else {
    if (o + 24 > size_) return false;
    int64_t d0 = int32_t(bytes_rd32(data_ + o + 8));
    int64_t d1 = int32_t(bytes_rd32(data_ + o + 12));
    int64_t d2 = int32_t(bytes_rd32(data_ + o + 16));
    // The product is tested in two steps: d0 * d1 stays below 2^62 and fits, and d2 is multiplied
    // in only once that is within the limit.
    if (d0 < 1 || d1 < 1 || d2 < 1 || d0 * d1 > array_max_elems || d0 * d1 * d2 > array_max_elems)
      return false;
    int64_t n = d0 * d1 * d2;
    if (o + 24 + 4 * n > size_) return false;
    if (type == VT_STRING_ARRAY) {
      // Entered first, so that an element naming the array itself is seen as a clash.
      seen_.emplace(offset, Entry{type, nullptr});
      for (int64_t i = 0; i < n; i++) {
        int32_t at = int32_t(bytes_rd32(data_ + o + 24 + 4 * i));
        if (at != -1 && !check_at(at, VT_STRING)) return false;
      }
      return true;
    }
  }
  seen_.emplace(offset, Entry{type, nullptr});
  return true;
}

bool SaveBlob::check(const uint8_t* record) {
  uint32_t type = bytes_rd32(record + 4);
  // Tested at full width, before the cast to 16 bits could turn 65537 into type 1.
  if (type > VT_STRING_ARRAY) return false;
  if (!value_is_ref(uint16_t(type))) return true;
  int32_t offset = int32_t(bytes_rd32(record + 8));
  return offset == -1 || check_at(offset, uint16_t(type));
}

// Expects an offset that passed the check. The first request makes the string, later ones add a
// reference to it, which restores the sharing that the packing kept.
TString* SaveBlob::string_at(int32_t offset) {
  if (offset == -1) return string_empty();
  Entry& e = seen_[offset];
  if (e.made) {
    auto* s = static_cast<TString*>(e.made);
    string_ref(s);
    return s;
  }
  const char* text = reinterpret_cast<const char*>(data_ + offset + 12);
  TString* s = string_new(text, int32_t(std::strlen(text)));
  e.made = s;
  return s;
}

// The record must have passed SaveBlob::check, as offsets and dimensions are not tested again
// here. The scope comes from the caller, not from the record.
void value_unpack(TValue* dst, const uint8_t* record, SaveBlob& blob, uint16_t scope) {
  dst->key = bytes_rd32(record);
  dst->type = uint16_t(bytes_rd32(record + 4));
  dst->scope = scope;
  dst->v.bits = 0;
  if (!value_is_ref(dst->type)) {
    dst->v.i = int32_t(bytes_rd32(record + 12));
    return;
  }
  int32_t offset = int32_t(bytes_rd32(record + 8));
  if (dst->type == VT_STRING) {
    dst->v.s = blob.string_at(offset);
    return;
  }
  if (offset == -1) {
    value_init(dst);
    return;
  }
  SaveBlob::Entry& e = blob.seen_[offset];
  if (e.made) {
    dst->v.a = static_cast<TArray*>(e.made);
    array_ref(dst->v.a);
    return;
  }
  const uint8_t* p = blob.data_ + offset;
  TArray* a = array_new(int32_t(bytes_rd32(p + 8)), int32_t(bytes_rd32(p + 12)),
                        int32_t(bytes_rd32(p + 16)));
  // Remembered so that the next record with this offset shares the array.
  e.made = a;
  TArrayElem* el = a->elems();
  if (dst->type == VT_STRING_ARRAY) {
    // An element offset of -1 becomes string_empty(), so a null element does not come back as
    // null.
    for (int32_t i = 0; i < a->count; i++)
      el[i].s = blob.string_at(int32_t(bytes_rd32(p + 24 + 4 * int64_t(i))));
  } else {
    for (int32_t i = 0; i < a->count; i++) el[i].i = int32_t(bytes_rd32(p + 20 + 4 * int64_t(i)));
  }
  dst->v.a = a;
}

// Returns -1 when the file can't be opened and -2 when it can't be measured, is above
// SAVE_FILE_MAX or reads short; out counts only on 0.
int save_read_file(const char* path, FileBytes* out) {
  FILE* f = hostfs_fopen(path, "rb");
  if (!f) return -1;
  int rc = -2;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size >= 0 && size <= SAVE_FILE_MAX) {
      std::rewind(f);
      out->size = size_t(size);
      // An empty file still gets a one-byte buffer and succeeds with size 0, leaving its refusal
      // to the caller.
      out->data.reset(new uint8_t[out->size ? out->size : 1]);
      if (std::fread(out->data.get(), 1, out->size, f) == out->size) rc = 0;
    }
  }
  std::fclose(f);
  return rc;
}
