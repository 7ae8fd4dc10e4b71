/*
 * Appends instructions to one growing code buffer while labels, jump fixups and function entries
 * record offsets into it. Jump operands start as zero and are patched in build(), so a label may
 * be defined after the jumps that use it. build() patches a copy and then lays out signature,
 * entry point, line count, function table, code size and code, so the writer itself stays
 * unchanged and can be built again or extended.
 */
#include "support/object_writer.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/hash.h"
#include "script/object.h"

VarRef VarRef::named(std::string_view decorated, unsigned type, unsigned indices) {
  VarRef v;
  // Any other first character, and an empty name, keeps this scope.
  unsigned scope = SCOPE_SAVED;
  if (!decorated.empty() && decorated[0] == '#') scope = SCOPE_PERSISTENT;
  if (!decorated.empty() && decorated[0] == '%') scope = SCOPE_THREAD;
  v.flags = var_flags_make(0, 0, scope, type, indices);
  v.key = crc32_string(std::string(decorated).c_str());
  return v;
}

VarRef VarRef::local(int slot, unsigned type, unsigned indices) {
  VarRef v;
  v.flags = var_flags_make(0, 0, SCOPE_LOCAL, type, indices);
  // Negative slots are stored in two's complement, so -2 becomes 0xFFFE.
  v.slot = uint16_t(int16_t(slot));
  return v;
}

VarRef& VarRef::inc(unsigned mode) {
  flags = uint16_t((flags & ~7u) | (mode & 7u));
  return *this;
}

VarRef& VarRef::unary(unsigned op) {
  // Replaces bits 3 and 4 only, leaving the increment mode in bits 0 to 2; op 2 sets 0x10.
  flags = uint16_t((flags & ~0x18u) | ((op & 3u) << 3));
  return *this;
}

void ObjectWriter::u16(uint16_t v) { bytes_push16(code_, v); }

void ObjectWriter::u32(uint32_t v) { bytes_push32(code_, v); }

void ObjectWriter::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  u32(bits);
}

void ObjectWriter::bytes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  code_.insert(code_.end(), p, p + n);
}

void ObjectWriter::label(const std::string& name) {
  // The first definition keeps its position; a repeat is only noted here and makes build() fail.
  if (!labels_.emplace(name, pos()).second) duplicate_labels_.push_back(name);
}

void ObjectWriter::label_ref(const std::string& name) {
  // The base is the end of the four-byte operand: one at 10 has base 14, so a label at 20 resolves
  // to 6 and a label at 4 to -10.
  fixups_.push_back({pos(), pos() + 4, name});
  u32(0);
}

void ObjectWriter::func(const std::string& decorated_name) {
  func_key(crc32_string(decorated_name.c_str()));
}

void ObjectWriter::func_key(uint32_t key) { funcs_.emplace_back(key, pos()); }

void ObjectWriter::func_key_at(uint32_t key, uint32_t offset) { funcs_.emplace_back(key, offset); }

void ObjectWriter::bytes_op(uint16_t code, std::string_view data, bool add_nul) {
  op(code);
  // The stored length counts the added NUL, so a three-byte string is written with length 4.
  u16(uint16_t(data.size() + (add_nul ? 1 : 0)));
  bytes(data.data(), data.size());
  if (add_nul) u8(0);
}

void ObjectWriter::var(uint16_t code, const VarRef& v) {
  op(code);
  u16(v.flags);
  u32(v.key);
  u16(v.slot);
}

void ObjectWriter::call(const std::string& decorated_name, int16_t argc, bool discard) {
  call_key(crc32_string(decorated_name.c_str()), argc, discard);
}

void ObjectWriter::call_key(uint32_t key, int16_t argc, bool discard, uint32_t cache) {
  op(discard ? OP_CALL_DISCARD : OP_CALL);
  u32(key);
  u32(cache);
  i16(argc);
}

void ObjectWriter::builtin(uint32_t key, int16_t argc, bool discard) {
  op(discard ? OP_BUILTIN_DISCARD : OP_BUILTIN);
  u32(key);
  i16(argc);
}

void ObjectWriter::types(uint16_t code, const std::vector<uint8_t>& t) {
  op(code);
  u16(uint16_t(t.size()));
  bytes(t.data(), t.size());
}

void ObjectWriter::jump(uint16_t code, const std::string& label) {
  op(code);
  label_ref(label);
}

void ObjectWriter::jump_raw(uint16_t code, int32_t offset) {
  op(code);
  i32(offset);
}

void ObjectWriter::line(uint16_t n) {
  op(OP_LINE);
  u16(n);
  if (n > max_line_) max_line_ = n;
}

void ObjectWriter::switch_to(const std::vector<std::string>& labels) {
  op(OP_SWITCH);
  u16(uint16_t(labels.size()));
  // Each entry is relative to its own end, not to the end of the table, so two neighbouring
  // entries for the same label differ by 4.
  for (const std::string& l : labels) label_ref(l);
}

std::vector<uint8_t> ObjectWriter::build(bool scrambled, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::vector<uint8_t>();
  };
  if (!duplicate_labels_.empty()) return fail("label defined twice: " + duplicate_labels_[0]);
  std::vector<uint8_t> code = code_;
  for (const Fixup& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) return fail("undefined label: " + f.label);
    bytes_wr32(&code[f.at], uint32_t(int64_t(it->second) - int64_t(f.base)));
  }
  // Must follow the patching, which writes plain offsets. Only the code is scrambled; the header
  // and function table stay readable.
  if (scrambled) xor_fixed_apply(code.data(), uint32_t(code.size()));

  // The fixed 32 bytes are the 16-byte signature and four 32-bit fields; two functions and 10 code
  // bytes give 58.
  std::vector<uint8_t> out(32 + 8 * funcs_.size() + code.size());
  std::memcpy(out.data(), scrambled ? OBJECT_SIGNATURE_SCRAMBLED : OBJECT_SIGNATURE_PLAIN, 16);
  bytes_wr32(&out[16], uint32_t(entry_));
  bytes_wr32(&out[20], lines_set_ ? lines_ : max_line_);
  bytes_wr32(&out[24], uint32_t(funcs_.size()));
  size_t p = 28;
  for (auto [key, offset] : funcs_) {
    bytes_wr32(&out[p], key);
    bytes_wr32(&out[p + 4], offset);
    p += 8;
  }
  bytes_wr32(&out[p], uint32_t(code.size()));
  // With no code, p + 4 equals the size of the output, so indexing there would be out of range.
  if (!code.empty()) std::memcpy(&out[p + 4], code.data(), code.size());
  if (error) error->clear();
  return out;
}
