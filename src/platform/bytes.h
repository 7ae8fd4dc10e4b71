// Little-endian 16- and 32-bit values in byte buffers, as the engine's files and its instruction
// stream store them, and a bounded reader for the records of outside files. Everything here is
// inline and memcpy-based: an unaligned access compiles to one load or store.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Unaligned reads and writes at p; the caller has checked that the bytes are there.
inline uint16_t bytes_rd16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
  return v;
}
inline uint32_t bytes_rd32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
inline int32_t bytes_rdi32(const void* p) { return static_cast<int32_t>(bytes_rd32(p)); }
inline void bytes_wr16(void* p, uint16_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}
inline void bytes_wr32(void* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// Appends a value to a byte container (std::string, std::vector<uint8_t>).
template <class Bytes>
void bytes_push16(Bytes& out, uint32_t v) {
  using T = typename Bytes::value_type;
  out.push_back(static_cast<T>(v & 0xFF));
  out.push_back(static_cast<T>((v >> 8) & 0xFF));
}
template <class Bytes>
void bytes_push32(Bytes& out, uint32_t v) {
  using T = typename Bytes::value_type;
  for (int i = 0; i < 4; i++) out.push_back(static_cast<T>((v >> (8 * i)) & 0xFF));
}

// A cursor over the bytes of an outside file. A read that would pass the end reads nothing,
// returns 0 and marks the reader failed for good, so a record is read field by field and
// checked once at its end.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}

  uint8_t u8() { return have(1) ? p_[pos_++] : 0; }
  uint16_t u16() {
    if (!have(2)) return 0;
    pos_ += 2;
    return bytes_rd16(p_ + pos_ - 2);
  }
  uint32_t u32() {
    if (!have(4)) return 0;
    pos_ += 4;
    return bytes_rd32(p_ + pos_ - 4);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // Copies n bytes to out (zeros when they are not there).
  bool bytes(void* out, size_t n) {
    if (!have(n)) {
      if (n) std::memset(out, 0, n);
      return false;
    }
    if (n) std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  // The next n bytes in place, or null when they are not there.
  const uint8_t* take(size_t n) {
    if (!have(n)) return nullptr;
    pos_ += n;
    return p_ + pos_ - n;
  }
  void skip(size_t n) { take(n); }
  // Moves to an offset from the start (failing past the end).
  void seek(size_t at) {
    if (at > size_) failed_ = true;
    else pos_ = at;
  }

  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  bool failed() const { return failed_; }

 private:
  bool have(size_t n) {
    if (failed_ || n > size_ - pos_) {
      failed_ = true;
      return false;
    }
    return true;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};
