// Heap blocks with 32 bytes of slack and the engine's own failure box.
#pragma once
#include <cstdint>
#include <cstdlib>

// A block of n + 32 bytes, or null after the box "メモリ容量が不足しています。処理を中断します。"
// (caption "malloc"). A negative or overflowing n takes the failure path.
void* mem_alloc(int64_t n);
// The moved or grown block of n + 32 bytes, or null after the box (caption "realloc"); on
// failure the old block stays allocated and unchanged. A null block behaves as mem_alloc.
void* mem_realloc(void* block, int64_t n);
// Blocks are released with the heap's ordinary release.
inline void mem_free(void* block) { std::free(block); }

// Test hook: the next `count` allocations fail (0: none).
void mem_fail_next(int count);
