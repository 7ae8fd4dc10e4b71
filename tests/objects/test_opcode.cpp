/*
 * Checks the instruction table and the helpers that decode raw code with it. The table is walked
 * in full to compare the look-ups by code and by mnemonic, then sampled at chosen codes for
 * family, operand layout and the discard mark. Further tests measure instructions from their bytes
 * and unpack the flags word of a variable operand. They share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "script/opcode.h"

TEST(Opcode, TableIsUniqueAndConsistent) {
  std::set<std::string> names;
  unsigned prev = 0;
  for (const OpInfo& op : op_all()) {
    EXPECT_TRUE(names.insert(op.mnemonic).second) << op.mnemonic;
    // Codes must rise strictly. Counting 0x100 as 1 ties it to the front: 1 is greater than prev
    // just while prev is still 0, so the check fails if any entry comes before it.
    EXPECT_GT(op.code == 0x100 ? 1u : op.code, prev);
    prev = op.code;
    // Addresses are compared, not contents: both look-ups must return the entry inside the table
    // itself.
    EXPECT_EQ(op_info(op.code), &op);
    EXPECT_EQ(op_by_mnemonic(op.mnemonic), &op);
  }
  EXPECT_EQ(op_info(0x102), nullptr);   // no string multiply
  EXPECT_EQ(op_info(0x804), nullptr);
  EXPECT_EQ(op_info(0xFFFF), nullptr);
}

TEST(Opcode, FamiliesSitWhereTheEncodingPutsThem) {
  struct Case { uint16_t code; const char* name; OpFamily fam; OpArgs args; bool discard; };
  // In the typed families the low three bits give the type: 0 is i, 1 is f, 2 is s, 3 is ia and 5
  // is sa. So 0x165 is ne at 0x160 plus 5. The discarding assignments lie 0x60 above the plain
  // ones, as with orset.i at 0x200 and orsetd.i at 0x260.
  const Case cases[] = {
      {0x100, "mul.i", OpFamily::Binary, OpArgs::None, false},
      {0x11a, "add.s", OpFamily::Binary, OpArgs::None, false},
      {0x15b, "eq.ia", OpFamily::Binary, OpArgs::None, false},
      {0x165, "ne.sa", OpFamily::Binary, OpArgs::None, false},
      {0x188, "or.i", OpFamily::Binary, OpArgs::None, false},
      {0x191, "not.f", OpFamily::Unary, OpArgs::None, false},
      {0x1a9, "plus.f", OpFamily::Unary, OpArgs::None, false},
      {0x1b5, "set.sa", OpFamily::Assign, OpArgs::Var, false},
      {0x1e0, "shlset.i", OpFamily::Assign, OpArgs::Var, false},
      {0x1e8, "shrset.i", OpFamily::Assign, OpArgs::Var, false},
      {0x200, "orset.i", OpFamily::Assign, OpArgs::Var, false},
      {0x210, "setd.i", OpFamily::Assign, OpArgs::Var, true},
      {0x260, "orsetd.i", OpFamily::Assign, OpArgs::Var, true},
      {0x272, "eset.s", OpFamily::ElemAssign, OpArgs::Var, false},
      {0x2c0, "eorset.i", OpFamily::ElemAssign, OpArgs::Var, false},
      {0x2d0, "esetd.i", OpFamily::ElemAssign, OpArgs::Var, true},
      {0x320, "eorsetd.i", OpFamily::ElemAssign, OpArgs::Var, true},
      {0x80f, "call", OpFamily::Control, OpArgs::Call, false},
      {0x834, "bcall", OpFamily::Control, OpArgs::Builtin, false},
      {0x850, "switch", OpFamily::Control, OpArgs::Switch, false},
  };
  for (const Case& c : cases) {
    const OpInfo* op = op_info(c.code);
    ASSERT_NE(op, nullptr) << std::hex << c.code;
    EXPECT_STREQ(op->mnemonic, c.name);
    EXPECT_EQ(op->family, c.fam);
    EXPECT_EQ(op->args, c.args);
    EXPECT_EQ(op->discard, c.discard);
  }
  EXPECT_EQ(op_info(0x273), nullptr);   // no element arrays
  EXPECT_EQ(op_info(0x1b8 + 2), nullptr);   // no string multiply-assign
}

TEST(Opcode, SizesAndTruncation) {
  struct Case { std::vector<uint8_t> bytes; uint32_t size; };
  // The code comes first, low byte first, then the operands. Strings and type lists carry a 16-bit
  // count of bytes, a switch a count of 4-byte offsets: two offsets make 2 + 2 + 8 = 12, none
  // makes 4.
  const Case cases[] = {
      {{0x2b, 0x08}, 2},
      {{0x00, 0x08, 1, 2, 3, 4}, 6},
      {{0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
      {{0x0f, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12},
      {{0x34, 0x08, 0, 0, 0, 0, 0, 0}, 8},
      {{0x3a, 0x08, 7, 0}, 4},
      {{0x01, 0x08, 2, 0, 'a', 0}, 6},
      {{0x29, 0x08, 3, 0, 0, 1, 2}, 7},
      {{0x50, 0x08, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12},
      {{0x50, 0x08, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(op_size(c.bytes.data(), c.bytes.size()), c.size);
    // Each shorter length, down to 0, must give 0, even where the cut falls inside the count
    // itself.
    for (size_t n = 0; n < c.bytes.size(); n++)
      EXPECT_EQ(op_size(c.bytes.data(), n), 0u) << n;
  }
  // 0x804 is not in the table. Four bytes are there, so the 0 comes from the unknown code; a
  // caller cannot tell it from a cut-off instruction by the result.
  const uint8_t unknown[] = {0x04, 0x08, 0, 0};
  EXPECT_EQ(op_size(unknown, sizeof unknown), 0u);
}

TEST(Opcode, VariableFlags) {
  uint16_t f = var_flags_make(VAR_POST_DEC, VAR_UNARY_BNOT, SCOPE_LOCAL, VT_STRING, 3);
  EXPECT_EQ(var_flags_inc(f), 4u);
  EXPECT_EQ(var_flags_unary(f), 3u);
  EXPECT_EQ(var_flags_scope(f), 3u);
  EXPECT_EQ(var_flags_type(f), 2u);
  EXPECT_EQ(var_flags_indices(f), 3);
  // The index count is a signed field: the top bit set reads negative.
  EXPECT_EQ(var_flags_indices(var_flags_make(0, 0, 0, 0, 31)), -1);
}
