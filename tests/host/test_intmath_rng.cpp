/*
 * Pins the random sequence and 32-bit arithmetic to fixed values, including inputs where plain C++
 * operators are undefined.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/intmath.h"
#include "host/rng.h"

TEST(Rng, SeedOneGivesTheRuntimeSequence) {
  rng_seed(1);
  const int expect[] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int e : expect) EXPECT_EQ(rng_next(), e);
}

TEST(IntMath, WrapsAndTrapsAreDefined) {
  EXPECT_EQ(i32_add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(i32_sub(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(i32_mul(0x10000, 0x10000), 0);
  // The true quotient, 2147483648, does not fit in 32 bits, so it wraps.
  EXPECT_EQ(i32_div(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(i32_mod(INT32_MIN, -1), 0);
  EXPECT_EQ(i32_div(-7, 2), -3);
  EXPECT_EQ(i32_mod(-7, 3), -1);
  // The count is taken modulo 32: 33 shifts by 1, and -1 below shifts by 31.
  EXPECT_EQ(i32_shl(1, 33), 2);
  EXPECT_EQ(i32_shr(-8, 1), -4);
  EXPECT_EQ(i32_shl(1, -1), INT32_MIN);
}

TEST(IntMath, FloatToIntAndTextToInt) {
  EXPECT_EQ(f2i(2.9), 2);
  EXPECT_EQ(f2i(-2.9), -2);
  // Out of range gives INT32_MIN even for a positive value, while the text cases below clamp to
  // the nearer limit.
  EXPECT_EQ(f2i(3e9), INT32_MIN);
  EXPECT_EQ(f2i(-3e9), INT32_MIN);
  EXPECT_EQ(f2i(NAN), INT32_MIN);
  struct { const char* s; int32_t v; } cases[] = {
      {"12", 12}, {"  -34x", -34}, {"+7", 7}, {"abc", 0}, {"", 0},
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"-99999999999999", INT32_MIN}, {"99999999999999999999", INT32_MAX}, {"\t\n 5", 5}};
  for (auto& c : cases) EXPECT_EQ(text_to_int(c.s), c.v) << c.s;
}
