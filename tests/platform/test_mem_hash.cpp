/*
 * Checks the allocation wrappers, the CRC-32 and 64-bit string hashes, and the XOR streams that
 * are built on a fixed table and a hashed key. Expected values come from constants, from zlib, or
 * from a second computation written out in the test. The message-box count, the injected
 * allocation failure and the XOR key table outlive a single call, so the tests compare counts with
 * a starting value, disarm the failure and clear the key. A key has to be set before the keyed
 * stream changes any data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "host/msgbox.h"
#include "platform/hash.h"
#include "platform/mem.h"
#include "platform/xor_stream.h"

namespace {

// Both captions share this one text, and each failing case below compares it byte for byte.
const char kNoMemory[] =
    "\x83\x81\x83\x82\x83\x8a\x97\x65\x97\xca\x82\xaa\x95\x73\x91\xab\x82\xb5\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7\x81\x42\x8f\x88\x97\x9d\x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7"
    "\x81\x42";

TEST(Mem, BlocksHaveThirtyTwoBytesOfSlack) {
  int boxes = host_message_box_count();
  // A request for zero bytes still gives a real block, whose usable part is the 32 bytes of slack.
  // The later fills follow the same sum: 100 + 32 = 132 and 5 + 32 = 37.
  char* p = static_cast<char*>(mem_alloc(0));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 32);  // the whole slack is ours to write
  p = static_cast<char*>(mem_realloc(p, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(p[31]), 0xABu);  // contents move with the block
  std::memset(p, 0xCD, 132);
  mem_free(p);
  char* q = static_cast<char*>(mem_realloc(nullptr, 5));
  ASSERT_NE(q, nullptr);
  std::memset(q, 1, 37);
  mem_free(q);
  EXPECT_EQ(host_message_box_count(), boxes);
}

// Sizes that are negative or above INT32_MAX are refused like a real shortage. Each failure has to
// raise exactly one box and leave an existing block with its caller, who still has to free it.
TEST(Mem, FailuresShowTheBoxAndReturnNull) {
  struct {
    bool realloc_call;
    bool null_block;
    int64_t n;
    bool inject;
    const char* caption;
  } cases[] = {
      {false, false, -1, false, "malloc"},
      {false, false, INT64_MIN, false, "malloc"},
      {false, false, int64_t{INT32_MAX} + 1, false, "malloc"},
      {false, false, INT64_MAX, false, "malloc"},
      {false, false, 16, true, "malloc"},
      {true, true, -5, false, "realloc"},
      {true, true, 16, true, "realloc"},  // a null block fails as realloc, not malloc
      {true, false, -1, false, "realloc"},
      {true, false, INT64_MAX, false, "realloc"},
      {true, false, 1 << 20, true, "realloc"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caption << " n=" << c.n);
    char* old = nullptr;
    if (!c.null_block && c.realloc_call) {
      old = static_cast<char*>(mem_alloc(8));
      ASSERT_NE(old, nullptr);
      std::memcpy(old, "keepme!", 8);
    }
    // Armed after the old block is allocated, or the set-up itself would use up the failure.
    if (c.inject) mem_fail_next(1);
    int boxes = host_message_box_count();
    void* r = c.realloc_call ? mem_realloc(old, c.n) : mem_alloc(c.n);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(host_message_box_count(), boxes + 1);
    EXPECT_STREQ(host_message_box_last_caption(), c.caption);
    EXPECT_STREQ(host_message_box_last_text(), kNoMemory);
    if (old) {
      EXPECT_STREQ(old, "keepme!");  // the old block is still allocated and unchanged
      mem_free(old);
    }
  }
  // Disarms the injection, then shows that ordinary allocation works again after all the failures.
  mem_fail_next(0);
  void* p = mem_alloc(1);
  EXPECT_NE(p, nullptr);
  mem_free(p);
}

TEST(Hash, KnownValuesAndTableEntries) {
  EXPECT_EQ(crc32_string("abc"), 0x352441C2u);
  EXPECT_EQ(crc32_string(""), 0u);
  EXPECT_EQ(hash64_string("abc"), 0xE11E20057089DB01ull);
  EXPECT_EQ(hash64_string(""), 0ull);
  EXPECT_EQ(hash64_table[0], 0ull);
  // Indexes 1 and 128 are each other's bit reversal, so a table indexed in the opposite bit order
  // would swap these two values and fail.
  EXPECT_EQ(hash64_table[1], 0x3C3B78E888D80FE1ull);
  EXPECT_EQ(hash64_table[128], 0x42F0E1EBA9EA3693ull);
  EXPECT_EQ(crc32_table[1], 0x77073096u);
  EXPECT_EQ(crc32_table[255], 0x2D02EF8Du);
  // Bytes are hashed as they are: no case folding, Shift-JIS bytes included.
  EXPECT_NE(crc32_string("ABC"), crc32_string("abc"));
  // The second byte, 0x5C, is also the code of the backslash, and it has to be hashed as plain
  // data.
  EXPECT_EQ(crc32_string("\x95\x5c"), crc32_bytes("\x95\x5c", 2));
}

TEST(Hash, Crc32MatchesZlibOnRandomStrings) {
  // The fixed seed repeats the same strings on every run, so a reported index can be reproduced.
  // Lengths run from 0 to 79.
  std::mt19937 gen(12345);
  for (int i = 0; i < 500; i++) {
    std::string s(gen() % 80, '\0');
    // A NUL would end crc32_string early while zlib went on to the full size.
    for (char& c : s) c = static_cast<char>(1 + gen() % 255);  // no NUL inside
    uLong z = crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    ASSERT_EQ(crc32_string(s.c_str()), static_cast<uint32_t>(z)) << i;
    ASSERT_EQ(crc32_bytes(s.data(), s.size()), static_cast<uint32_t>(z)) << i;
  }
}

// The table's bytes in memory order (little-endian bytes of words 0, 1, ...).
unsigned char table_byte(const uint32_t* w, size_t i) {
  // Shifting instead of casting the pointer keeps the result independent of the host's byte order.
  // Byte 5, for example, is bits 8 to 15 of word 1.
  return static_cast<unsigned char>(w[i / 4] >> (8 * (i % 4)));
}

std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(i * 7 + 3);
  return v;
}

TEST(Xor, FixedStreamBlocksAndTail) {
  // The sizes lie around the 1024-byte period of the table. 5000 is four whole blocks and a tail
  // of 904 bytes.
  for (size_t n : {0u, 1u, 1023u, 1024u, 1025u, 5000u}) {
    SCOPED_TRACE(n);
    auto orig = pattern(n);
    auto buf = orig;
    xor_fixed_apply(buf.data(), static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i++)
      ASSERT_EQ(buf[i], orig[i] ^ table_byte(xor_fixed_stream, i % 1024)) << i;
    // XOR undoes itself, provided that each call starts again at the table's first byte.
    xor_fixed_apply(buf.data(), static_cast<uint32_t>(n));
    EXPECT_EQ(buf, orig);
  }
  // Byte 1025 takes the table's first byte, not byte 1025 of anything.
  std::vector<unsigned char> z(1025, 0);
  xor_fixed_apply(z.data(), 1025);
  EXPECT_EQ(z[1024], static_cast<unsigned char>(xor_fixed_stream[0]));
  EXPECT_EQ(z[0], z[1024]);
}

TEST(Xor, KeyTableFromString) {
  xor_key_clear();
  auto orig = pattern(3000);
  auto buf = orig;
  xor_key_apply(buf.data(), 3000);  // no key yet: nothing changes
  EXPECT_EQ(buf, orig);

  xor_key_from_string("secret");
  uint32_t k = crc32_string("secret");
  uint32_t want[256];
  // The key's CRC picks the starting word with its low byte and is then mixed into every word.
  // With a low byte of 0xF0, word 0 comes from entry 240 and word 16 wraps round to entry 0.
  for (uint32_t i = 0; i < 256; i++) want[i] = xor_fixed_stream[((k & 0xFF) + i) & 0xFF] ^ k;
  for (size_t n : {0u, 1u, 1023u, 1024u, 1025u, 3000u}) {
    SCOPED_TRACE(n);
    buf = orig;
    xor_key_apply(buf.data(), static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i++) ASSERT_EQ(buf[i], orig[i] ^ table_byte(want, i % 1024)) << i;
    xor_key_apply(buf.data(), static_cast<uint32_t>(n));
    EXPECT_EQ(buf, orig);
  }
  // A new key replaces the table whole.
  xor_key_from_string("other");
  buf = orig;
  xor_key_apply(buf.data(), 4);
  uint32_t k2 = crc32_string("other");
  // This is the formula above for i = 0, enough for the four bytes that are changed.
  uint32_t w0 = xor_fixed_stream[k2 & 0xFF] ^ k2;
  for (int i = 0; i < 4; i++) EXPECT_EQ(buf[i], orig[i] ^ static_cast<unsigned char>(w0 >> (8 * i)));
  xor_key_clear();
}

}  // namespace
