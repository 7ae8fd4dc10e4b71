// The object assembler and disassembler behind tools/vlasm: a readable text form of compiled
// objects, one instruction a line (the syntax is described in docs/vlasm.md).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Assembles source text (UTF-8) into an object file, scrambled when asked (or when the source
// says ".scrambled"). On failure returns false and sets `error` to "line N: reason".
bool vlasm_assemble(std::string_view source, bool scrambled, std::vector<uint8_t>& out,
                    std::string& error);

// Disassembles an object file into source text that assembles back to the same bytes (for a
// scrambled object: with ".scrambled"). On a damaged object returns false with the reason.
bool vlasm_disassemble(const uint8_t* data, size_t size, std::string& out, std::string& error);

// Assembles or fails the calling test: a shorthand for tests that write objects as text.
std::vector<uint8_t> vlasm_or_die(std::string_view source, bool scrambled = false);
