// Little-endian values in byte buffers and the bounded reader of outside records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"

// Reads start at odd offsets and include bytes of 0x80 and above, so a cast to a wider pointer or
// a sign-extended byte would show up as a wrong value.
TEST(Bytes, ValuesAreLittleEndianAtAnyAlignment) {
  const uint8_t raw[] = {0xAA, 0x01, 0x02, 0x03, 0x84, 0xFE, 0xFF};
  EXPECT_EQ(bytes_rd16(raw + 1), 0x0201u);
  EXPECT_EQ(bytes_rd32(raw + 1), 0x84030201u);
  // The top byte is 0xFF, so the signed reader has to give a negative number.
  EXPECT_EQ(bytes_rdi32(raw + 3), (int32_t)0xFFFE8403u);

  uint8_t out[7] = {};
  bytes_wr16(out + 1, 0xBEEF);
  bytes_wr32(out + 3, 0x12345678u);
  // Byte 0 stays zero, which shows that a write at offset 1 touches nothing before it.
  const uint8_t want[] = {0, 0xEF, 0xBE, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), std::vector<uint8_t>(want, want + 7));

  std::string s;
  std::vector<uint8_t> v;
  bytes_push16(s, 0x1FF41);  // only the low 16 bits
  bytes_push32(s, 0x80000001u);
  bytes_push32(v, 0x80000001u);
  // The length is given because the text holds NULs, at which a plain literal would end.
  EXPECT_EQ(s, std::string("\x41\xFF\x01\x00\x00\x80", 6));
  EXPECT_EQ(v, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x80}));
}

TEST(Bytes, ReaderFailsForGoodAtTheFirstShortRead) {
  const uint8_t rec[] = {7, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'};
  ByteReader r(rec, sizeof rec);
  EXPECT_EQ(r.u8(), 7);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.i32(), -1);
  // The result points at bytes with no terminator, so the string below needs its length.
  const uint8_t* text = r.take(2);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string((const char*)text, 2), "ab");
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.left(), 1u);

  EXPECT_EQ(r.u16(), 0);  // one byte left: nothing is read
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.pos(), 9u);
  EXPECT_EQ(r.u8(), 0);   // would fit, but the record is already bad
  char buf[3] = {'x', 'x', 'x'};
  // A failed copy zeroes the buffer, so the caller does not see the old x bytes.
  EXPECT_FALSE(r.bytes(buf, 3));
  EXPECT_EQ(std::string(buf, 3), std::string(3, '\0'));
  EXPECT_EQ(r.take(0), nullptr);
  EXPECT_TRUE(r.failed());

  // Counts from the file that would pass the end, however large.
  struct { size_t skip, take; bool fails; } cases[] = {
      {0, 10, false}, {0, 11, true}, {10, 0, false}, {11, 0, true}, {1, SIZE_MAX, true}, {SIZE_MAX, 1, true},
  };
  // Ending exactly at 10 is allowed. For skip 1 and take SIZE_MAX, position plus count wraps to 0,
  // so a check that adds them would pass wrongly.
  for (const auto& c : cases) {
    ByteReader q(rec, sizeof rec);
    q.skip(c.skip);
    q.take(c.take);
    EXPECT_EQ(q.failed(), c.fails) << c.skip << " " << c.take;
  }
  ByteReader q(rec, sizeof rec);
  q.seek(10);
  EXPECT_FALSE(q.failed());
  q.seek(11);
  EXPECT_TRUE(q.failed());
  ByteReader e(nullptr, 0);
  EXPECT_EQ(e.u32(), 0u);
  EXPECT_TRUE(e.failed());
}
