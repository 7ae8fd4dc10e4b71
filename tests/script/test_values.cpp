// Values, reference counts and variable lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/hash.h"
#include "script/thread.h"
#include "script/value.h"
#include "script/var.h"

namespace {

// A current thread is needed by the stack and by thread variables, so each test gets one. The
// counts are taken before it exists and compared after all is freed, which catches references lost
// or released twice.
struct ValuesTest : ::testing::Test {
  int64_t strings0 = 0, arrays0 = 0;
  void SetUp() override {
    strings0 = value_live_strings();
    arrays0 = value_live_arrays();
    thread_switch(thread_create(0));
  }
  void TearDown() override {
    threads_free_all();
    // These two tables belong to no thread and outlive them. Entries left here would keep their
    // strings alive and shift the counts and indexes that later tests expect.
    var_table_clear(var_table(SCOPE_PERSISTENT));
    var_table_clear(var_table(SCOPE_SAVED));
    EXPECT_EQ(value_live_strings(), strings0);
    EXPECT_EQ(value_live_arrays(), arrays0);
  }
};

TValue make(uint16_t type, uint16_t scope = SCOPE_LOCAL, uint32_t key = 0) {
  TValue v{};
  v.key = key;
  v.type = type;
  v.scope = scope;
  return v;
}

TEST_F(ValuesTest, InitGivesEmptyValuesOfEachType) {
  for (uint16_t type = 0; type <= VT_STRING_ARRAY; type++) {
    TValue v = make(type);
    // Garbage stands in the value first, so value_init must overwrite it without reading or
    // releasing what was there.
    v.v.bits = 0xDEADBEEF;
    value_init(&v);
    switch (type) {
      case VT_INT: EXPECT_EQ(v.v.i, 0); break;
      case VT_FLOAT: EXPECT_EQ(v.v.f, 0.0f); break;
      case VT_STRING:
        EXPECT_EQ(v.v.s->refs, 1);
        // The length counts the terminating zero, so an empty text has length 1.
        EXPECT_EQ(v.v.s->length, 1);
        EXPECT_STREQ(v.v.s->text(), "");
        break;
      default: {
        TArray* a = v.v.a;
        EXPECT_EQ(a->refs, 1);
        EXPECT_EQ(a->dim0, 1);
        EXPECT_EQ(a->dim1, 1);
        EXPECT_EQ(a->dim2, 1);
        if (type == VT_STRING_ARRAY) EXPECT_STREQ(a->elems()[0].s->text(), "");
        else EXPECT_EQ(a->elems()[0].i, 0);
      }
    }
    value_release(&v);
  }
}

TEST_F(ValuesTest, CopyAddsReferencesAndStringArrayReleasesElements) {
  TValue a = make(VT_STRING_ARRAY);
  // Only elements 0 and 4 of the six get a string. Releasing the array has to cope with the others
  // being unset.
  a.v.a = array_new(1, 2, 3);
  a.v.a->elems()[0].s = string_new("x");
  a.v.a->elems()[4].s = string_new("y");
  TString* shared = a.v.a->elems()[4].s;
  string_ref(shared);  // held elsewhere too
  TValue b;
  value_copy(&b, &a);
  EXPECT_EQ(a.v.a->refs, 2);
  // Copies share one array. Dropping the first leaves the elements alone, so `shared` keeps 2
  // references, one from the element and one from string_ref. Dropping the last frees the array
  // and takes `shared` to 1.
  value_release(&a);
  EXPECT_EQ(b.v.a->refs, 1);
  EXPECT_EQ(shared->refs, 2);
  value_release(&b);
  EXPECT_EQ(shared->refs, 1);
  string_unref(shared);
}

TEST_F(ValuesTest, ArrayDimensionsAreChecked) {
  EXPECT_EQ(array_new(0, 1, 1), nullptr);
  EXPECT_EQ(array_new(1, -1, 1), nullptr);
  // The product is 2^33, which is 0 in 32-bit arithmetic, so the size has to be checked in a wider
  // type.
  EXPECT_EQ(array_new(65536, 65536, 2), nullptr);
  TArray* a = array_new(2, 3, 4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 24);
  array_unref(a, false);
}

TEST_F(ValuesTest, StackGrowsAtMarginAndKeepsValues) {
  TScriptThread* t = current_thread;
  EXPECT_EQ(current_frame->top, 1);
  // Slot 0 is already in use, so value i lands in slot i and 1014 pushes bring top to 1015.
  for (int i = 1; i < 1015; i++) stack_push_int(i);
  EXPECT_EQ(current_frame->top, 1015);
  EXPECT_EQ(t->stack_capacity, 1024);
  stack_push_string("grow");
  EXPECT_EQ(current_frame->top, 1016);
  // The stack grows by 256 while 9 of its 1024 slots are still free.
  EXPECT_EQ(t->stack_capacity, 1280);
  EXPECT_STREQ(stack_top()->v.s->text(), "grow");
  // Four characters, the terminating zero and 16 further bytes of room.
  EXPECT_EQ(stack_top()->v.s->capacity, 4 + 1 + 16);
  for (int i = 1; i < 1015; i++) ASSERT_EQ(t->stack[i].v.i, i);
  EXPECT_EQ(t->stack[0].v.i, 0);
  stack_pop();
  EXPECT_EQ(current_frame->top, 1015);
}

TEST_F(ValuesTest, AssignChangesTypeAndHandsReferenceOver) {
  uint32_t key = crc32_string("@x@GLOBAL");
  TValue n = make(VT_INT, SCOPE_SAVED, key);
  n.v.i = 5;
  ASSERT_NE(var_assign(&n, nullptr), nullptr);
  TValue s = make(VT_STRING, SCOPE_SAVED, key);
  s.v.s = string_new("abc");
  TValue* var = var_assign(&s, nullptr);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->type, VT_STRING);
  // The variable takes over the caller's reference instead of adding one, so `s` must not be
  // released afterwards. The entry is reused for the new type, hence the count of 1.
  EXPECT_EQ(var->v.s->refs, 1);
  EXPECT_EQ(var_table(SCOPE_SAVED)->count, 1);
  // Assigning an int over the string releases it.
  ASSERT_NE(var_assign(&n, nullptr), nullptr);
  EXPECT_EQ(var_find_global(key)->type, VT_INT);
}

TEST_F(ValuesTest, CachedIndexIsUsedCheckedAndRewritten) {
  TValue a = make(VT_INT, SCOPE_PERSISTENT, 111);
  TValue b = make(VT_INT, SCOPE_PERSISTENT, 222);
  uint8_t code[3] = {0xAA, 0, 0};  // the cache is unaligned in code
  void* cache = code + 1;
  a.v.i = 1;
  var_assign(&a, cache);
  uint16_t idx;
  std::memcpy(&idx, cache, 2);
  EXPECT_EQ(idx, 0);  // a miss stores the new entry's index
  b.v.i = 2;
  // The cache holds 0, which names key 111, so the key comparison fails. Key 222 is then appended
  // and its index 1 is written back.
  var_assign(&b, cache);
  std::memcpy(&idx, cache, 2);
  EXPECT_EQ(idx, 1);
  // The cache names b now; looking up a falls back to the search and rewrites it.
  TValue* found = var_find(&a, cache);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->v.i, 1);
  std::memcpy(&idx, cache, 2);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(code[0], 0xAA);
  // An index beyond the count is not trusted.
  idx = 500;
  // The table has two entries, so index 500 must be rejected before any entry is read through it.
  std::memcpy(cache, &idx, 2);
  EXPECT_EQ(var_find(&b, cache)->v.i, 2);
}

TEST_F(ValuesTest, ThreadCacheIsCheckedAgainstWhicheverThreadRuns) {
  uint8_t code[2] = {0, 0};
  TValue a = make(VT_INT, SCOPE_THREAD, 1);
  TValue b = make(VT_INT, SCOPE_THREAD, 2);
  var_assign(&a, nullptr);
  b.v.i = 7;
  var_assign(&b, code);  // index 1 in the first thread
  TScriptThread* other = thread_create(9);
  TScriptThread* first = thread_switch(other);
  TValue ob = make(VT_INT, SCOPE_THREAD, 2);
  ob.v.i = 8;
  var_assign(&ob, code);  // index 1 names key 2 nowhere here: appended at 0
  EXPECT_EQ(other->var_count, 1);
  EXPECT_EQ(var_find(&b, code)->v.i, 8);
  thread_switch(first);
  // The cache now holds 0, which is in range in this thread but names key 1. Checking the range
  // alone would return the wrong variable; the key comparison leads to the search, which finds key
  // 2 at index 1.
  EXPECT_EQ(var_find(&b, code)->v.i, 7);
}

TEST_F(ValuesTest, TablesGrowAndKeepEntries) {
  TVarTable* t = var_table(SCOPE_SAVED);
  int32_t cap = t->capacity;
  for (int i = 0; i < cap; i++) {
    TValue v = make(VT_INT, SCOPE_SAVED, 1000 + i);
    v.v.i = i;
    var_assign(&v, nullptr);
  }
  // Exactly `cap` entries would still have fitted, so the table grows before it is full. The
  // capacity is read at the start and not assumed.
  EXPECT_GE(t->capacity, cap + 256);
  for (int i = 0; i < cap; i++) ASSERT_EQ(var_find_global(1000 + i)->v.i, i);
}

TEST_F(ValuesTest, ThreadVariablesAndScopeOrder) {
  TValue p = make(VT_INT, SCOPE_THREAD, 77);
  p.v.i = 3;
  var_assign(&p, nullptr);
  EXPECT_EQ(current_thread->var_count, 1);
  EXPECT_EQ(var_find_any(77)->v.i, 3);
  // The global lookup leaves thread variables out, while var_find_any above reaches them.
  EXPECT_EQ(var_find_global(77), nullptr);
  TValue g = make(VT_INT, SCOPE_PERSISTENT, 77);
  g.v.i = 9;
  var_assign(&g, nullptr);
  EXPECT_EQ(var_find_any(77)->v.i, 9);  // "#" comes first
  // Another thread does not see the first one's "%" variables.
  TScriptThread* other = thread_create(5);
  TScriptThread* prev = thread_switch(other);
  EXPECT_EQ(var_find(&p, nullptr), nullptr);
  thread_switch(prev);
}

TEST_F(ValuesTest, LocalSlotsAreRelativeToBaseAndBounded) {
  // A call with two arguments: arg1, arg2 (first argument below the count), count, then a local.
  stack_push_int(20);  // second argument
  stack_push_int(10);  // first argument
  stack_push_int(2);   // count
  // The slots are now 0: unused, 1: 20, 2: 10, 3: 2, and the new frame has base 4. Offset -2 is
  // therefore slot 2 with 10, offset 0 is slot 4 with 99, and offset 1 is slot 5, which equals top
  // and is refused.
  frame_push(current_thread);
  stack_push_int(99);  // local slot 0
  TValue l = make(VT_INT, SCOPE_LOCAL);
  // For local scope the second argument points to a signed 16-bit offset, not to a cache. All
  // calls share one static, so a pointer is only good until the next call.
  auto slot = [&](int16_t s) { static int16_t c; c = s; return (void*)&c; };
  EXPECT_EQ(var_find(&l, slot(-2))->v.i, 10);
  EXPECT_EQ(var_find(&l, slot(-1))->v.i, 2);
  EXPECT_EQ(var_find(&l, slot(0))->v.i, 99);
  EXPECT_EQ(var_find(&l, slot(1)), nullptr);      // above the live stack
  EXPECT_EQ(var_find(&l, slot(-100)), nullptr);   // below the stack
  TValue s = make(VT_STRING, SCOPE_LOCAL);
  s.v.s = string_new("loc");
  ASSERT_NE(var_assign(&s, slot(0)), nullptr);
  EXPECT_STREQ(current_thread->stack[current_frame->base].v.s->text(), "loc");
  // Slot 4 + 7 = 11 lies above top. The text's one reference belongs to the stack slot since the
  // assignment above, and the refused call must neither take nor release it.
  EXPECT_EQ(var_assign(&s, slot(7)), nullptr);  // no slot there: nothing taken
  EXPECT_EQ(s.v.s->refs, 1);
  // A scope with no storage behind it gives null from both calls.
  TValue bad = make(VT_INT, 5);
  EXPECT_EQ(var_assign(&bad, nullptr), nullptr);
  EXPECT_EQ(var_find(&bad, nullptr), nullptr);
}

}  // namespace
