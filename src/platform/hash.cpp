// Name keys (CRC-32 and the 64-bit table hash) and the two XOR scramblers.
#include "platform/hash.h"

#include <cstring>

#include "platform/xor_stream.h"

namespace {

constexpr uint32_t crc_entry(uint32_t i) {
  uint32_t c = i;
  for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  return c;
}

// Note the order of each step: the polynomial is XORed in while x is odd, then x is shifted.
constexpr uint64_t hash64_entry(uint64_t i) {
  uint64_t x = i;
  for (int k = 0; k < 8; k++) {
    if (x & 1) x ^= 0x85E1C3D753D46D27ull;
    x >>= 1;
  }
  return x;
}

static_assert(crc_entry(1) == 0x77073096u);
static_assert(hash64_entry(1) == 0x3C3B78E888D80FE1ull);
static_assert(hash64_entry(128) == 0x42F0E1EBA9EA3693ull);

// The little-endian bytes of a 256-word table, so that whole blocks and the tail are one loop.
struct ByteTable {
  alignas(16) unsigned char b[1024];
};

constexpr ByteTable bytes_of(const uint32_t (&w)[256]) {
  ByteTable t{};
  for (int i = 0; i < 256; i++)
    for (int k = 0; k < 4; k++) t.b[i * 4 + k] = static_cast<unsigned char>(w[i] >> (8 * k));
  return t;
}

constexpr ByteTable fixed_bytes = bytes_of(xor_fixed_stream);
// All zero until the first key string: applying it before then changes nothing.
ByteTable key_bytes{};

// XOR of whole 1024-byte blocks with the table, then of the n mod 1024 remaining bytes with the
// table's first bytes. Written as plain byte loops over fixed-size blocks so the compiler turns
// them into vector code.
void xor_apply(unsigned char* p, uint32_t n, const unsigned char* __restrict t) {
  size_t blocks = n / 1024;
  for (size_t blk = 0; blk < blocks; blk++, p += 1024) {
    unsigned char* __restrict q = p;
    for (size_t i = 0; i < 1024; i++) q[i] ^= t[i];
  }
  size_t rest = n % 1024;
  for (size_t i = 0; i < rest; i++) p[i] ^= t[i];
}

}  // namespace

#define VELMAR_T4(f, i) f(i), f(i + 1), f(i + 2), f(i + 3)
#define VELMAR_T16(f, i) VELMAR_T4(f, i), VELMAR_T4(f, i + 4), VELMAR_T4(f, i + 8), VELMAR_T4(f, i + 12)
#define VELMAR_T64(f, i) \
  VELMAR_T16(f, i), VELMAR_T16(f, i + 16), VELMAR_T16(f, i + 32), VELMAR_T16(f, i + 48)
#define VELMAR_T256(f) VELMAR_T64(f, 0u), VELMAR_T64(f, 64u), VELMAR_T64(f, 128u), VELMAR_T64(f, 192u)

constinit const uint32_t crc32_table[256] = {VELMAR_T256(crc_entry)};
constinit const uint64_t hash64_table[256] = {VELMAR_T256(hash64_entry)};

#undef VELMAR_T256
#undef VELMAR_T64
#undef VELMAR_T16
#undef VELMAR_T4

uint32_t crc32_bytes(const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) r = (r >> 8) ^ crc32_table[(r ^ p[i]) & 0xFF];
  return ~r;
}

uint32_t crc32_string(const char* s) {
  uint32_t r = 0xFFFFFFFFu;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++)
    r = (r >> 8) ^ crc32_table[(r ^ *p) & 0xFF];
  return ~r;
}

uint64_t hash64_string(const char* s) {
  uint64_t r = ~0ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++)
    r = (r >> 8) ^ hash64_table[(r ^ *p) & 0xFF];
  return ~r;
}

void xor_fixed_apply(void* buf, uint32_t n) {
  xor_apply(static_cast<unsigned char*>(buf), n, fixed_bytes.b);
}

void xor_key_from_string(const char* key) {
  uint32_t k = crc32_string(key);
  uint32_t w[256];
  for (uint32_t i = 0; i < 256; i++) w[i] = xor_fixed_stream[((k & 0xFF) + i) & 0xFF] ^ k;
  key_bytes = bytes_of(w);
}

void xor_key_apply(void* buf, uint32_t n) {
  xor_apply(static_cast<unsigned char*>(buf), n, key_bytes.b);
}

void xor_key_clear() { key_bytes = ByteTable{}; }
