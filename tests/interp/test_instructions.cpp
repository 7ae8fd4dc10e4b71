// The instruction set: operators, variables, elements, calls, switches and case tests, each
// run as a small object through the interpreter's passes.

#include <climits>
#include <cstring>

#include "harness.h"
#include "host/intmath.h"

namespace {

using Instr = InterpTest;

// Runs `body` as the entry of a fresh object, then stores the top value in @r with the
// discarding plain assignment of `type` ("i", "f" or "s") and ends the main thread.
void run_expr(InterpTest& t, const std::string& name, const std::string& body, const char* type) {
  t.start(".entry\n" + body + "\nsetd." + type + " @r\nret\n", name);
  EXPECT_EQ(t.run(), VM_RESTART) << body;
}

TEST_F(Instr, IntOperatorsWrapAndTableValues) {
  struct Case { const char* body; int32_t want; } cases[] = {
      {"push.i 7\npush.i 0\ndiv.i", 70000},
      {"push.i 7\npush.i 0\nmod.i", 0},
      {"push.i -7\npush.i 3\nmod.i", -1},
      {"push.i -7\npush.i 2\ndiv.i", -3},
      {"push.i -8\npush.i 1\nshr.i", -4},
      {"push.i -8\npush.i 33\nshr.i", -4},
      {"push.i 1\npush.i -1\nshl.i", INT_MIN},
      {"push.i 1\npush.i 33\nshl.i", 2},
      {"push.i -2147483648\npush.i -1\ndiv.i", INT_MIN},
      {"push.i -2147483648\npush.i -1\nmod.i", 0},
      {"push.i 2147483647\npush.i 1\nadd.i", INT_MIN},
      {"push.i -2147483648\npush.i 1\nsub.i", INT_MAX},
      {"push.i 65536\npush.i 65536\nmul.i", 0},
      {"push.i 2147483647\npush.i 0\ndiv.i", i32_mul(INT_MAX, 10000)},
      {"push.i 3\npush.i 2\nge.i", -1},
      {"push.i 2\npush.i 3\nge.i", 0},
      {"push.i 3\npush.i 2\ngt.i", 1},
      {"push.i 2\npush.i 2\nle.i", 1},
      {"push.i 2\npush.i 3\nlt.i", 1},
      {"push.i 2\npush.i 3\neq.i", 0},
      {"push.i 2\npush.i 3\nne.i", 1},
      {"push.i 2\npush.i 0\nland.i", 0},
      {"push.i 0\npush.i 5\nlor.i", 1},
      {"push.i 12\npush.i 10\nxor.i", 6},
      {"push.i 12\npush.i 10\nand.i", 8},
      {"push.i 12\npush.i 10\nor.i", 14},
      {"push.i 0\nnot.i", 1},
      {"push.i 5\nnot.i", 0},
      {"push.i 0\nbnot.i", -1},
      {"push.i -2147483648\nneg.i", INT_MIN},
      {"push.i 5\nplus.i", 5},
      {"push.f 2.7\nftoi", 2},
      {"push.f -2.7\nftoi", -2},
      {"push.f 1e20\nftoi", INT_MIN},
      {"push.f 3.0\npush.f 2.0\nge.f", -1},
      {"push.f 2.0\npush.f 3.0\nlt.f", -1},
      {"push.f 3.0\npush.f 2.0\nlt.f", 0},
      {"push.f 2.0\npush.f 2.0\nle.f", 1},
      {"push.f 3.0\npush.f 2.0\ngt.f", 1},
      {"push.f 2.0\npush.i 2\neq.f", 1},
      {"push.s \"ABC\"\npush.s \"abc\"\neq.s", 1},
      {"push.s \"\\x83\\x41\"\npush.s \"\\x83\\x61\"\neq.s", 0},
      {"push.s \"ab\"\npush.s \"B\"\nlt.s", 1},
      {"push.s \"a\"\npush.s \"A\"\nge.s", 1},
      {"push.s \"b\"\npush.s \"a\"\nne.s", 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    run_expr(*this, "i" + std::to_string(n++), c.body, "i");
    EXPECT_EQ(geti("@r"), c.want) << c.body;
    var_table_clear(var_table(SCOPE_SAVED));
  }
}

TEST_F(Instr, FloatAndStringResults) {
  struct Case { const char* body; float want; } fcases[] = {
      {"push.f 2.5\npush.f 0.0\ndiv.f", 250000.0f},
      {"push.f 1.5\npush.i 2\nmul.f", 3.0f},
      {"push.i 1\npush.f 0.5\nadd.f", 1.5f},
      {"push.f 1.0\npush.f 0.25\nsub.f", 0.75f},
      {"push.f 2.5\nneg.f", -2.5f},
      {"push.f 2.5\nnot.f", 2.5f},
      {"push.i 3\nitof", 3.0f},
  };
  int n = 0;
  for (const Case& c : fcases) {
    run_expr(*this, "f" + std::to_string(n++), c.body, "f");
    EXPECT_EQ(getf("@r"), c.want) << c.body;
    var_table_clear(var_table(SCOPE_SAVED));
  }
  run_expr(*this, "s0", "push.s \"ab\"\npush.s \"\\x83\\x5c\"\nadd.s", "s");
  EXPECT_EQ(gets("@r"), "ab\x83\x5c");
  EXPECT_EQ(var("@r")->v.s->length, 5);
}

TEST_F(Instr, VariableReadsCreateIncrementAndApplyUnary) {
  start(R"(.entry
    load.i @x post++        ; pushes 0, x = 1
    setd.i @a
    load.i @x pre++         ; x = 2, pushes 2
    setd.i @b
    load.i @x post-- neg    ; pushes -2, x = 1
    setd.i @c
    load.i @x bnot
    setd.i @d
    push.i 7
    setd.i @n
    load.f @n               ; an int variable read as float
    setd.f @e
    push.f 1.5
    setd.f @g
    load.f @g pre++ neg
    setd.f @h
    load.s @missing          ; created as an empty string
    setd.s @s
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@a"), 0);
  EXPECT_EQ(geti("@b"), 2);
  EXPECT_EQ(geti("@c"), -2);
  EXPECT_EQ(geti("@x"), 1);
  EXPECT_EQ(geti("@d"), ~1);
  EXPECT_EQ(getf("@e"), 7.0f);
  EXPECT_EQ(getf("@g"), 2.5f);
  EXPECT_EQ(getf("@h"), -2.5f);
  EXPECT_EQ(gets("@missing"), "");
  EXPECT_EQ(gets("@s"), "");
  EXPECT_EQ(var("@missing")->v.s->refs, 2);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(Instr, TypeMismatchIsReportedAndNeverFollowsANumber) {
  expect_reports(2);
  start(R"(.entry
    push.s "text"
    setd.s @s
    load.i @s        ; a string read as int: reported, 0
    setd.i @a
    push.i 5
    setd.i @n
    load.s @n        ; an int read as string: reported, an empty string
    setd.s @b
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 2);
  EXPECT_TRUE(last_box_has("発見した変数のタイプが違うエラー"));
  EXPECT_EQ(geti("@a"), 0);
  EXPECT_EQ(gets("@b"), "");
}

TEST_F(Instr, AssignmentsConvertCombineAndKeepOrDiscard) {
  start(R"(.entry
    push.f 2.9
    set.i @a          ; truncated; the keeping form leaves 2 on the stack
    setd.i @b
    push.i 3
    setd.f @c         ; converted to 3.0
    push.i 7
    setd.i @d
    push.i 0
    divsetd.i @d      ; 7 x 10000
    push.i 9
    setd.i @m
    push.i 0
    modsetd.i @m
    push.i 1
    setd.i @l
    push.i 33
    shlset.i @l       ; 0x1e0 is shift left: 2, kept on the stack
    setd.i @k
    push.i -64
    setd.i @r
    push.i 2
    shrsetd.i @r
    push.i 5
    addsetd.i @new    ; a missing variable starts at 0
    push.f 2.5
    setd.f @fl
    push.f 0.0
    divset.f @fl
    setd.f @fk
    push.s "ab"
    setd.s @s
    push.s "cd"
    addset.s @s
    setd.s @t
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@a"), 2);
  EXPECT_EQ(geti("@b"), 2);
  EXPECT_EQ(getf("@c"), 3.0f);
  EXPECT_EQ(geti("@d"), 70000);
  EXPECT_EQ(geti("@m"), 0);
  EXPECT_EQ(geti("@l"), 2);
  EXPECT_EQ(geti("@k"), 2);
  EXPECT_EQ(geti("@r"), -16);
  EXPECT_EQ(geti("@new"), 5);
  EXPECT_EQ(getf("@fl"), 250000.0f);
  EXPECT_EQ(getf("@fk"), 250000.0f);
  EXPECT_EQ(gets("@s"), "abcd");
  EXPECT_EQ(gets("@t"), "abcd");
  EXPECT_EQ(var("@s")->v.s, var("@t")->v.s);
  EXPECT_EQ(var("@s")->v.s->refs, 2);
}

TEST_F(Instr, ElementsWrapIndicesAndCompoundResults) {
  TArray* a = make_array("@a", VT_INT_ARRAY, 1, 1, 5);
  TArray* m = make_array("@m", VT_INT_ARRAY, 1, 2, 3);
  TArray* f = make_array("@f", VT_FLOAT_ARRAY, 1, 1, 2);
  TArray* s = make_array("@sa", VT_STRING_ARRAY, 1, 1, 2);
  f->elems()[0].f = 2.5f;
  a->elems()[1].i = 3;
  start(R"(.entry
    push.i 11
    push.i -1
    esetd.i @a          ; a[-1] is a[4]
    push.i 22
    push.i 7
    esetd.i @a          ; a[7] is a[2]
    push.i 33
    push.i 1
    push.i -1
    esetd.i @m idx=2    ; m[1][-1] is element 5
    push.i 5
    push.i 1
    eaddset.i @a        ; a[1] = 8, the stack keeps 5
    setd.i @x
    push.i 5
    push.i 1
    emulset.i @a        ; a[1] = 40, the stack gets the product
    setd.i @y
    push.f 0.0
    push.i 0
    edivsetd.f @f       ; 2.5 / 0.0 in place: x 10000.0
    push.s "q"
    push.i 0
    eaddset.s @sa
    setd.s @z
    push.i 4
    eload.i @a post++   ; pushes 11, a[4] = 12
    setd.i @w
    push.i -3
    eload.s @sa
    setd.s @v
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(a->elems()[4].i, 12);
  EXPECT_EQ(a->elems()[2].i, 22);
  EXPECT_EQ(m->elems()[5].i, 33);
  EXPECT_EQ(geti("@x"), 5);
  EXPECT_EQ(geti("@y"), 40);
  EXPECT_EQ(a->elems()[1].i, 40);
  EXPECT_EQ(f->elems()[0].f, 25000.0f);
  EXPECT_STREQ(s->elems()[0].s->text(), "q");
  EXPECT_EQ(s->elems()[0].s->refs, 2);  // the element and @z
  EXPECT_EQ(gets("@z"), "q");
  EXPECT_EQ(gets("@v"), "");  // index -3 of 2 is element 1
  EXPECT_EQ(geti("@w"), 11);
}

TEST_F(Instr, MissingArrayIsReportedAndCreated) {
  expect_reports(2);
  start(R"(.entry
    push.i 3
    eload.i @none
    setd.i @r
    push.i 9
    push.i 0
    esetd.i @other
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 2);
  EXPECT_TRUE(last_box_has("イニシャライズされていない配列"));
  EXPECT_EQ(geti("@r"), 0);
  ASSERT_EQ(var("@other")->type, VT_INT_ARRAY);
  EXPECT_EQ(var("@other")->v.a->elems()[0].i, 9);
}

TEST_F(Instr, SwitchTakesLastEntryOutOfRangeAndSurvivesNoEntries) {
  struct Case { int sel; int want; } cases[] = {{0, 10}, {2, 12}, {99, 13}, {-1, 13}};
  int n = 0;
  for (const Case& c : cases) {
    start(".entry\npush.i " + std::to_string(c.sel) + R"(
      switch L0 L1 L2 L3
      L0: push.i 10
      jmp out
      L1: push.i 11
      jmp out
      L2: push.i 12
      jmp out
      L3: push.i 13
      out: setd.i @r
      ret
    )", "w" + std::to_string(n++));
    EXPECT_EQ(run(), VM_RESTART);
    EXPECT_EQ(geti("@r"), c.want) << c.sel;
    var_table_clear(var_table(SCOPE_SAVED));
  }
  start(".entry\npush.i 4\npush.i 1\nswitch\nsetd.i @r\nret\n", "empty");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 4);
}

TEST_F(Instr, CaseTestsCompareWithTheSelector) {
  start(R"(.entry
    push.i 5
    select go
    go:
    push.i 0
    setd.i @r
    push.i 5
    case.eq n1
    push.i 1
    addsetd.i @r
    n1: pop
    push.i 7
    case.gt n2          ; 7 > 5
    push.i 2
    addsetd.i @r
    n2: pop
    push.i 7
    case.lt n3          ; 7 < 5 fails: jump
    push.i 4
    addsetd.i @r
    n3: pop
    push.i 5
    case.le n4
    push.i 8
    addsetd.i @r
    n4: pop
    push.i 4
    case.ge n5          ; 4 >= 5 fails
    push.i 16
    addsetd.i @r
    n5: pop
    push.s "Abc"
    select go2
    go2: push.s "aBC"
    case.eq n6
    push.i 32
    addsetd.i @r
    n6: pop
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 1 + 2 + 8 + 32);
}

TEST_F(Instr, JumpsTestTruthOfEachType) {
  start(R"(.entry
    push.i 0
    setd.i @r
    push.s ""
    jt bad
    push.s "x"
    jf bad
    push.f 0.0
    jt bad
    push.f 0.5
    jf bad
    push.i 0
    jt bad
    push.i 1
    setd.i @r
    bad: ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 1);
}

TEST_F(Instr, CallsPassArgumentsAndReturnTheLastValue) {
  start(R"(.entry
    push.i 30
    push.i 12
    call $sub@GLOBAL 2
    setd.i @r
    push.i 1
    calld $three@GLOBAL 0   ; its result is dropped
    setd.i @after           ; the 1 pushed before the call
    call $three@GLOBAL 0
    setd.i @last
    push.i 9
    push.i 8
    push.i 7
    call $sub@GLOBAL 3      ; extra arguments are accepted
    setd.i @extra
    ret
    .func $sub@GLOBAL
    args i i
    load.i local -2         ; the first argument
    load.i local -3
    sub.i
    ret
    .func $three@GLOBAL
    push.i 1
    push.s "two"
    push.i 3
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 12 - 30);
  EXPECT_EQ(geti("@after"), 1);
  EXPECT_EQ(geti("@last"), 3);
  EXPECT_EQ(geti("@extra"), 7 - 8);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(Instr, ArgumentShortfallAndTypesAreReported) {
  expect_reports(2);
  start(R"(.entry
    push.i 4
    call $f@GLOBAL 1
    setd.s @r
    push.i 1
    push.i 2
    call $g@GLOBAL 2
    setd.i @g
    ret
    .func $f@GLOBAL
    args i s
    load.i local -2         ; defaults: 0 and ""
    setd.i @a
    load.s local -3
    ret
    .func $g@GLOBAL
    args i s                ; the second argument is an int
    push.i 6
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 2);
  EXPECT_TRUE(last_box_has("関数のパラメータが(2個中、2番目)間違っています。"));
  EXPECT_EQ(geti("@a"), 0);
  EXPECT_EQ(gets("@r"), "");
  EXPECT_EQ(geti("@g"), 6);
}

// A function calling itself n times: the 255th nested frame is the deepest that exists.
std::string recursion(int n) {
  return ".entry\npush.i " + std::to_string(n) + R"(
    call $rec@GLOBAL 1
    setd.i @r
    ret
    .func $rec@GLOBAL
    args i
    load.i local -2
    jf bottom
    load.i local -2
    push.i 1
    sub.i
    call $rec@GLOBAL 1
    push.i 1
    add.i
    ret
    bottom: push.i 0
    ret
  )";
}

TEST_F(Instr, Depth255IsReached) {
  start(recursion(254));  // frames 1 .. 255
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 254);
}

TEST_F(Instr, Depth256EndsTheProgram) {
  start(recursion(255));
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(255), "ネストが深すぎます");
}

TEST_F(Instr, UnknownOpcodeIsReportedAndSkipped) {
  expect_reports(1);
  start(".entry\nraw 0x0999\npush.i 3\nsetd.i @r\nret\n");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 1);
  EXPECT_TRUE(last_box_has("コード[0999]は定義されていません"));
  EXPECT_EQ(geti("@r"), 3);
}

TEST_F(Instr, DamagedOperandsAreReportedNotFollowed) {
  expect_reports(3);
  start(R"(.entry
    load.i local 40           ; no such slot
    setd.i @a
    push.i 1
    setd.i @b scope=5         ; no such scope
    push.i 1
    call $f@GLOBAL 500        ; more arguments than the stack holds
    setd.i @c
    ret
    .func $f@GLOBAL
    push.i 2
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 3);
  EXPECT_EQ(geti("@a"), 0);
  EXPECT_EQ(geti("@c"), 2);
}

TEST_F(Instr, ExitHandlerRunsOnReturn) {
  start(R"(.entry
    push.s ""
    setd.s @log
    call $f@GLOBAL 0
    setd.i @r
    ret
    .func $f@GLOBAL
    onexit handler
    push.i 5
    ret
    handler:
    load.s @log
    push.s "h"
    add.s
    setd.s @log
    push.i 6
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(gets("@log"), "h");
  EXPECT_EQ(geti("@r"), 6);  // the handler's last push is the frame's result
}

TEST_F(Instr, ReturnPointTakesEffectWhenControlComesBack) {
  start(R"(.entry
    push.i 0
    setd.i @r
    retpoint back
    call $f@GLOBAL 0
    pop
    push.i 1
    setd.i @r              ; skipped: the frame continues at its return point
    back:
    push.i 2
    addsetd.i @r
    ret
    .func $f@GLOBAL
    toretpoint             ; the caller's point lies ahead of its ip
    push.i 4
    addsetd.i @r           ; the callee itself goes on
    push.i 0
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 6);
}

TEST_F(Instr, PendingDecideJumpsAtTheTarget) {
  TScriptThread* m = start(R"(.entry
    push.i 0
    setd.i @r
    jdecide target
    push.i 1
    setd.i @r
    target:
    jcancel t2              ; nothing pending: no jump
    push.i 2
    addsetd.i @r
    t2: ret
  )");
  m->pending_decide = 123;
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 2);
}

}  // namespace

namespace {

// The loop shapes the interpreter runs without extra dispatches give the same results as the
// instructions one by one, also when an operand is not an int.
TEST_F(Instr, CompiledLoopShapesKeepTheirMeaning) {
  start(R"(.entry
    locals i i
    loop: load.i local 1
    push.i 10
    lt.i
    jf done
    load.i local 1
    addsetd.i local 0
    push.i 1
    addsetd.i local 1
    jmp loop
    done: load.i local 0
    setd.i @sum
    push.i 3
    push.i 5
    lt.i                     ; no jump after it: the 1 stays
    setd.i @lt
    push.i 7
    push.i 5
    lt.i
    jt bad                   ; 7 < 5 is false
    push.f 2.5
    push.i 3
    lt.i                     ; a float left operand: the general path (bits as int)
    setd.i @mixed
    push.i 4
    push.i 9
    lt.i
    jt good
    bad: push.i -1
    setd.i @r
    ret
    good: push.i 1
    setd.i @r
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@sum"), 45);
  EXPECT_EQ(geti("@lt"), 1);
  EXPECT_EQ(geti("@r"), 1);
  float f = 2.5f;
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(geti("@mixed"), bits < 3);
}

}  // namespace

namespace {

// Damaged code never runs outside its object: a jump out of the code, an operand that would
// end past it, or running off its end is reported and the frame returns at once.
TEST_F(Instr, DamagedCodeIsReportedAndTheFrameReturns) {
  const char* cases[] = {
      "jmp 100000",
      "jmp -200",
      "push.i 0\njf -300",
      "push.i 3\nswitch 5000",
      "raw 0x801 0xff 0x7f",          // a string longer than the code
      "raw 0x850 0xe8 0x03",          // a switch table longer than the code
      "onexit 99999\nret",
      "push.i 0",                      // no return: runs off the end
  };
  int n = 0;
  for (const char* body : cases) {
    expect_reports(1);
    int before = boxes();
    start(std::string(".entry\npush.i 1\nsetd.i @r\n") + body + "\n", "d" + std::to_string(n++));
    EXPECT_EQ(run(), VM_RESTART) << body;
    EXPECT_EQ(boxes(), before + 1) << body;
    EXPECT_TRUE(last_box_has("の引数が不正です")) << body;
    EXPECT_EQ(geti("@r"), 1);
    host_message_box_clear_presets();
  }
  // In a called function, the caller goes on with the callee's last value as the result.
  expect_reports(1);
  start(R"(.entry
    push.i 5
    call $f@GLOBAL 0
    setd.i @r
    push.i 1
    setd.i @after
    ret
    .func $f@GLOBAL
    push.i 9
    jmp 77777
  )", "dcall");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(geti("@r"), 9);
  EXPECT_EQ(geti("@after"), 1);
}

}  // namespace

// A variable read with another type than it holds: reported, then read on as the requested
// type where that is safe.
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

// Operators on operands of the other number type: int operations keep the left value's type
// word and work on the 32 bits, float operations convert ints, comparisons always give an int.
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

// Damaged code that takes more values than it pushed, or that leaves through a bad jump after it
// moved a value off the stack: every string is released exactly once and the caller goes on.
namespace {

using StackBounds = InterpTest;

// A callee that pops more than its own window holds: each pop past it is reported as damaged
// code and takes nothing, so the caller keeps its values and the call's result is an int 0. The
// value pushed after such a pop still reaches the next built-in call.
int noop_args = -1, noop_first = -1;
int record_args(int argc) {
  noop_args = argc;
  noop_first = argc > 0 ? stack_top()->v.i : -1;
  stack_push_int(0);
  return 0;
}

TEST_F(StackBounds, PopPastTheFrameIsReportedAndTakesNothing) {
  ASSERT_TRUE(builtin_bind("noop_1", record_args));
  expect_reports(6);
  start(R"(.entry
    push.s "below"
    push.s "kept"
    call $eat@GLOBAL 0
    setd.i @r               ; the result: an int 0
    setd.s @s               ; the caller's values are all there
    setd.s @b
    push.i 3
    call $eat2@GLOBAL 0
    setd.i @r2
    setd.i @three
    calld $traced@GLOBAL 0
    ret
    .func $eat@GLOBAL
    pop
    pop
    ret
    .func $eat2@GLOBAL
    pop
    pop
    pop
    ret
    .func $traced@GLOBAL
    pop
    push.i 77
    bcalld noop_1 1
    ret
  )");
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(boxes(), 6);
  EXPECT_EQ(geti("@r"), 0);
  EXPECT_EQ(gets("@s"), "kept");
  EXPECT_EQ(gets("@b"), "below");
  EXPECT_EQ(geti("@r2"), 0);
  EXPECT_EQ(geti("@three"), 3);
  EXPECT_EQ(noop_args, 1);
  EXPECT_EQ(noop_first, 77);
  EXPECT_NE(std::string(host_message_box_last_text()).find("082F"), std::string::npos);
}

// A call, a built-in call or a line marker whose operand runs past the end of the code, or code
// that runs off its end after a built-in call, is damaged code: reported once, and the frame
// returns instead of running on past the code.
TEST_F(StackBounds, OperandPastTheEndOfTheCodeIsDamagedCode) {
  struct Case {
    const char* tail;
    const char* code;
  } const cases[] = {
      {".byte 0x0f 0x08 0x11 0x22 0x33 0x44 0x00 0x00", "080F"},
      {".byte 0x34 0x08 0x11 0x22", "0834"},
      {".byte 0x3a 0x08 0x01", "083A"},
      {"bcalld noop_1 0", "[0000]"},   // ends right at the end: the next read runs off it
  };
  ASSERT_TRUE(builtin_bind("noop_1", record_args));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int before = boxes();
    expect_reports(1);
    start(std::string(".entry\n push.i 1\n setd.i @x\n ") + c.tail + "\n", std::string("op") + c.code);
    EXPECT_EQ(run(), VM_RESTART);
    EXPECT_EQ(boxes(), before + 1);
    EXPECT_NE(std::string(host_message_box_last_text()).find(c.code), std::string::npos)
        << host_message_box_last_text();
    host_message_box_clear_presets();
  }
}

// A frame that took its count from below its window (a select with nothing of its own) has
// less than nothing: a built-in call from it gets no arguments, not its caller's values.
TEST_F(StackBounds, BuiltInCallFromAFrameBelowItsWindowTakesNoArguments) {
  ASSERT_TRUE(builtin_bind("noop_1", record_args));
  start(R"(.entry
    push.i 5
    push.i 6
    calld $f@GLOBAL 0
    setd.i @six
    ret
    .func $f@GLOBAL
    select done
    done: bcalld noop_1 2
    ret
  )");
  noop_args = -1;
  EXPECT_EQ(run(), VM_RESTART);
  EXPECT_EQ(noop_args, 0);
  EXPECT_EQ(geti("@six"), 6);
}

// A script that pushes for ever is stopped at the stack's bound with the overflow report and
// status 255, long before it could take gigabytes.
TEST_F(StackBounds, EndlessPushesEndWithTheOverflowReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  start(".entry\n more: push.i 1\n jmp more\n");
  EXPECT_EXIT(run(), testing::ExitedWithCode(255), "スタックオーバーフロー");
}

// A select or switch whose jump leaves the code has already moved or dropped its value: the
// frame's return must not release it a second time.
TEST_F(StackBounds, BadJumpAfterSelectOrSwitchReleasesTheValueOnce) {
  const char* cases[] = {
      "push.s \"sel\"\nselect 100000",
      "push.s \"sw\"\nswitch 5000",
      "push.s \"a\"\npush.s \"b\"\npush.i 0\nswitch -4000",
  };
  int n = 0;
  for (const char* body : cases) {
    expect_reports(1);
    start(std::string(".entry\npush.s \"under\"\n") + body + "\n", "b" + std::to_string(n++));
    EXPECT_EQ(run(), VM_RESTART) << body;
    EXPECT_TRUE(last_box_has("の引数が不正です")) << body;
    EXPECT_EQ(value_live_strings(), strings0) << body;
    host_message_box_clear_presets();
  }
}

}  // namespace
