// The instruction table, built once from the family descriptions below: which operand types
// each group accepts, and the control instructions one by one.
#include "script/opcode.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Type bits accepted by a group, bit t for type t.
constexpr unsigned T_I = 1u << VT_INT, T_F = 1u << VT_FLOAT, T_S = 1u << VT_STRING;
// Array operands appear in just three groups below: eq, ne and set.
constexpr unsigned T_ARR = (1u << VT_INT_ARRAY) | (1u << VT_FLOAT_ARRAY) | (1u << VT_STRING_ARRAY);

// Indexed by the same number t as the type bits, so the order here has to follow the VT_* values.
const char* const type_suffix[6] = {"i", "f", "s", "ia", "fa", "sa"};

struct Group { const char* name; unsigned types; };

// The position in this array is the group number that goes into the code, so the rows must stay in
// BinaryGroup order. The 18 groups of 8 codes fill 0x100 to 0x18f, right up to OP_UNARY_BASE; one
// more group would run into the unary codes.
constexpr Group binary_groups[BIN_GROUP_COUNT] = {
    {"mul", T_I | T_F}, {"div", T_I | T_F},       {"mod", T_I},
    {"add", T_I | T_F | T_S},                      {"sub", T_I | T_F},
    {"shr", T_I},       {"shl", T_I},             {"le", T_I | T_F | T_S},
    {"lt", T_I | T_F | T_S},                       {"ge", T_I | T_F | T_S},
    {"gt", T_I | T_F | T_S},                       {"eq", T_I | T_F | T_S | T_ARR},
    {"ne", T_I | T_F | T_S | T_ARR},               {"xor", T_I},
    {"land", T_I},      {"lor", T_I},             {"and", T_I},
    {"or", T_I},
};

constexpr Group unary_groups[UN_GROUP_COUNT] = {
    {"not", T_I | T_F}, {"bnot", T_I}, {"neg", T_I | T_F}, {"plus", T_I | T_F},
};

// Rows follow AssignGroup. The 11 groups take 0x58 codes, which fits below OP_DISCARD_DELTA
// (0x60), so keeping and discarding forms do not overlap.
constexpr Group assign_groups[ASG_GROUP_COUNT] = {
    {"set", T_I | T_F | T_S | T_ARR}, {"mulset", T_I | T_F}, {"divset", T_I | T_F},
    {"modset", T_I},                  {"addset", T_I | T_F | T_S},
    {"subset", T_I | T_F},            {"shlset", T_I},       {"shrset", T_I},
    {"andset", T_I},                  {"xorset", T_I},       {"orset", T_I},
};

struct Control { uint16_t code; OpArgs args; const char* name; };

// The order of the rows is free, as the constructor sorts by code.
constexpr Control controls[] = {
    {OP_PUSH_INT, OpArgs::I32, "push.i"},
    {OP_PUSH_STRING, OpArgs::Bytes, "push.s"},
    {OP_LOAD, OpArgs::Var, "load"},
    {OP_PUSH_FLOAT, OpArgs::F32, "push.f"},
    {OP_CALL, OpArgs::Call, "call"},
    {OP_CALL_DISCARD, OpArgs::Call, "calld"},
    {OP_LOCALS, OpArgs::Types, "locals"},
    {OP_RETURN, OpArgs::None, "ret"},
    {OP_JUMP, OpArgs::Jump, "jmp"},
    {OP_JUMP_TRUE, OpArgs::Jump, "jt"},
    {OP_JUMP_FALSE, OpArgs::Jump, "jf"},
    {OP_POP, OpArgs::None, "pop"},
    {OP_SELECT, OpArgs::Jump, "select"},
    {OP_CASE_EQ, OpArgs::Jump, "case.eq"},
    {OP_CASE_GT, OpArgs::Jump, "case.gt"},
    {OP_CASE_LT, OpArgs::Jump, "case.lt"},
    {OP_BUILTIN, OpArgs::Builtin, "bcall"},
    {OP_BUILTIN_DISCARD, OpArgs::Builtin, "bcalld"},
    {OP_ARGS, OpArgs::Types, "args"},
    {OP_LOAD_ELEM, OpArgs::Var, "eload"},
    {OP_CASE_LE, OpArgs::Jump, "case.le"},
    {OP_CASE_GE, OpArgs::Jump, "case.ge"},
    {OP_LINE, OpArgs::Line, "line"},
    {OP_JUMP_DECIDE, OpArgs::Jump, "jdecide"},
    {OP_JUMP_MIDDLE, OpArgs::Jump, "jmiddle"},
    {OP_JUMP_CANCEL, OpArgs::Jump, "jcancel"},
    {OP_FTOI, OpArgs::None, "ftoi"},
    {OP_ITOF, OpArgs::None, "itof"},
    {OP_TEXT, OpArgs::Bytes, "text"},
    {OP_SHOW, OpArgs::None, "show"},
    {OP_CONTROL, OpArgs::Bytes, "ctrl"},
    {OP_JUMP_ALL, OpArgs::Jump, "jall"},
    {OP_JUMP_CLEAR, OpArgs::None, "jclear"},
    {OP_RETURN_POINT, OpArgs::Jump, "retpoint"},
    {OP_TO_RETURN_POINT, OpArgs::None, "toretpoint"},
    {OP_EXIT_HANDLER, OpArgs::Jump, "onexit"},
    {OP_SWITCH, OpArgs::Switch, "switch"},
};

// Built in two passes: the families are expanded in description order, then everything is sorted
// by code and indexed. The mnemonics point into the strings of `names`, so a copied table would
// still refer to the strings of the original.
struct Table {
  std::vector<std::string> names;     // owns the mnemonics
  std::vector<OpInfo> all;            // code order
  std::array<int16_t, OP_CODE_LIMIT> index{};  // code -> position in `all`, -1 none

  void add(uint16_t code, OpFamily fam, OpArgs args, uint8_t group, uint8_t type, bool discard,
           std::string name) {
    names.push_back(std::move(name));
    // The mnemonic stays null for now, because the strings are still to be moved into code order.
    all.push_back({code, fam, args, group, type, discard, nullptr});
  }

  Table() {
    names.reserve(256);
    for (unsigned g = 0; g < BIN_GROUP_COUNT; g++)
      for (unsigned t = 0; t < 6; t++)
        if (binary_groups[g].types & (1u << t))
          add(uint16_t(OP_BINARY_BASE + 8 * g + t), OpFamily::Binary, OpArgs::None, uint8_t(g),
              uint8_t(t), false, std::string(binary_groups[g].name) + "." + type_suffix[t]);
    for (unsigned g = 0; g < UN_GROUP_COUNT; g++)
      for (unsigned t = 0; t < 6; t++)
        if (unary_groups[g].types & (1u << t))
          add(uint16_t(OP_UNARY_BASE + 8 * g + t), OpFamily::Unary, OpArgs::None, uint8_t(g),
              uint8_t(t), false, std::string(unary_groups[g].name) + "." + type_suffix[t]);
    for (int elem = 0; elem < 2; elem++)
      for (int discard = 0; discard < 2; discard++)
        for (unsigned g = 0; g < ASG_GROUP_COUNT; g++)
          for (unsigned t = 0; t < 6; t++) {
            // An array element is itself a scalar, so the element forms drop the array types; 0x3F
            // keeps all six.
            unsigned types = assign_groups[g].types & (elem ? (T_I | T_F | T_S) : 0x3Fu);
            if (!(types & (1u << t))) continue;
            uint16_t base = elem ? OP_ELEM_ASSIGN_BASE : OP_ASSIGN_BASE;
            // For example, element form, discarding, group 4 (addset), type 1 gives "eaddsetd.f"
            // with code 0x270 + 0x60 + 8 x 4 + 1 = 0x2f1.
            std::string name = std::string(elem ? "e" : "") + assign_groups[g].name +
                               (discard ? "d." : ".") + type_suffix[t];
            add(uint16_t(base + (discard ? OP_DISCARD_DELTA : 0) + 8 * g + t),
                elem ? OpFamily::ElemAssign : OpFamily::Assign, OpArgs::Var, uint8_t(g),
                uint8_t(t), discard != 0, std::move(name));
          }
    for (const Control& c : controls)
      add(c.code, OpFamily::Control, c.args, 0, 0, false, c.name);

    // Code order, then the mnemonic pointers into the (now stable) name storage.
    std::vector<OpInfo> sorted;
    std::vector<std::string> sorted_names;
    // Zero is a valid position, so unused codes need -1 to be told apart from the first
    // instruction.
    index.fill(-1);
    // Entries and names are picked with the same i, which keeps both lists parallel. The full scan
    // for each code is affordable because it runs once.
    for (unsigned code = 0; code < OP_CODE_LIMIT; code++)
      for (size_t i = 0; i < all.size(); i++)
        if (all[i].code == code) {
          index[code] = int16_t(sorted.size());
          sorted.push_back(all[i]);
          sorted_names.push_back(names[i]);
        }
    all = std::move(sorted);
    names = std::move(sorted_names);
    // Must come after both moves: short strings hold their characters inside the string object, so
    // earlier pointers would have gone stale.
    for (size_t i = 0; i < all.size(); i++) all[i].mnemonic = names[i].c_str();
  }
};

const Table& table() {
  // Constructed in place on first use, so callers do not depend on the order of static
  // initialisation.
  static const Table t;
  return t;
}

}  // namespace

const OpInfo* op_info(uint16_t code) {
  // Codes come straight from script bytes and can be as high as 0xffff, beyond the index array.
  if (code >= OP_CODE_LIMIT) return nullptr;
  const Table& t = table();
  int i = t.index[code];
  return i < 0 ? nullptr : &t.all[size_t(i)];
}

const OpInfo* op_by_mnemonic(std::string_view mnemonic) {
  // A linear search comparing text, not pointers; an unknown name falls through to null.
  for (const OpInfo& op : table().all)
    if (mnemonic == op.mnemonic) return &op;
  return nullptr;
}

std::span<const OpInfo> op_all() { return table().all; }

uint32_t op_args_fixed_size(OpArgs args) {
  switch (args) {
    case OpArgs::None: return 0;
    case OpArgs::I32: case OpArgs::F32: case OpArgs::Jump: return 4;
    case OpArgs::Line: case OpArgs::Bytes: case OpArgs::Types: case OpArgs::Switch: return 2;
    case OpArgs::Var: return 8;
    case OpArgs::Call: return 10;
    case OpArgs::Builtin: return 6;
  }
  return 0;
}

uint32_t op_size(const uint8_t* p, size_t avail) {
  if (avail < 2) return 0;
  const OpInfo* op = op_info(bytes_rd16(p));
  if (!op) return 0;
  uint64_t size = 2 + op_args_fixed_size(op->args);
  // Has to precede the count reads below: it ensures that the word at p + 2 is readable.
  if (size > avail) return 0;
  // A push.s with n = 3 takes 2 + 2 + 3 = 7 bytes; a switch with n = 3 takes 2 + 2 + 12 = 16.
  if (op->args == OpArgs::Bytes || op->args == OpArgs::Types)
    size += bytes_rd16(p + 2);
  else if (op->args == OpArgs::Switch)
    size += 4ull * bytes_rd16(p + 2);
  // A caller stepping through code must stop on 0, or it would not advance.
  return size > avail ? 0 : uint32_t(size);
}
