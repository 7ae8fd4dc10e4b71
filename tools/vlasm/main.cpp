// vlasm: assembles compiled script objects from their text form, and disassembles them.
//   vlasm [-x] SRC.vls -o OUT.vlo     assemble (-x: scramble the code)
//   vlasm -d OBJ.vlo [-o OUT.vls]     disassemble (to stdout without -o)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/object_asm.h"

// Parses the command line, loads the whole input into memory, then runs either vlasm_disassemble
// or vlasm_assemble and writes the result. Both directions share the file helpers and the exit
// codes: 2 for bad usage, 1 for a failed read, conversion or file write. An output file is opened
// only after the conversion has succeeded, so a rejected input leaves an existing one as it was.
static int usage() {
  std::fprintf(stderr,
               "usage: vlasm [-x] SRC.vls -o OUT.vlo\n"
               "       vlasm -d OBJ.vlo [-o OUT.vls]\n");
  return 2;
}

static bool read_file(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

static bool write_file(const char* path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // Closing flushes buffered bytes, so its failure counts too; fclose stands before ok so that a
  // short write still closes the file.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

int main(int argc, char** argv) {
  bool scramble = false, disasm = false;
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; i++) {
    // A trailing -o with no value fails its own test and falls through to the unknown-option
    // branch; a lone - is taken as a file name.
    if (!std::strcmp(argv[i], "-x")) scramble = true;
    else if (!std::strcmp(argv[i], "-d")) disasm = true;
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] == '-' && argv[i][1]) return usage();
    else if (!in) in = argv[i];
    else return usage();
  }
  // Only disassembly may omit -o, and -x applies only to assembling, so -d with -x is refused
  // rather than ignored.
  if (!in || (!disasm && !out) || (disasm && scramble)) return usage();

  std::string input;
  if (!read_file(in, input)) {
    std::fprintf(stderr, "vlasm: cannot read %s\n", in);
    return 1;
  }
  std::string error;
  if (disasm) {
    std::string text;
    if (!vlasm_disassemble(reinterpret_cast<const uint8_t*>(input.data()), input.size(), text,
                           error)) {
      std::fprintf(stderr, "vlasm: %s: damaged object: %s\n", in, error.c_str());
      return 1;
    }
    if (!out) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    if (!write_file(out, text.data(), text.size())) {
      std::fprintf(stderr, "vlasm: cannot write %s\n", out);
      return 1;
    }
    return 0;
  }
  std::vector<uint8_t> obj;
  if (!vlasm_assemble(input, scramble, obj, error)) {
    std::fprintf(stderr, "%s: %s\n", in, error.c_str());
    return 1;
  }
  if (!write_file(out, obj.data(), obj.size())) {
    std::fprintf(stderr, "vlasm: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
