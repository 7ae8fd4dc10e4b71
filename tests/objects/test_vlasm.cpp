/*
 * Holds the assembler and the disassembler against each other and against fixed bytes. Objects
 * built with ObjectWriter go through text and back and must return byte for byte, first one
 * instruction at a time, then as random and partly broken code. Other tests compare source lines
 * with their expected encoding, read the header that the directives produce, and look for error
 * messages. The last ones run the command-line tool on files and assemble the example in the
 * documentation.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/cp932.h"
#include "host/rng.h"
#include "platform/hash.h"
#include "script/builtin_table.h"
#include "script/object.h"
#include "script/opcode.h"
#include "support/object_asm.h"
#include "support/object_writer.h"
#include "support/tree_builder.h"

namespace {

std::string hex(const std::vector<uint8_t>& v) {
  std::string s;
  char b[4];
  for (uint8_t c : v) {
    std::snprintf(b, sizeof b, "%02x", c);
    s += b;
  }
  return s;
}

// Disassembles and assembles again; the bytes must come back unchanged.
void expect_round_trip(const std::vector<uint8_t>& obj, const std::string& what) {
  // The ASSERT macros leave just this helper, not the test that called it, so a caller that loops
  // has to look at HasFailure itself. Assembly is called the same way for both signatures; which
  // one to write must come out of the text.
  std::string text, error;
  ASSERT_TRUE(vlasm_disassemble(obj.data(), obj.size(), text, error)) << what << ": " << error;
  std::vector<uint8_t> again;
  ASSERT_TRUE(vlasm_assemble(text, false, again, error)) << what << ": " << error << "\n" << text;
  EXPECT_EQ(hex(again), hex(obj)) << what << "\n" << text;
}

// One instance of an instruction with operands of its layout; `variant` picks among a few.
void emit_sample(ObjectWriter& w, const OpInfo& op, int variant) {
  w.op(op.code);
  switch (op.args) {
    case OpArgs::None: break;
    case OpArgs::I32: w.i32(variant ? INT32_MIN : 12345); break;
    case OpArgs::F32: w.f32(variant ? -0.1f : 2.5f); break;
    case OpArgs::Bytes: {
      // In CP932 the second byte of 表 is 0x5C, the code of a backslash, so a converter that
      // escapes byte by byte would damage it. The quote, the real backslash and the line feed need
      // escapes of their own.
      std::string s = variant ? utf8_to_cp932("表示ソ\"\\\n") : std::string("n");
      // The stored length includes the closing zero, so "n" is written with length 2.
      w.u16(uint16_t(s.size() + 1));
      w.bytes(s.data(), s.size());
      w.u8(0);
      break;
    }
    case OpArgs::Var: {
      VarRef v = variant ? VarRef::local(-2, op.type, 3) : VarRef::named("@x@GLOBAL", op.type, 1);
      if (variant) v.inc(VAR_POST_DEC).unary(VAR_UNARY_BNOT);
      w.u16(v.flags);
      w.u32(v.key);
      w.u16(v.slot);
      break;
    }
    // Function key, cache word and argument count. The cache word is not zero in one variant, so
    // the text has to carry it too.
    case OpArgs::Call: w.u32(crc32_string("$f@GLOBAL")); w.u32(variant ? 77 : 0); w.i16(int16_t(variant ? -1 : 3)); break;
    case OpArgs::Builtin: w.u32(variant ? 0x12345678 : builtin_table()[0].key); w.i16(2); break;
    case OpArgs::Types: w.u16(3); w.u8(0); w.u8(5); w.u8(uint8_t(variant ? 200 : 2)); break;
    case OpArgs::Jump: w.i32(variant ? -6 : 0); break;   // onto itself, or the next instruction
    case OpArgs::Line: w.u16(uint16_t(variant ? 65535 : 12)); break;
    // Each offset counts from the end of its own table entry. The first entry ends at byte 8, so 0
    // points at the second entry; the second ends at byte 12, so -10 points at byte 2 and 3 at
    // byte 15. None of these is the start of the switch or of the instruction right behind it, so
    // a plain label there cannot express them.
    case OpArgs::Switch: w.u16(2); w.i32(0); w.i32(variant ? 3 : -10); break;
  }
}

}  // namespace

// The function and the entry are placed before the sample and so share its offset 0. The ret
// behind it gives a jump with offset 0 an instruction to land on.
TEST(Vlasm, EveryInstructionRoundTrips) {
  for (const OpInfo& op : op_all())
    for (int variant = 0; variant < 2; variant++) {
      ObjectWriter w;
      w.func("$f@GLOBAL");
      w.entry_here();
      emit_sample(w, op, variant);
      w.ret();
      w.set_lines(9);
      expect_round_trip(w.build(), std::string(op.mnemonic) + " #" + std::to_string(variant));
    }
}

TEST(Vlasm, RandomCodeRoundTrips) {
  // Valid instructions mixed with unknown codes, odd jump targets, functions in the middle of
  // instructions, cut-off tails, both signatures.
  rng_seed(12345);
  // n must not be 0, as it is the divisor. The cast comes before the remainder, so a negative
  // random number cannot give a negative result.
  auto r = [](uint32_t n) { return uint32_t(rng_next()) % n; };
  const auto ops = op_all();
  for (int round = 0; round < 300; round++) {
    ObjectWriter w;
    int count = int(r(40));
    for (int i = 0; i < count; i++) {
      if (r(10) == 0) {
        w.u16(uint16_t(0x900 + r(0x100)));   // unknown code
        continue;
      }
      const OpInfo& op = ops[r(uint32_t(ops.size()))];
      emit_sample(w, op, int(r(2)));
      // Overwrites the operand just written, the last four bytes, with an offset from -4 to 4. The
      // unsigned subtraction wraps, so r(9) = 0 gives the bits of -4. Such a target can lie inside
      // a neighbouring instruction or outside the code.
      if (op.args == OpArgs::Jump && r(3) == 0) bytes_wr32(&const_cast<uint8_t&>(w.code()[w.pos() - 4]), uint32_t(r(9)) - 4);
    }
    if (r(4) == 0) w.u8(uint8_t(r(256)));   // a single trailing byte
    // Three bytes of an instruction that takes twelve.
    if (r(4) == 0) { w.op(OP_CALL); w.u8(1); }   // a cut-off instruction
    uint32_t size = w.pos();
    // A round may have produced no code at all; r(0) would then divide by zero, and there is no
    // offset to give a function.
    if (size) {
      for (uint32_t f = 0, n = r(4); f < n; f++) w.func_key_at(uint32_t(rng_next()) * 65536u, r(size));
      if (r(2)) w.set_entry(int32_t(r(size)));
    }
    // The header's line count is drawn without regard to the line instructions in the code, so it
    // may be lower than the highest marker and still has to come back unchanged.
    w.set_lines(r(1000));
    expect_round_trip(w.build(r(2) != 0), "round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

TEST(Vlasm, SourceEncodesAsDocumented) {
  const uint32_t x = crc32_string("@x@GLOBAL");
  auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const BuiltinInfo* b = builtin_by_name("call_object");
  ASSERT_NE(b, nullptr);
  struct Case { const char* src; std::vector<uint8_t> code; };
  // The flags word of a variable packs, from the low end, the increment, the unary operator from
  // bit 3, the scope from bit 5, the type from bit 8 and the index count from bit 11. For "eload.s
  // local -2 post-- idx=2" that is 4 + (3 << 5) + (2 << 8) + (2 << 11) = 0x1264, stored as 64 12.
  // Jumps count from the end of the instruction, so one that goes to itself holds -6.
  const Case cases[] = {
      {"push.i -2", {0x00, 0x08, 0xfe, 0xff, 0xff, 0xff}},
      {"push.i 0xFFFFFFFF", {0x00, 0x08, 0xff, 0xff, 0xff, 0xff}},
      {"push.f 1.5", {0x03, 0x08, 0x00, 0x00, 0xc0, 0x3f}},
      {"push.f 0x7FC00001", {0x03, 0x08, 0x01, 0x00, 0xc0, 0x7f}},
      {"push.s \"A\"", {0x01, 0x08, 0x02, 0x00, 'A', 0x00}},
      {"push.s \"表\"", {0x01, 0x08, 0x03, 0x00, 0x95, 0x5c, 0x00}},
      {"text \"\\x81\" nonul", {0x40, 0x08, 0x01, 0x00, 0x81}},
      {"load.i @x@GLOBAL", cat({{0x02, 0x08, 0x20, 0x00}, le32(x), {0, 0}})},
      {"load.f #0x12345678 pre++ neg", {0x02, 0x08, 0x09, 0x01, 0x78, 0x56, 0x34, 0x12, 0, 0}},
      {"eload.s local -2 post-- idx=2", {0x37, 0x08, 0x64, 0x12, 0, 0, 0, 0, 0xfe, 0xff}},
      {"set.sa %0x1 slot=5", {0xb5, 0x01, 0x40, 0x05, 1, 0, 0, 0, 5, 0}},
      {"esetd.f @0x2 type=i", {0xd1, 0x02, 0x20, 0x08, 2, 0, 0, 0, 0, 0}},
      {"call $init@GLOBAL 2", cat({{0x0f, 0x08}, le32(crc32_string("$init@GLOBAL")), {0, 0, 0, 0, 2, 0}})},
      {"calld 0xAABBCCDD -1 cache=1", {0x10, 0x08, 0xdd, 0xcc, 0xbb, 0xaa, 1, 0, 0, 0, 0xff, 0xff}},
      {"bcall call_object 3", cat({{0x34, 0x08}, le32(b->key), {3, 0}})},
      {"bcalld 0x01020304 0", {0x35, 0x08, 4, 3, 2, 1, 0, 0}},
      {"locals i, f, sa", {0x29, 0x08, 3, 0, 0, 1, 5}},
      {"args", {0x36, 0x08, 0, 0}},
      {"here: jmp here", {0x2c, 0x08, 0xfa, 0xff, 0xff, 0xff}},
      {"jt next\nnext:", {0x2d, 0x08, 0, 0, 0, 0}},
      {"jf -6", {0x2e, 0x08, 0xfa, 0xff, 0xff, 0xff}},
      {"a: switch a, b\nb:", {0x50, 0x08, 2, 0, 0xf8, 0xff, 0xff, 0xff, 0, 0, 0, 0}},
      {"line 300", {0x3a, 0x08, 0x2c, 0x01}},
      {"raw 0x0999 1 255", {0x99, 0x09, 1, 255}},
      {".byte 1, 2 ; comment", {1, 2}},
      {"ret ; \"not a string\"", {0x2b, 0x08}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> obj;
    std::string error;
    ASSERT_TRUE(vlasm_assemble(c.src, false, obj, error)) << c.src << ": " << error;
    ObjectLayout l;
    ASSERT_EQ(object_check(obj.data(), obj.size(), &l), nullptr) << c.src;
    // The code is the last section of an object, so everything from code_offset to the end is
    // compared; header and function table stay out of it.
    EXPECT_EQ(hex(std::vector<uint8_t>(obj.begin() + long(l.code_offset), obj.end())), hex(c.code))
        << c.src;
  }
}

// A .func or .entry without a place takes the offset of the next instruction. Each line
// instruction is 4 bytes long, so $a@GLOBAL and the entry lie at 4 and the label end at 8. "at"
// accepts a label further down or a plain number.
TEST(Vlasm, HeaderDirectives) {
  std::vector<uint8_t> obj = vlasm_or_die(
      "    line 4\n"
      ".func $a@GLOBAL\n"
      ".entry\n"
      "    line 9\n"
      ".func 0x00000010 at end\n"
      ".func \"$b@GLOBAL\" at 1\n"
      "end: ret\n");
  ObjectLayout l;
  ASSERT_EQ(object_check(obj.data(), obj.size(), &l), nullptr);
  EXPECT_FALSE(l.scrambled);
  EXPECT_EQ(l.entry, 4);
  EXPECT_EQ(l.lines, 9u);   // the highest line marker without .lines
  ASSERT_EQ(l.func_count, 3u);
  // The function table starts at byte 28, with 8 bytes per record: key, then offset. Records keep
  // the order of the source, so the one at offset 1 stays last.
  EXPECT_EQ(bytes_rd32(&obj[28]), crc32_string("$a@GLOBAL"));
  EXPECT_EQ(bytes_rd32(&obj[32]), 4u);
  EXPECT_EQ(bytes_rd32(&obj[36]), 0x10u);
  EXPECT_EQ(bytes_rd32(&obj[40]), 8u);
  EXPECT_EQ(bytes_rd32(&obj[44]), crc32_string("$b@GLOBAL"));
  EXPECT_EQ(bytes_rd32(&obj[48]), 1u);

  std::vector<uint8_t> x = vlasm_or_die(".scrambled\n.lines 2\n.entry none\nret\n");
  ASSERT_EQ(object_check(x.data(), x.size(), &l), nullptr);
  EXPECT_TRUE(l.scrambled);
  EXPECT_EQ(l.entry, -1);
  EXPECT_EQ(l.lines, 2u);
  // The code of a scrambled object is stored scrambled, so its first two bytes are copied out and
  // turned back before they are read as an instruction.
  uint8_t code[2] = {x[l.code_offset], x[l.code_offset + 1]};
  xor_fixed_apply(code, 2);
  EXPECT_EQ(bytes_rd16(code), OP_RETURN);
}

TEST(Vlasm, ErrorsNameTheLine) {
  struct Case { const char* src; const char* error; };
  // Each text needs to appear just somewhere in the message. Two cases sit at a limit: 0x100000000
  // is one more than the largest value push.i takes, and idx=40 does not fit the five bits of the
  // index count.
  const Case cases[] = {
      {"ret\nfoo 1", "line 2: unknown instruction 'foo'"},
      {"jmp nowhere", "undefined label: nowhere"},
      {"a:\na:", "line 2: label defined twice: a"},
      {"push.i", "line 1: missing integer"},
      {"push.i 0x100000000", "out of range"},
      {"push.i 1 2", "unexpected '2'"},
      {"push.s abc", "expected a string"},
      {"push.s \"abc", "unterminated string"},
      {"load @x@GLOBAL", "needs a type"},
      {"load.i x", "expected a variable"},
      {"set.i @x idx=40", "bad option 'idx=40'"},
      {"bcall no_such_builtin 0", "unknown built-in 'no_such_builtin'"},
      {"locals q", "unknown type 'q'"},
      {".func $f@GLOBAL at missing", "undefined label: missing"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> obj;
    std::string error;
    EXPECT_FALSE(vlasm_assemble(c.src, false, obj, error)) << c.src;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.src << " -> " << error;
  }
  std::string text, error;
  // The first byte agrees with the signature and the rest is zero, so a check of the first letter
  // alone would let it through.
  const uint8_t junk[40] = {'V'};
  EXPECT_FALSE(vlasm_disassemble(junk, sizeof junk, text, error));
}

TEST(Vlasm, CommandLineTool) {
  namespace stdfs = std::filesystem;
  TempDir tmp{"velmar-vlasm"};
  stdfs::path dir = tmp.path();
  const std::string tool = std::string(VELMAR_BUILD_DIR) + "/vlasm";
  {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the tool reads it.
    std::ofstream(dir / "a.vls") << ".func $init@GLOBAL\n.entry\n  push.s \"こんにちは\"\n  ret\n";
  }
  auto run = [&](const std::string& args) {
    // The command goes through the shell without quotes, so the paths must not contain spaces. The
    // messages expected from the failing runs are thrown away; the exit status is what counts.
    return std::system((tool + " " + args + " 2>/dev/null").c_str());
  };
  auto slurp = [](const stdfs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string d = dir.string() + "/";
  ASSERT_EQ(run("-x " + d + "a.vls -o " + d + "a.vlo"), 0);
  ASSERT_EQ(run("-d " + d + "a.vlo -o " + d + "b.vls"), 0);
  EXPECT_NE(slurp(dir / "b.vls").find(".scrambled"), std::string::npos);
  EXPECT_NE(slurp(dir / "b.vls").find("こんにちは"), std::string::npos);
  // No -x this time: the .scrambled line in b.vls has to be enough to give the same bytes as
  // a.vlo.
  ASSERT_EQ(run(d + "b.vls -o " + d + "b.vlo"), 0);
  EXPECT_EQ(slurp(dir / "a.vlo"), slurp(dir / "b.vlo"));
  // The signature has 15 characters; the explicit length of 16 takes in the zero byte behind them.
  EXPECT_EQ(slurp(dir / "a.vlo").substr(0, 16), std::string("VelmarObjX1.000", 16));

  { std::ofstream(dir / "bad.vls") << "ret\nnope\n"; }
  EXPECT_NE(run(d + "bad.vls -o " + d + "bad.vlo"), 0);
  EXPECT_NE(run("-d " + d + "bad.vls"), 0);
  EXPECT_NE(run(""), 0);
}

TEST(Vlasm, TheDocumentedExampleAssembles) {
  std::ifstream f(std::string(VELMAR_SOURCE_DIR) + "/docs/vlasm.md");
  std::string doc((std::istreambuf_iterator<char>(f)), {});
  // Finds the first fenced block whose text starts with a semicolon. Adding 4 skips the three
  // backticks and the line break, so the source begins at that comment. If the document cannot be
  // opened, doc is empty and the check below stops the test.
  size_t a = doc.find("```\n;");
  ASSERT_NE(a, std::string::npos);
  size_t b = doc.find("```", a + 4);
  std::string src = doc.substr(a + 4, b - a - 4);
  std::vector<uint8_t> obj;
  std::string error;
  ASSERT_TRUE(vlasm_assemble(src, false, obj, error)) << error;
  ObjectLayout l;
  ASSERT_EQ(object_check(obj.data(), obj.size(), &l), nullptr);
  // These numbers describe the example in the document, so a change to its functions, entry or
  // line count has to be made here as well.
  EXPECT_EQ(l.func_count, 2u);
  EXPECT_EQ(l.entry, 0);
  EXPECT_EQ(l.lines, 20u);
  expect_round_trip(obj, "example");
}
