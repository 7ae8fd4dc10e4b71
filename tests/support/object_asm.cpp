/*
 * Turns assembler text into a compiled object, and a compiled object back into text of the same
 * language. vlasm_assemble splits each line into tokens, defines labels, handles the directives
 * itself and passes instructions to assemble_instruction, which appends to one shared
 * ObjectWriter. Function and entry offsets wait until the whole source is read, because they may
 * name later labels. The helpers report errors by throwing AsmError, which vlasm_assemble turns
 * into a message with a line number. vlasm_disassemble finds instruction starts and jump targets
 * before it prints, and its operand order and omitted defaults must match what the assembler
 * reads.
 */
#include "support/object_asm.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

#include "host/cp932.h"
#include "platform/hash.h"
#include "script/builtin_table.h"
#include "script/object.h"
#include "script/opcode.h"
#include "support/object_writer.h"

namespace {

// The position is the type number stored in the object, so the order is part of the format;
// parse_type and type_name both index by it.
const char* const type_names[6] = {"i", "f", "s", "ia", "fa", "sa"};

// Carries an error from any depth of parsing up to vlasm_assemble, the one place that catches it.
// Helpers used outside that call would let it escape.
struct AsmError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& why) { throw AsmError(why); }

// --- Tokens -------------------------------------------------------------------------------

struct Tok {
  // Keeps quoted text apart from a word with the same letters, so a quoted "neg" is not taken for
  // an option.
  bool is_string = false;
  std::string text;   // a word as written (UTF-8), or a string's bytes (CP932)
};

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits one source line into words and strings; commas separate like blanks, ";" starts a
// comment. String text is UTF-8 converted to CP932; "\xHH" escapes are bytes as they stand.
std::vector<Tok> tokenize(std::string_view line) {
  std::vector<Tok> toks;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') { i++; continue; }
    if (c == ';') break;
    if (c == '"') {
      Tok t;
      t.is_string = true;
      std::string run;   // UTF-8 not yet converted
      // Converts the pending UTF-8 before a raw byte is added. Without it an escaped byte would go
      // through the conversion too, or land ahead of the text written before it.
      auto flush = [&] {
        if (!run.empty()) t.text += utf8_to_cp932(run);
        run.clear();
      };
      i++;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') { closed = true; break; }
        if (d != '\\') { run += d; continue; }
        if (i >= line.size()) fail("unfinished escape in string");
        char e = line[i++];
        switch (e) {
          case 'n': run += '\n'; break;
          case 't': run += '\t'; break;
          case 'r': run += '\r'; break;
          case '0': flush(); t.text += '\0'; break;
          case '\\': run += '\\'; break;
          case '"': run += '"'; break;
          case 'x': {
            if (i + 2 > line.size() || hexval(line[i]) < 0 || hexval(line[i + 1]) < 0)
              fail("\\x needs two hex digits");
            flush();
            t.text += char(hexval(line[i]) * 16 + hexval(line[i + 1]));
            i += 2;
            break;
          }
          default: fail(std::string("unknown escape \\") + e);
        }
      }
      if (!closed) fail("unterminated string");
      flush();
      toks.push_back(std::move(t));
      continue;
    }
    // A quote ends a word as a blank does, so ab"cd" gives the word ab and then a string.
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' &&
           line[j] != ';' && line[j] != '"' && line[j] != '\r')
      j++;
    toks.push_back({false, std::string(line.substr(i, j - i))});
    i = j;
  }
  return toks;
}

bool parse_int(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; i = 1; }
  if (i >= s.size()) return false;
  uint64_t acc = 0;
  // At least one digit must follow the prefix. A bare "0x" goes to the decimal branch and fails
  // there on the x.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    for (size_t k = i + 2; k < s.size(); k++) {
      int h = hexval(s[k]);
      // Stopping once the value exceeds 36 bits keeps the next step below 2^40, so the sum can't
      // overflow, yet each 32-bit value still fits. Callers apply their own narrower range.
      if (h < 0 || acc > 0xFFFFFFFFFull) return false;
      acc = acc * 16 + unsigned(h);
    }
  } else {
    for (size_t k = i; k < s.size(); k++) {
      if (s[k] < '0' || s[k] > '9' || acc > 0xFFFFFFFFFull) return false;
      acc = acc * 10 + unsigned(s[k] - '0');
    }
  }
  v = neg ? -int64_t(acc) : int64_t(acc);
  return true;
}

// Tells a raw key from a name to be hashed. A sign is not accepted, and a word such as 0xZZ is not
// a hex word, so callers treat it as a name.
bool is_hex_word(const std::string& s) {
  int64_t v;
  return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && parse_int(s, v);
}

// --- Operand cursor -----------------------------------------------------------------------

struct Cursor {
  // A reference, so the token vector must outlive the cursor and stay unchanged; the texts handed
  // out by next and word point into it.
  const std::vector<Tok>& toks;
  size_t i;

  bool done() const { return i >= toks.size(); }
  const Tok& peek() const { return toks[i]; }
  const Tok& next(const char* what) {
    if (done()) fail(std::string("missing ") + what);
    return toks[i++];
  }
  const std::string& word(const char* what) {
    const Tok& t = next(what);
    if (t.is_string) fail(std::string("expected ") + what + ", found a string");
    return t.text;
  }
  // The bounds are inclusive. Many callers pass a signed minimum with an unsigned maximum so that
  // both spellings of one bit pattern are accepted, as -1 and 65535 for a 16-bit field.
  int64_t integer(const char* what, int64_t lo, int64_t hi) {
    const std::string& w = word(what);
    int64_t v;
    if (!parse_int(w, v)) fail(std::string("expected ") + what + ", found '" + w + "'");
    if (v < lo || v > hi) fail(std::string(what) + " out of range: " + w);
    return v;
  }
  void end() {
    if (!done()) fail("unexpected '" + toks[i].text + "'");
  }
};

// Names are tried first, then a number up to max. The numeric form lets a type without a name be
// written: with max 7, "6" is accepted although the names stop at 5.
unsigned parse_type(const std::string& w, unsigned max) {
  for (unsigned t = 0; t < 6; t++)
    if (w == type_names[t]) return t;
  int64_t v;
  if (parse_int(w, v) && v >= 0 && v <= int64_t(max)) return unsigned(v);
  fail("unknown type '" + w + "'");
}

// A function key: a decorated name (its CRC-32), a quoted name, or a hex key.
uint32_t parse_func_key(Cursor& c) {
  const Tok& t = c.next("function");
  if (t.is_string) return crc32_string(t.text.c_str());
  int64_t v;
  if (is_hex_word(t.text) && parse_int(t.text, v)) return uint32_t(v);
  // A word is still UTF-8 here, while a quoted name was converted by tokenize. Hashing both as
  // CP932 gives the same name one key in either spelling.
  return crc32_string(utf8_to_cp932(t.text).c_str());
}

// A jump target: a label or a raw signed offset.
struct Target {
  // Empty means that value holds the target instead; emit_jump_operand and the resolving step in
  // vlasm_assemble both test this.
  std::string label;
  int64_t value = 0;
};

Target parse_target(Cursor& c) {
  const std::string& w = c.word("jump target");
  Target t;
  int64_t v;
  // Trying a number first can't hide a label, because is_label_word makes labels start with a
  // letter or an underscore.
  if (parse_int(w, v)) {
    if (v < INT32_MIN || v > INT32_MAX) fail("offset out of range: " + w);
    t.value = v;
  } else {
    t.label = w;
  }
  return t;
}

// The default index field of a variable operand: 1 for element instructions.
bool is_element_op(const OpInfo& op) {
  return op.family == OpFamily::ElemAssign || op.code == OP_LOAD_ELEM;
}

// Reads the variable itself, which sets scope and key or slot, and then option words that override
// single fields. A later option wins over an earlier one. The type comes from the instruction
// unless type= replaces it.
VarRef parse_var(Cursor& c, const OpInfo& op, unsigned type) {
  VarRef v;
  unsigned scope = 0, inc = 0, unary = 0, idx = is_element_op(op) ? 1 : 0;
  const Tok& t = c.next("variable");
  if (t.is_string) {
    if (t.text.empty()) fail("empty variable name");
    // The first byte picks the scope and a name without a mark gets scope 1, as with @. The mark
    // stays in the hashed text, so "#a" in quotes and the plain word #a give the same key.
    scope = t.text[0] == '#' ? 0 : t.text[0] == '%' ? 2 : 1;
    v.key = crc32_string(t.text.c_str());
  } else if (t.text == "local") {
    scope = SCOPE_LOCAL;
    v.slot = uint16_t(c.integer("local slot", INT16_MIN, UINT16_MAX));
  } else if (!t.text.empty() && (t.text[0] == '#' || t.text[0] == '@' || t.text[0] == '%')) {
    scope = t.text[0] == '#' ? 0 : t.text[0] == '@' ? 1 : 2;
    std::string rest = t.text.substr(1);
    int64_t k;
    // After the mark a hex word is the key itself: %0x10 means scope 2 with key 16, and nothing is
    // hashed.
    if (is_hex_word(rest) && parse_int(rest, k)) v.key = uint32_t(k);
    else v.key = crc32_string(utf8_to_cp932(t.text).c_str());
  } else {
    fail("expected a variable (#name, @name, %name, \"name\" or local N), found '" + t.text + "'");
  }
  // The first word that is no option ends the loop without being consumed, and the end check in
  // assemble_instruction then reports it.
  while (!c.done() && !c.peek().is_string) {
    const std::string& w = c.peek().text;
    auto opt = [&](const char* prefix, int64_t lo, int64_t hi, int64_t& out) {
      size_t n = std::strlen(prefix);
      // False means that the word is some other option, so the chain below goes on. A matching
      // prefix with a bad number is an error at once, not a try at the next option.
      if (w.compare(0, n, prefix) != 0) return false;
      if (!parse_int(w.substr(n), out) || out < lo || out > hi) fail("bad option '" + w + "'");
      return true;
    };
    int64_t n;
    if (w == "pre++") inc = VAR_PRE_INC;
    else if (w == "pre--") inc = VAR_PRE_DEC;
    else if (w == "post++") inc = VAR_POST_INC;
    else if (w == "post--") inc = VAR_POST_DEC;
    else if (w == "neg") unary = VAR_UNARY_NEG;
    else if (w == "not") unary = VAR_UNARY_NOT;
    else if (w == "bnot") unary = VAR_UNARY_BNOT;
    else if (opt("inc=", 0, 7, n)) inc = unsigned(n);
    else if (opt("unary=", 0, 3, n)) unary = unsigned(n);
    else if (opt("idx=", 0, 31, n)) idx = unsigned(n);
    else if (opt("scope=", 0, 7, n)) scope = unsigned(n);
    else if (opt("slot=", INT16_MIN, UINT16_MAX, n)) v.slot = uint16_t(n);
    else if (opt("key=", 0, UINT32_MAX, n)) v.key = uint32_t(n);
    else if (w.compare(0, 5, "type=") == 0) type = parse_type(w.substr(5), 7);
    else break;
    c.i++;
  }
  v.flags = var_flags_make(inc, unary, scope, type, idx);
  return v;
}

// --- Assembler ----------------------------------------------------------------------------

struct FuncEntry {
  uint32_t key;
  bool here;          // at a known offset
  // Used only when here is true. A raw offset given with "at" is kept in target instead.
  uint32_t offset;
  Target target;      // for "at"
  // Kept because the offset is resolved after the last line has been read, when an error should
  // still name the line of the directive.
  int line;
};

// At least one character must come before the colon, so a lone ":" is not a label. Dots are
// allowed after the first character.
bool is_label_word(const std::string& w) {
  if (w.size() < 2 || w.back() != ':') return false;
  char c = w[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  for (size_t k = 1; k + 1 < w.size(); k++) {
    char d = w[k];
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || (d >= '0' && d <= '9') ||
          d == '_' || d == '.'))
      return false;
  }
  return true;
}

// A label may be defined further down, so its name goes to the writer rather than being looked up
// here. A raw number is stored as it stands, relative to the end of its own operand.
void emit_jump_operand(ObjectWriter& w, const Target& t) {
  if (t.label.empty()) w.i32(int32_t(t.value));
  else w.label_ref(t.label);
}

// Writes the opcode and then the operands in the byte order that vlasm_disassemble reads back.
// Both switches have to change together when an operand layout changes.
void assemble_instruction(ObjectWriter& w, const OpInfo& op, unsigned var_type, Cursor& c) {
  w.op(op.code);
  switch (op.args) {
    case OpArgs::None: break;
    case OpArgs::I32: w.i32(int32_t(uint32_t(c.integer("integer", INT32_MIN, UINT32_MAX)))); break;
    case OpArgs::F32: {
      const std::string& s = c.word("float");
      int64_t bits;
      // A hex word gives the bits of the float, so 0x3F800000 stores 1.0. strtof would read it as
      // the number 1065353216, and float_text needs this form to write infinities and NaNs.
      if (is_hex_word(s) && parse_int(s, bits) && bits <= UINT32_MAX) {
        w.u32(uint32_t(bits));
        break;
      }
      char* end = nullptr;
      float f = std::strtof(s.c_str(), &end);
      // Text left after the number is an error, so 1.5x is refused instead of being read as 1.5.
      if (s.empty() || *end) fail("expected a float, found '" + s + "'");
      w.f32(f);
      break;
    }
    case OpArgs::Bytes: {
      const Tok& t = c.next("string");
      if (!t.is_string) fail("expected a string, found '" + t.text + "'");
      bool nul = true;
      if (!c.done() && !c.peek().is_string && c.peek().text == "nonul") {
        nul = false;
        c.i++;
      }
      // The stored length counts the closing NUL, which leaves 65534 bytes of text unless "nonul"
      // is given.
      if (t.text.size() + (nul ? 1 : 0) > 0xFFFF) fail("string longer than 65535 bytes");
      w.u16(uint16_t(t.text.size() + (nul ? 1 : 0)));
      w.bytes(t.text.data(), t.text.size());
      if (nul) w.u8(0);
      break;
    }
    case OpArgs::Var: {
      VarRef v = parse_var(c, op, var_type);
      w.u16(v.flags);
      w.u32(v.key);
      w.u16(v.slot);
      break;
    }
    case OpArgs::Call: {
      uint32_t key = parse_func_key(c);
      int16_t argc = int16_t(c.integer("argument count", INT16_MIN, INT16_MAX));
      // The source puts the cache value after the argument count, but the object stores it between
      // key and count, so all three are read before any is written.
      uint32_t cache = 0;
      if (!c.done() && !c.peek().is_string && c.peek().text.compare(0, 6, "cache=") == 0) {
        int64_t v;
        if (!parse_int(c.peek().text.substr(6), v) || v < 0 || v > UINT32_MAX)
          fail("bad option '" + c.peek().text + "'");
        cache = uint32_t(v);
        c.i++;
      }
      w.u32(key);
      w.u32(cache);
      w.i16(argc);
      break;
    }
    case OpArgs::Builtin: {
      const std::string& name = c.word("built-in");
      int64_t k;
      uint32_t key;
      // The hex form comes before the table lookup, so a call to a key that the built-in table
      // doesn't know can still be written.
      if (is_hex_word(name) && parse_int(name, k)) {
        key = uint32_t(k);
      } else if (const BuiltinInfo* b = builtin_by_name(name.c_str())) {
        key = b->key;
      } else {
        fail("unknown built-in '" + name + "'");
      }
      w.u32(key);
      w.i16(int16_t(c.integer("argument count", INT16_MIN, INT16_MAX)));
      break;
    }
    case OpArgs::Types: {
      std::vector<uint8_t> types;
      while (!c.done()) types.push_back(uint8_t(parse_type(c.word("type"), 255)));
      if (types.size() > 0xFFFF) fail("too many types");
      w.u16(uint16_t(types.size()));
      w.bytes(types.data(), types.size());
      break;
    }
    case OpArgs::Jump: emit_jump_operand(w, parse_target(c)); break;
    case OpArgs::Line: {
      int64_t n = c.integer("line", INT16_MIN, UINT16_MAX);
      w.u16(uint16_t(n));
      break;
    }
    case OpArgs::Switch: {
      // The entry count is stored ahead of the entries, so they are all gathered first. Each entry
      // is relative to the end of its own four bytes, not to the end of the instruction.
      std::vector<Target> targets;
      while (!c.done()) targets.push_back(parse_target(c));
      if (targets.size() > 0xFFFF) fail("too many switch entries");
      w.u16(uint16_t(targets.size()));
      for (const Target& t : targets) emit_jump_operand(w, t);
      break;
    }
  }
  c.end();
}

}  // namespace

bool vlasm_assemble(std::string_view source, bool scrambled, std::vector<uint8_t>& out,
                    std::string& error) {
  ObjectWriter w;
  std::vector<FuncEntry> funcs;
  std::optional<FuncEntry> entry;
  std::optional<uint32_t> lines;
  uint32_t max_line = 0;
  int line_no = 0;
  size_t start = 0;
  try {
    // The test includes the end of the source so that a last line without a newline is read. Since
    // start moves one past the newline or the end, "a\n" gives the line a, one empty line, and
    // then stops.
    while (start <= source.size()) {
      size_t nl = source.find('\n', start);
      if (nl == std::string_view::npos) nl = source.size();
      std::string_view text = source.substr(start, nl - start);
      start = nl + 1;
      line_no++;
      std::vector<Tok> toks = tokenize(text);
      Cursor c{toks, 0};
      // Several labels may share a line and an instruction may follow them; each one gets the
      // current code position.
      while (!c.done() && !c.peek().is_string && is_label_word(c.peek().text)) {
        std::string name = c.peek().text.substr(0, c.peek().text.size() - 1);
        if (w.has_label(name)) fail("label defined twice: " + name);
        w.label(name);
        c.i++;
      }
      if (c.done()) continue;
      const std::string& m = c.word("instruction");
      if (m == ".lines") {
        lines = uint32_t(c.integer("line count", 0, UINT32_MAX));
        c.end();
      } else if (m == ".scrambled") {
        scrambled = true;
        c.end();
      } else if (m == ".entry" || m == ".func") {
        // Without "none" or "at" the directive marks the current code position, which is the start
        // of whatever is emitted next.
        FuncEntry f{0, true, w.pos(), {}, line_no};
        if (m == ".func") f.key = parse_func_key(c);
        if (!c.done() && c.peek().text == "none" && m == ".entry") {
          c.i++;
          f.here = false;
          // Passes through the resolving step as a raw value and comes out as entry -1, the mark
          // for no entry point.
          f.target.value = -1;
        } else if (!c.done() && c.peek().text == "at") {
          c.i++;
          f.here = false;
          // A number is an absolute code offset here, while the same number in a jump would be
          // relative.
          f.target = parse_target(c);
        }
        c.end();
        // Functions add up in source order, but a second .entry replaces the first.
        if (m == ".func") funcs.push_back(f);
        else entry = f;
      } else if (m == ".byte") {
        if (c.done()) fail("missing byte");
        while (!c.done()) w.u8(uint8_t(c.integer("byte", -128, 255)));
      } else if (m == "raw") {
        // Takes any 16-bit opcode and loose operand bytes with no check against the instruction
        // table. The disassembler writes unknown opcodes this way.
        w.op(uint16_t(c.integer("opcode", 0, 0xFFFF)));
        while (!c.done()) w.u8(uint8_t(c.integer("byte", -128, 255)));
      } else {
        const OpInfo* op = op_by_mnemonic(m);
        unsigned type = op ? op->type : 0;
        if (!op) {
          // load.T and eload.T name the variable's type.
          size_t dot = m.find('.');
          std::string base = m.substr(0, dot);
          if (dot != std::string::npos && (base == "load" || base == "eload")) {
            op = op_by_mnemonic(base);
            // The limit of 5 allows only types with a name in the suffix; a higher one has to be
            // given with type= on the operand.
            type = parse_type(m.substr(dot + 1), 5);
          }
        } else if (op->code == OP_LOAD || op->code == OP_LOAD_ELEM) {
          fail("'" + m + "' needs a type: " + m + ".i, " + m + ".f, " + m + ".s ...");
        }
        if (!op) fail("unknown instruction '" + m + "'");
        if (op->args == OpArgs::Line) {
          // The number is read ahead to find the highest line, which is the default line count,
          // and the cursor is put back so that assemble_instruction can read it again.
          size_t at = c.i;
          int64_t n = c.integer("line", INT16_MIN, UINT16_MAX);
          c.i = at;
          if (n > 0 && uint32_t(n) > max_line) max_line = uint32_t(n);
        }
        assemble_instruction(w, *op, type, c);
      }
    }
    // Function table and entry point, now that every label is known.
    auto resolve = [&](const FuncEntry& f) -> uint32_t {
      // Moves the error position back to the directive, so an undefined label is reported there
      // and not at the last line of the source.
      line_no = f.line;
      if (f.here) return f.offset;
      if (f.target.label.empty()) return uint32_t(f.target.value);
      uint32_t p;
      if (!w.label_pos(f.target.label, &p)) fail("undefined label: " + f.target.label);
      return p;
    };
    for (const FuncEntry& f : funcs) w.func_key_at(f.key, resolve(f));
    if (entry) w.set_entry(int32_t(resolve(*entry)));
    w.set_lines(lines ? *lines : max_line);
    // Errors from the build belong to no single source line, and zero leaves out the line prefix.
    line_no = 0;
    std::string why;
    out = w.build(scrambled, &why);
    if (!why.empty()) fail(why);
  } catch (const AsmError& e) {
    error = line_no ? "line " + std::to_string(line_no) + ": " + e.what() : e.what();
    // The caller gets an empty object on failure, never the bytes of an earlier call.
    out.clear();
    return false;
  }
  error.clear();
  return true;
}

// Ends the process on an error, so a returned vector is a finished object and callers have no
// failure to test.
std::vector<uint8_t> vlasm_or_die(std::string_view source, bool scrambled) {
  std::vector<uint8_t> out;
  std::string error;
  if (!vlasm_assemble(source, scrambled, out, error)) {
    std::fprintf(stderr, "vlasm: %s\n", error.c_str());
    std::abort();
  }
  return out;
}

// --- Disassembler -------------------------------------------------------------------------

namespace {

std::string hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string quote(const uint8_t* p, size_t n) {
  std::string s = "\"";
  char esc[8];
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c == '"') { s += "\\\""; i++; continue; }
    if (c == '\\') { s += "\\\\"; i++; continue; }
    if (c == '\n') { s += "\\n"; i++; continue; }
    if (c == '\t') { s += "\\t"; i++; continue; }
    if (c == '\r') { s += "\\r"; i++; continue; }
    if (c >= 0x20 && c < 0x7F) { s += char(c); i++; continue; }
    // A lead byte in the last position has no partner and is handled alone, which keeps the read
    // inside the buffer.
    size_t len = (cp932_is_lead(c) && i + 1 < n) ? 2 : 1;
    if (c >= 0x80) {
      std::string ch(reinterpret_cast<const char*>(p + i), len);
      std::string u = cp932_to_utf8(ch);
      // Text is shown only when it converts back to the same bytes and holds no question mark,
      // which is taken as a failed conversion. Other bytes become \x escapes, so the listing keeps
      // them exactly.
      if (utf8_to_cp932(u) == ch && u.find('?') == std::string::npos) {
        s += u;
        i += len;
        continue;
      }
    }
    for (size_t k = 0; k < len; k++) {
      std::snprintf(esc, sizeof esc, "\\x%02X", p[i + k]);
      s += esc;
    }
    i += len;
  }
  return s + "\"";
}

std::string type_name(unsigned t) { return t < 6 ? type_names[t] : std::to_string(t); }

std::string float_text(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  if (std::isfinite(f)) {
    char b[32];
    // Nine significant digits are enough to bring back any finite float, and the comparison of
    // bits confirms it. For 1 this gives "1", which becomes "1.0".
    std::snprintf(b, sizeof b, "%.9g", double(f));
    float back = std::strtof(b, nullptr);
    uint32_t bb;
    std::memcpy(&bb, &back, 4);
    // Keep a decimal point so that the text reads as a float.
    if (bb == bits) {
      std::string s = b;
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return s;
    }
  }
  return hex32(bits);
}

}  // namespace

// Works in three steps: cut the code into instructions, collect the offsets that need labels, then
// print. The text goes to out only at the end, so a failed check leaves out unchanged.
bool vlasm_disassemble(const uint8_t* data, size_t size, std::string& out, std::string& error) {
  ObjectLayout l;
  if (const char* why = object_check(data, size, &l)) {
    error = why;
    return false;
  }
  // A copy, because unscrambling works in place and the input is const.
  std::vector<uint8_t> code(data + l.code_offset, data + l.code_offset + l.code_size);
  if (l.scrambled) xor_fixed_apply(code.data(), l.code_size);
  const uint32_t n = l.code_size;

  // Instruction starts; unknown codes take two bytes, a cut-off tail is data.
  struct Insn { uint32_t at, size; bool known; };
  std::vector<Insn> insns;
  std::vector<bool> start(size_t(n) + 1, false);
  for (uint32_t at = 0; at < n;) {
    uint32_t sz = op_size(&code[at], n - at);
    bool known = sz != 0;
    if (!known) sz = (n - at >= 2 && !op_info(bytes_rd16(&code[at]))) ? 2 : n - at;
    insns.push_back({at, sz, known});
    start[at] = true;
    at += sz;
  }
  // The end of the code counts as a start, so a jump or a function placed there can have a label
  // too.
  start[n] = true;

  // Jump targets that land on an instruction start get labels.
  std::set<uint32_t> labels;
  auto target_of = [&](uint32_t operand_at) {
    // Offsets count from the end of the four-byte operand: an operand at 10 holding -14 leads to
    // 10 + 4 - 14 = 0. The 64-bit sum can't wrap, so a wild offset stays out of range.
    return int64_t(operand_at) + 4 + int32_t(bytes_rd32(&code[operand_at]));
  };
  // The range tests must come before the lookup, since a target can be negative or beyond the
  // code.
  auto labelled = [&](int64_t t) { return t >= 0 && t <= int64_t(n) && start[size_t(t)]; };
  for (const Insn& in : insns) {
    if (!in.known) continue;
    const OpInfo* op = op_info(bytes_rd16(&code[in.at]));
    if (op->args == OpArgs::Jump && labelled(target_of(in.at + 2)))
      labels.insert(uint32_t(target_of(in.at + 2)));
    if (op->args == OpArgs::Switch)
      for (uint32_t k = 0, cnt = bytes_rd16(&code[in.at + 2]); k < cnt; k++)
        if (labelled(target_of(in.at + 4 + 4 * k))) labels.insert(uint32_t(target_of(in.at + 4 + 4 * k)));
  }

  std::vector<TObjectFunc> funcs(l.func_count);
  // Functions can be marked in place only if each offset starts an instruction and the table is in
  // ascending order. Otherwise reassembly would change the table, so they are listed at the top
  // with "at".
  bool inline_funcs = true;
  for (uint32_t k = 0; k < l.func_count; k++) {
    funcs[k].key = bytes_rd32(data + 28 + 8 * size_t(k));
    funcs[k].offset = bytes_rd32(data + 32 + 8 * size_t(k));
    if (!start[funcs[k].offset] || (k && funcs[k].offset < funcs[k - 1].offset)) inline_funcs = false;
  }
  bool inline_entry = l.entry == -1 || start[size_t(l.entry)];
  // Adds to the label set as it writes, so it has to run before the loop that prints labels. An
  // offset inside an instruction stays a plain number.
  auto at_text = [&](uint32_t offset) {
    if (start[offset]) {
      labels.insert(offset);
      return "at L" + std::to_string(offset);
    }
    return "at " + std::to_string(offset);
  };

  std::string s;
  s += "; compiled object: " + std::to_string(l.func_count) + " functions, " +
       std::to_string(n) + " code bytes\n";
  if (l.scrambled) s += ".scrambled\n";
  s += ".lines " + std::to_string(l.lines) + "\n";
  if (!inline_entry) s += ".entry " + at_text(uint32_t(l.entry)) + "\n";
  if (!inline_funcs)
    for (const TObjectFunc& f : funcs) s += ".func " + hex32(f.key) + " " + at_text(f.offset) + "\n";

  auto emit_marks = [&](uint32_t at) {
    if (labels.count(at)) s += "L" + std::to_string(at) + ":\n";
    if (inline_entry && l.entry >= 0 && uint32_t(l.entry) == at) s += ".entry\n";
    if (inline_funcs)
      for (const TObjectFunc& f : funcs)
        if (f.offset == at) s += ".func " + hex32(f.key) + "\n";
  };
  auto target_text = [&](uint32_t operand_at) {
    int64_t t = target_of(operand_at);
    // Other targets are printed as the stored relative offset, which parse_target reads back
    // unchanged.
    if (labelled(t)) return "L" + std::to_string(t);
    return std::to_string(int32_t(bytes_rd32(&code[operand_at])));
  };

  for (const Insn& in : insns) {
    emit_marks(in.at);
    const uint8_t* p = &code[in.at];
    std::string line = "    ";
    if (!in.known) {
      // Also taken when the last two bytes are a known opcode without its operands; "raw" gives
      // back the same two bytes.
      if (in.size == 2) {
        char b[16];
        std::snprintf(b, sizeof b, "raw 0x%04X", bytes_rd16(p));
        line += b;
      } else {
        line += ".byte";
        for (uint32_t k = 0; k < in.size; k++) line += " " + std::to_string(p[k]);
      }
    } else {
      const OpInfo* op = op_info(bytes_rd16(p));
      const uint8_t* a = p + 2;
      std::string m = op->mnemonic;
      switch (op->args) {
        case OpArgs::None: line += m; break;
        case OpArgs::I32: line += m + " " + std::to_string(int32_t(bytes_rd32(a))); break;
        case OpArgs::F32: line += m + " " + float_text(bytes_rd32(a)); break;
        case OpArgs::Bytes: {
          uint16_t len = bytes_rd16(a);
          // One closing NUL is left out because the assembler adds it: the bytes 61 62 00 print as
          // "ab". Without it the text gets "nonul", even when the length is zero.
          bool nul = len && a[2 + len - 1] == 0;
          line += m + " " + quote(a + 2, nul ? len - 1u : len) + (nul ? "" : " nonul");
          break;
        }
        case OpArgs::Var: {
          uint16_t f = bytes_rd16(a);
          uint32_t key = bytes_rd32(a + 2);
          uint16_t slot = bytes_rd16(a + 6);
          unsigned type = var_flags_type(f), scope = var_flags_scope(f);
          unsigned def_type = op->type;
          if (op->code == OP_LOAD || op->code == OP_LOAD_ELEM) {
            // Types 6 and 7 have no name, so the suffix falls back to .i and the type= word added
            // below carries the real number.
            def_type = type < 6 ? type : 0;
            m += std::string(".") + type_names[def_type];
          }
          line += m + " ";
          if (scope == SCOPE_LOCAL) {
            line += "local " + std::to_string(int16_t(slot));
            if (key) line += " key=" + hex32(key);
          } else {
            // A scope above 3 has no mark of its own, so @ stands in for it and scope= gives the
            // number.
            line += std::string(1, scope == 0 ? '#' : scope == 2 ? '%' : '@') + hex32(key);
            if (scope > 3) line += " scope=" + std::to_string(scope);
            if (slot) line += " slot=" + std::to_string(slot);
          }
          const char* incs[] = {"", "pre++", "pre--", "post++", "post--"};
          unsigned inc = var_flags_inc(f);
          if (inc >= 1 && inc <= 4) line += std::string(" ") + incs[inc];
          else if (inc) line += " inc=" + std::to_string(inc);
          const char* unaries[] = {"", "neg", "not", "bnot"};
          if (var_flags_unary(f)) line += std::string(" ") + unaries[var_flags_unary(f)];
          unsigned idx = var_flags_index_field(f);
          // Printed only where it differs from the default in parse_var, which is 1 for element
          // instructions and 0 for others.
          if (idx != (is_element_op(*op) ? 1u : 0u)) line += " idx=" + std::to_string(idx);
          if (type != def_type) line += " type=" + type_name(type);
          break;
        }
        case OpArgs::Call: {
          line += m + " " + hex32(bytes_rd32(a)) + " " + std::to_string(int16_t(bytes_rd16(a + 8)));
          if (uint32_t cache = bytes_rd32(a + 4)) line += " cache=" + std::to_string(cache);
          break;
        }
        case OpArgs::Builtin: {
          const BuiltinInfo* b = builtin_by_key(bytes_rd32(a));
          line += m + " " + (b ? std::string(b->name) : hex32(bytes_rd32(a))) + " " +
                  std::to_string(int16_t(bytes_rd16(a + 4)));
          break;
        }
        case OpArgs::Types: {
          line += m;
          for (uint32_t k = 0, cnt = bytes_rd16(a); k < cnt; k++) line += " " + type_name(a[2 + k]);
          break;
        }
        case OpArgs::Jump: line += m + " " + target_text(in.at + 2); break;
        case OpArgs::Line: line += m + " " + std::to_string(bytes_rd16(a)); break;
        case OpArgs::Switch: {
          line += m;
          for (uint32_t k = 0, cnt = bytes_rd16(a); k < cnt; k++)
            line += (k ? ", " : " ") + target_text(in.at + 4 + 4 * k);
          break;
        }
      }
    }
    char off[24];
    // The offset follows a semicolon, so it is skipped as a comment when the listing is assembled
    // again.
    std::snprintf(off, sizeof off, "    ; %u", in.at);
    s += line + off + "\n";
  }
  // Labels, functions or an entry at the very end of the code have no instruction after them, so
  // the loop never reaches them.
  emit_marks(n);
  out = std::move(s);
  error.clear();
  return true;
}
