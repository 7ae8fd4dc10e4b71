// Name keys and the two reversible XOR scramblers.
#pragma once
#include <cstddef>
#include <cstdint>

// Standard reflected CRC-32 of the bytes up to the NUL ("abc" -> 0x352441C2, "" -> 0).
uint32_t crc32_string(const char* s);
uint32_t crc32_bytes(const void* data, size_t n);
// 64-bit table hash of version-3 archives and folder indexes ("abc" -> 0xE11E20057089DB01).
uint64_t hash64_string(const char* s);

// Scrambles or unscrambles in place with the object key stream (its own inverse).
void xor_fixed_apply(void* buf, uint32_t n);
// Derives the picture key table from a non-empty key string.
void xor_key_from_string(const char* key);
// Scrambles or unscrambles in place with the picture key table (all zero until a key is set).
void xor_key_apply(void* buf, uint32_t n);
// Resets the picture key table to all zero (tests; engine start).
void xor_key_clear();

extern const uint32_t crc32_table[256];
extern const uint64_t hash64_table[256];
