// The instruction set of compiled script code: opcode numbers, operand layouts and the one
// table of instruction sizes shared by the object loader, the assembler, the disassembler and
// the interpreter.
//
// Every instruction is a 16-bit little-endian code followed by its operands, little-endian and
// unaligned. Jump offsets are signed 32-bit byte counts relative to the address just behind the
// operand that holds them (for a switch: behind the selected entry).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bytes.h"  // operands are read with bytes_rd16 / bytes_rd32
#include "script/value.h"

// Operand layouts.
enum class OpArgs : uint8_t {
  None,     // no operand
  I32,      // i32 value
  F32,      // f32 value
  Bytes,    // u16 n, then n bytes (string literals with their NUL, text, control records)
  Var,      // variable reference: u16 flags, u32 key, u16 slot
  Call,     // u32 function key, u32 address cache, i16 argc
  Builtin,  // u32 built-in key, i16 argc
  Types,    // u16 n, then n type bytes
  Jump,     // i32 offset
  Line,     // u16 line
  Switch,   // u16 n, then n x i32 offsets
};

// Instruction families; binary, unary and the assignment families select their operand type
// in the low three bits of the code.
enum class OpFamily : uint8_t { Binary, Unary, Assign, ElemAssign, Control };

// Value and element types (VT_*) and scopes (SCOPE_*) of opcodes, variable references and type
// bytes are those of script values.

// Family bases and groups (code = base + 8 x group + type).
enum : uint16_t {
  OP_BINARY_BASE = 0x100,
  OP_UNARY_BASE = 0x190,
  OP_ASSIGN_BASE = 0x1b0,         // keeping forms; + OP_DISCARD_DELTA for discarding forms
  OP_ELEM_ASSIGN_BASE = 0x270,
  OP_DISCARD_DELTA = 0x60,
};

enum BinaryGroup : uint8_t {
  BIN_MUL, BIN_DIV, BIN_MOD, BIN_ADD, BIN_SUB, BIN_SHR, BIN_SHL, BIN_LE, BIN_LT, BIN_GE, BIN_GT,
  BIN_EQ, BIN_NE, BIN_XOR, BIN_LAND, BIN_LOR, BIN_AND, BIN_OR, BIN_GROUP_COUNT
};
enum UnaryGroup : uint8_t { UN_NOT, UN_BNOT, UN_NEG, UN_PLUS, UN_GROUP_COUNT };
// Assignment groups; note that shift left comes before shift right here, unlike the binary
// operators.
enum AssignGroup : uint8_t {
  ASG_SET, ASG_MUL, ASG_DIV, ASG_MOD, ASG_ADD, ASG_SUB, ASG_SHL, ASG_SHR, ASG_AND, ASG_XOR,
  ASG_OR, ASG_GROUP_COUNT
};

// Control instructions.
enum : uint16_t {
  OP_PUSH_INT = 0x800,
  OP_PUSH_STRING = 0x801,
  OP_LOAD = 0x802,
  OP_PUSH_FLOAT = 0x803,
  OP_CALL = 0x80f,
  OP_CALL_DISCARD = 0x810,
  OP_LOCALS = 0x829,
  OP_RETURN = 0x82b,
  OP_JUMP = 0x82c,
  OP_JUMP_TRUE = 0x82d,
  OP_JUMP_FALSE = 0x82e,
  OP_POP = 0x82f,
  OP_SELECT = 0x830,
  OP_CASE_EQ = 0x831,
  OP_CASE_GT = 0x832,
  OP_CASE_LT = 0x833,
  OP_BUILTIN = 0x834,
  OP_BUILTIN_DISCARD = 0x835,
  OP_ARGS = 0x836,
  OP_LOAD_ELEM = 0x837,
  OP_CASE_LE = 0x838,
  OP_CASE_GE = 0x839,
  OP_LINE = 0x83a,
  OP_JUMP_DECIDE = 0x83b,
  OP_JUMP_MIDDLE = 0x83c,
  OP_JUMP_CANCEL = 0x83d,
  OP_FTOI = 0x83e,
  OP_ITOF = 0x83f,
  OP_TEXT = 0x840,
  OP_SHOW = 0x841,
  OP_CONTROL = 0x842,
  OP_JUMP_ALL = 0x843,
  OP_JUMP_CLEAR = 0x844,
  OP_RETURN_POINT = 0x845,
  OP_TO_RETURN_POINT = 0x846,
  OP_EXIT_HANDLER = 0x847,
  OP_SWITCH = 0x850,
  OP_CODE_LIMIT = 0x851,          // every defined code is below this
};

// The "%" variable that the select instruction stores and the case tests compare with.
inline constexpr uint32_t SELECTOR_KEY = 0x11F91FD3;

struct OpInfo {
  uint16_t code;
  OpFamily family;
  OpArgs args;
  uint8_t group;        // family group (BinaryGroup, UnaryGroup, AssignGroup); 0 for control
  uint8_t type;         // operand or element type of the typed families; 0 for control
  bool discard;         // discarding assignment forms
  const char* mnemonic; // assembler name, unique
};

// The entry of a code, or null when the code is not an instruction.
const OpInfo* op_info(uint16_t code);
// The entry of an assembler mnemonic, or null.
const OpInfo* op_by_mnemonic(std::string_view mnemonic);
// Every instruction, in code order.
std::span<const OpInfo> op_all();

// Bytes of the fixed-size operands of a layout; for Bytes, Types and Switch the size of the
// count word (the rest depends on it).
uint32_t op_args_fixed_size(OpArgs args);

// Size of the whole instruction (code and operands) starting at p, of which `avail` bytes are
// readable; 0 when the code is unknown or the instruction does not fit in `avail`.
uint32_t op_size(const uint8_t* p, size_t avail);

// Fields of a variable reference's flags word.
enum : uint8_t { VAR_INC_NONE = 0, VAR_PRE_INC = 1, VAR_PRE_DEC = 2, VAR_POST_INC = 3,
                 VAR_POST_DEC = 4 };
enum : uint8_t { VAR_UNARY_NONE = 0, VAR_UNARY_NEG = 1, VAR_UNARY_NOT = 2, VAR_UNARY_BNOT = 3 };

inline unsigned var_flags_inc(uint16_t f) { return f & 7u; }
inline unsigned var_flags_unary(uint16_t f) { return (f >> 3) & 3u; }
inline unsigned var_flags_scope(uint16_t f) { return (f >> 5) & 7u; }
inline unsigned var_flags_type(uint16_t f) { return (f >> 8) & 7u; }
// Index count of array instructions: the flags read as a signed 16-bit word shifted right by
// 11 (1 to 3 in compiled code).
inline int var_flags_indices(uint16_t f) { return int(int16_t(f)) >> 11; }
// The 5-bit index field as stored.
inline unsigned var_flags_index_field(uint16_t f) { return (f >> 11) & 31u; }
inline uint16_t var_flags_make(unsigned inc, unsigned unary, unsigned scope, unsigned type,
                               unsigned index_field) {
  return uint16_t((inc & 7u) | ((unary & 3u) << 3) | ((scope & 7u) << 5) | ((type & 7u) << 8) |
                  ((index_field & 31u) << 11));
}
