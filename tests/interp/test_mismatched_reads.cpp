// A variable read with another type than it holds: reported, then read on as the requested
// type where that is safe.
#include <cstring>

#include "harness.h"

namespace {

using MismatchedReads = InterpTest;

// An int read of a float variable works on its 32 bits: the increment changes them and the
// unary operator applies to the pushed copy.
TEST_F(MismatchedReads, IntReadOfAFloatStepsItsBits) {
  expect_reports(2);
  start(R"(.entry
    push.f 1.5
    setd.f @f
    load.i @f post++
    setd.i @a
    load.i @f pre++ neg
    setd.i @b
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 2);
  EXPECT_EQ(geti("@a"), (int32_t)bits_of(1.5f));
  EXPECT_EQ(geti("@b"), -((int32_t)bits_of(1.5f) + 2));
  ASSERT_EQ(var("@f")->type, VT_FLOAT);
  EXPECT_EQ(var("@f")->v.i, (int32_t)bits_of(1.5f) + 2);
}

}  // namespace
