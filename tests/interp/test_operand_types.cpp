// Operators on operands of the other number type: int operations keep the left value's type
// word and work on the 32 bits, float operations convert ints, comparisons always give an int.
#include <cstring>

#include "harness.h"

namespace {

using OperandTypes = InterpTest;

TEST_F(OperandTypes, ResultTypeAndBitsOfMixedPairs) {
  struct Case { const char* body; uint16_t type; uint32_t bits; } cases[] = {
      {"push.f 2.5\npush.i 1\nadd.i", VT_FLOAT, bits_of(2.5f) + 1},
      {"push.f 2.5\npush.i 0\nland.i", VT_FLOAT, 0},
      {"push.f 2.5\npush.i 1\ngt.i", VT_INT, 1},
      {"push.f 1.0\npush.f 3.0\neq.i", VT_INT, 0},
      {"push.i 7\npush.i 2\ndiv.f", VT_FLOAT, bits_of(3.5f)},
      {"push.i 7\npush.f 0.0\ndiv.f", VT_FLOAT, bits_of(700000.0f)},
      {"push.i 3\npush.i 2\nge.f", VT_INT, 0xFFFFFFFFu},
      {"push.i 2\npush.f 2.5\nlt.f", VT_INT, 0xFFFFFFFFu},
      {"push.f 2.5\npush.i 2\nle.f", VT_INT, 0},
      {"push.i 3\npush.f 3.0\nne.f", VT_INT, 0},
      {"push.s \"b\"\npush.s \"A\"\ngt.s", VT_INT, 1},
      {"push.s \"A\"\npush.s \"b\"\nge.s", VT_INT, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A plain string assignment stores the value with its own type word.
    start(".entry\n" + std::string(c.body) + "\nsetd.s @r\nret\n", "m" + std::to_string(n++));
    EXPECT_EQ(run(), VM_RESTART) << c.body;
    TValue* r = var("@r");
    ASSERT_NE(r, nullptr) << c.body;
    EXPECT_EQ(r->type, c.type) << c.body;
    EXPECT_EQ((uint32_t)r->v.i, c.bits) << c.body;
    var_table_clear(var_table(SCOPE_SAVED));
  }
}

}  // namespace
