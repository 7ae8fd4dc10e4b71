// Heap blocks with slack. Every block is 32 bytes longer than asked for, so callers may write a
// terminator or read a little past their data. A failed request shows the engine's box and
// returns null; what a null means is the caller's decision.
#include "platform/mem.h"

#include <atomic>
#include <cstdint>

#include "host/msgbox.h"

namespace {

constexpr size_t kSlack = 32;
// Byte counts are signed 32-bit in the engine; anything outside 0..INT32_MAX is a miscount.
constexpr int64_t kMaxCount = INT32_MAX;

// "メモリ容量が不足しています。処理を中断します。" in CP932, kept as bytes so that the failure path
// needs no conversion (and no memory) before the box.
constexpr char kNoMemoryText[] =
    "\x83\x81\x83\x82\x83\x8a\x97\x65\x97\xca\x82\xaa\x95\x73\x91\xab\x82\xb5\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7\x81\x42\x8f\x88\x97\x9d\x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7"
    "\x81\x42";

std::atomic<int> fail_count{0};

bool take_injected_failure() {
  int c = fail_count.load();
  while (c > 0) {
    if (fail_count.compare_exchange_weak(c, c - 1)) return true;
  }
  return false;
}

void* fail(const char* caption) {
  host_message_box(kNoMemoryText, caption, MB_ICONERROR | MB_OK);
  return nullptr;
}

}  // namespace

void* mem_alloc(int64_t n) {
  if (n < 0 || n > kMaxCount || take_injected_failure()) return fail("malloc");
  void* p = std::malloc(static_cast<size_t>(n) + kSlack);
  return p ? p : fail("malloc");
}

void* mem_realloc(void* block, int64_t n) {
  if (n < 0 || n > kMaxCount || take_injected_failure()) return fail("realloc");
  // realloc leaves the old block allocated and unchanged when it fails.
  void* p = std::realloc(block, static_cast<size_t>(n) + kSlack);
  return p ? p : fail("realloc");
}

void mem_fail_next(int count) { fail_count.store(count > 0 ? count : 0); }
