// The read-mark list. Records taken out of the list are parked, not freed, because the call
// frames of running threads cache record pointers.
#include "script/readmark.h"

#include <cstring>
#include <vector>

#include "host/cp932.h"
#include "platform/mem.h"

static TReadMark* rm_head = nullptr;
static std::vector<TReadMark*> rm_parked;

TReadMark* readmark_head() { return rm_head; }

TReadMark* readmark_find(const char* name) {
  for (TReadMark* r = rm_head; r; r = r->next)
    if (cp932_casecmp(r->name, name) == 0) return r;
  return nullptr;
}

void readmark_link(TReadMark* r) {
  r->prev = nullptr;
  r->next = rm_head;
  if (rm_head) rm_head->prev = r;
  rm_head = r;
}

TReadMark* readmark_create(const char* name, uint32_t lines) {
  auto* r = static_cast<TReadMark*>(mem_alloc(sizeof(TReadMark)));
  if (!r) return nullptr;
  std::memset(r, 0, sizeof *r);
  std::strncpy(r->name, name, sizeof r->name - 1);
  r->lines = lines;
  // The line count comes from the object file. Line markers hold 16-bit line numbers, so the
  // bitmap never needs to cover more than 65536 lines, whatever the file claims.
  uint64_t covered = lines < READMARK_MAX_LINES ? lines : READMARK_MAX_LINES;
  r->bitmap_bytes = uint32_t((covered + 7) / 8 + 16);
  r->bitmap = static_cast<uint8_t*>(mem_alloc(r->bitmap_bytes));
  if (!r->bitmap) {
    mem_free(r);
    return nullptr;
  }
  std::memset(r->bitmap, 0, r->bitmap_bytes);
  readmark_link(r);
  return r;
}

void readmark_unlink(TReadMark* r) {
  if (!r->prev && rm_head != r) return;   // not in the list
  if (r->prev) r->prev->next = r->next;
  else if (rm_head == r) rm_head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
  rm_parked.push_back(r);
}

static void rm_free(TReadMark* r) {
  mem_free(r->bitmap);
  mem_free(r);
}

void readmark_clear() {
  while (rm_head) {
    TReadMark* r = rm_head;
    rm_head = r->next;
    rm_free(r);
  }
  for (TReadMark* r : rm_parked) rm_free(r);
  rm_parked.clear();
}

void readmark_save() {}
