// Builds compiled script objects in code: instructions with their operands, labels for jumps,
// the function table, the entry point and the line count. The object assembler (tools/vlasm)
// is written on top of it, and tests use it directly.
//
//   ObjectWriter w;
//   w.func("$init@GLOBAL");
//   w.entry_here();
//   w.push_int(1);
//   w.jump(OP_JUMP_FALSE, "skip");
//   w.builtin(0x12345678, 0);
//   w.label("skip");
//   w.ret();
//   std::vector<uint8_t> obj = w.build();
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "script/opcode.h"

// A variable reference operand.
struct VarRef {
  uint16_t flags = 0;
  uint32_t key = 0;
  uint16_t slot = 0;

  // A "#", "@" or "%" variable by its decorated name ("@score@GLOBAL"); the scope comes from
  // the first character. `type` is the value or element type.
  static VarRef named(std::string_view decorated, unsigned type, unsigned indices = 0);
  // A local variable or argument of the current frame by signed slot (-2 is the first
  // argument of a call).
  static VarRef local(int slot, unsigned type, unsigned indices = 0);
  VarRef& inc(unsigned mode);       // VAR_PRE_INC ...
  VarRef& unary(unsigned op);       // VAR_UNARY_NEG ...
};

class ObjectWriter {
 public:
  // Position of the next code byte.
  uint32_t pos() const { return uint32_t(code_.size()); }
  const std::vector<uint8_t>& code() const { return code_; }

  // Raw bytes.
  void u8(uint8_t v) { code_.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void i16(int16_t v) { u16(uint16_t(v)); }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float v);
  void bytes(const void* data, size_t n);

  // Labels: define at the current position, or refer to one with a jump operand (an i32
  // relative to the end of the operand), resolved by build().
  void label(const std::string& name);
  void label_ref(const std::string& name);
  bool has_label(const std::string& name) const { return labels_.count(name) != 0; }
  bool label_pos(const std::string& name, uint32_t* pos) const {
    auto it = labels_.find(name);
    if (it == labels_.end()) return false;
    *pos = it->second;
    return true;
  }

  // The function table (in the order of these calls), the entry point and the line count.
  void func(const std::string& decorated_name);
  void func_key(uint32_t key);                      // at the current position
  void func_key_at(uint32_t key, uint32_t offset);  // at any offset, even a bad one
  void entry_here() { entry_ = int32_t(pos()); }
  void set_entry(int32_t offset) { entry_ = offset; }
  void set_lines(uint32_t lines) { lines_ = lines; lines_set_ = true; }

  // Instructions. `code` is any opcode; these emit it and its operand.
  void op(uint16_t code) { u16(code); }
  void push_int(int32_t v) { op(OP_PUSH_INT); i32(v); }
  void push_float(float v) { op(OP_PUSH_FLOAT); f32(v); }
  // Strings are CP932 bytes; the NUL is added.
  void push_string(std::string_view cp932) { bytes_op(OP_PUSH_STRING, cp932, true); }
  void text(std::string_view cp932) { bytes_op(OP_TEXT, cp932, true); }
  void control(std::string_view cp932) { bytes_op(OP_CONTROL, cp932, true); }
  void bytes_op(uint16_t code, std::string_view data, bool add_nul);
  void var(uint16_t code, const VarRef& v);          // loads and assignments
  void load(const VarRef& v) { var(OP_LOAD, v); }
  void call(const std::string& decorated_name, int16_t argc, bool discard = false);
  void call_key(uint32_t key, int16_t argc, bool discard = false, uint32_t cache = 0);
  void builtin(uint32_t key, int16_t argc, bool discard = false);
  void types(uint16_t code, const std::vector<uint8_t>& types);   // OP_LOCALS, OP_ARGS
  void jump(uint16_t code, const std::string& label);          // any Jump-operand instruction
  void jump_raw(uint16_t code, int32_t offset);
  void line(uint16_t n);
  void switch_to(const std::vector<std::string>& labels);
  void ret() { op(OP_RETURN); }
  void pop() { op(OP_POP); }

  // The object file; labels are resolved here. Returns an empty vector and sets *error when a
  // label is missing or doubly defined. Without set_lines, the line count is the highest line
  // marker written.
  std::vector<uint8_t> build(bool scrambled = false, std::string* error = nullptr) const;

 private:
  std::vector<uint8_t> code_;
  std::map<std::string, uint32_t> labels_;
  std::vector<std::string> duplicate_labels_;
  struct Fixup { uint32_t at; uint32_t base; std::string label; };
  std::vector<Fixup> fixups_;
  std::vector<std::pair<uint32_t, uint32_t>> funcs_;
  int32_t entry_ = -1;
  uint32_t lines_ = 0;
  bool lines_set_ = false;
  uint32_t max_line_ = 0;
};
