// Save points, save files and their loading: round trips with sharing and call frames, every
// damaged or cut file refused with the engine left as the reset made it, and failed writes that
// keep the old file.
#include <algorithm>
#include <functional>

#include "platform/bytes.h"
#include "save_fixture.h"
#include "script/dispatch.h"
#include "script/opcode.h"

namespace {

// The main frame leaves two values on its stack and calls $inner, whose frame has an exit
// handler and a decide target when it reaches the save point; then it waits for good.
const char* kSaver = R"(.entry
  push.i 41
  push.s "on the stack"
  call $inner@GLOBAL 0
  ret
  .func $inner@GLOBAL
  onexit bye
  jdecide jump
  load.s @title
  bcall save_point 1
  pop
  wait: bcalld time_wait 0
  jmp wait
  jump: jmp wait
  bye: push.i 1
  setd.i @bye
  ret
)";

struct SaveFile : SaveTest {
  // The state that kSaver saves: numbers, a string and an array each held by two variables, a
  // string array, thread variables.
  void fill_state() {
    set_var("@n", int_value(7));
    TValue f{};
    f.type = VT_FLOAT;
    f.v.f = 1.5f;
    set_var("@f", f);
    set_var("@s", string_value("shared text"));
    set_var("@s2", shared("@s"));
    TArray* a = make_array("@a", VT_INT_ARRAY, 1, 2, 3);
    for (int i = 0; i < 6; i++) a->elems()[i].i = 10 + i;
    set_var("@b", shared("@a"));
    TArray* names = make_array("@names", VT_STRING_ARRAY, 1, 1, 2);
    string_unref(names->elems()[1].s);
    names->elems()[1].s = string_new("second");
    set_var("@title", string_value("第一章∵はじめに"));
    set_var("%t", int_value(3));
    set_var("%ts", shared("@s"));
  }
  // Runs kSaver to its wait: the snapshot is taken on the way.
  void run_to_save_point() {
    begin(kSaver);
    fill_state();
    allow_saving();
    ASSERT_EQ(passes(1), 0);
    ASSERT_TRUE(save_snapshot_exists());
  }
  std::vector<uint8_t> saved_file() {
    run_to_save_point();
    EXPECT_EQ(save_file_write(path("velmar_0001.sav").c_str()), 0);
    return bytes(path("velmar_0001.sav"));
  }
};

// A frame's code addresses as offsets from its object's code.
std::vector<intptr_t> frame_offsets(const TCallFrame& f) {
  const uint8_t* code = object_by_address(f.ip)->code;
  std::vector<intptr_t> out;
  for (const uint8_t* a :
       {f.ip, f.jump_decide, f.jump_cancel, f.jump_middle, f.return_point, f.exit_handler})
    out.push_back(a ? a - code : -1);
  return out;
}

TEST_F(SaveFile, RoundTripKeepsValuesSharingFramesAndGivesTheSameBytes) {
  std::vector<uint8_t> first = saved_file();
  std::vector<intptr_t> outer = frame_offsets(current_thread->frames[0]);
  std::vector<intptr_t> inner_at = frame_offsets(current_thread->frames[1]);
  ASSERT_GT(first.size(), size_t(SAVE_HEADER_SIZE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data())), "VelmarSavV1.105");
  // A string held by three records is stored once.
  std::string_view all(reinterpret_cast<const char*>(first.data()), first.size());
  EXPECT_EQ(all.find("shared text"), all.rfind("shared text"));

  vm_reset();
  EXPECT_EQ(var("@n"), nullptr);
  ASSERT_EQ(save_file_stage(path("velmar_0001.sav").c_str()), 0);
  ASSERT_EQ(save_file_load(), 0);
  EXPECT_EQ(geti("@n"), 7);
  EXPECT_EQ(getf("@f"), 1.5f);
  EXPECT_EQ(gets("@s"), "shared text");
  EXPECT_EQ(var("@s")->v.s, var("@s2")->v.s);
  ASSERT_EQ(var("@a")->v.a, var("@b")->v.a);
  TArray* a = var("@a")->v.a;
  EXPECT_EQ(a->refs, 2);
  EXPECT_EQ(a->dim1 * 10 + a->dim2, 23);
  EXPECT_EQ(a->elems()[5].i, 15);
  TArray* names = var("@names")->v.a;
  EXPECT_STREQ(names->elems()[0].s->text(), "");
  EXPECT_STREQ(names->elems()[1].s->text(), "second");
  EXPECT_TRUE(save_enabled() && save_point_enabled());
  EXPECT_FALSE(save_snapshot_exists());

  // The main thread: its variables, its stack and both frames, the inner one on the call of
  // the save point with its argument still on the stack.
  TScriptThread* m = current_thread;
  ASSERT_EQ(m->id, 0);
  EXPECT_EQ(var_find_any(crc32_string("%t"))->v.i, 3);
  EXPECT_EQ(var_find_any(crc32_string("%ts"))->v.s, var("@s")->v.s);
  ASSERT_EQ(m->depth, 1);
  EXPECT_EQ(m->stack[1].v.i, 41);
  EXPECT_STREQ(m->stack[2].v.s->text(), "on the stack");
  TCallFrame& inner = m->frames[1];
  EXPECT_EQ(bytes_rd16(inner.ip), 0x834);
  EXPECT_EQ(bytes_rd32(inner.ip + 2), 0xF8004993u);
  EXPECT_NE(inner.exit_handler, nullptr);
  EXPECT_NE(inner.jump_decide, nullptr);
  // The waiting frame's ip differs from the saved one, which is on the save point (above).
  std::vector<intptr_t> now = frame_offsets(inner);
  now[0] = inner_at[0] = 0;
  EXPECT_EQ(now, inner_at);
  EXPECT_EQ(frame_offsets(m->frames[0]), outer);
  EXPECT_EQ(inner.top, inner.base + 1);
  EXPECT_EQ(m->stack[inner.top - 1].v.s->text(), gets("@title"));

  // Resuming runs that save point again: the snapshot is renewed from the loaded state, and
  // saving it gives the same file.
  ASSERT_EQ(passes(1), 0);
  EXPECT_TRUE(save_snapshot_exists());
  EXPECT_EQ(std::string(save_title()), gets("@title"));
  ASSERT_EQ(save_file_write(path("velmar_0002.sav").c_str()), 0);
  EXPECT_EQ(bytes(path("velmar_0002.sav")), first);
}

TEST_F(SaveFile, LoadingAFileWithoutThumbnailDropsTheOldOneSoTheNextSaveLoadsAgain) {
  std::vector<uint8_t> first = saved_file();  // no thumbnail
  const uint8_t px[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  save_thumb_set(2, 2, px);
  vm_reset();
  ASSERT_EQ(save_file_stage(path("velmar_0001.sav").c_str()), 0);
  ASSERT_EQ(save_file_load(), 0);
  int32_t w, h;
  const uint8_t* pixels;
  EXPECT_FALSE(save_thumb_get(&w, &h, &pixels));
  ASSERT_EQ(passes(1), 0);
  ASSERT_EQ(save_file_write(path("velmar_0002.sav").c_str()), 0);
  std::vector<uint8_t> again = bytes(path("velmar_0002.sav"));
  EXPECT_EQ(save_file_check(again.data(), again.size()), nullptr);
  EXPECT_EQ(again, first);
}

TEST_F(SaveFile, TheRestoredExitHandlerRunsWhenTheThreadEnds) {
  saved_file();
  vm_reset();
  ASSERT_EQ(save_file_stage(path("velmar_0001.sav").c_str()), 0);
  ASSERT_EQ(save_file_load(), 0);
  ASSERT_EQ(passes(1), 0);
  current_thread->state = THREAD_END_REQUESTED;
  passes(3);
  EXPECT_EQ(geti("@bye"), 1);
}

TEST_F(SaveFile, ASavePointOfAnotherThreadKeepsTheMainThreadWhereItWaits) {
  begin(R"(.entry
    w: bcalld time_wait 0
    jmp w
    .func $other@GLOBAL
    bcalld save_point 0
    v: bcalld time_wait 0
    jmp v
  )");
  allow_saving();
  ASSERT_EQ(passes(1), 0);
  uint8_t* waiting = current_thread->frames[0].ip;
  spawn(5, "$other@GLOBAL");
  ASSERT_EQ(passes(1), 0);
  ASSERT_TRUE(save_snapshot_exists());
  ASSERT_EQ(save_file_write(path("other.sav").c_str()), 0);
  vm_reset();
  ASSERT_EQ(save_file_stage(path("other.sav").c_str()), 0);
  ASSERT_EQ(save_file_load(), 0);
  EXPECT_EQ(current_thread->frames[0].ip, waiting);
  EXPECT_EQ(passes(1), 0);
}

TEST_F(SaveFile, SavePointWhileDisabledSetsOnlyTheTitle) {
  begin(R"(.entry
    push.s "kept"
    bcalld save_point 1
    bcalld save_point 0
    w: bcalld time_wait 0
    jmp w
  )");
  ASSERT_EQ(passes(1), 0);
  EXPECT_FALSE(save_snapshot_exists());
  EXPECT_STREQ(save_title(), "kept");
}

TEST_F(SaveFile, TitleIsCutAt511BytesOnACharacterBoundary) {
  std::string title(510, 'a');
  title += utf8_to_cp932("章");  // bytes 510 and 511: cut before it
  begin(".entry\nload.s @t\nbcalld save_point 1\nw: bcalld time_wait 0\njmp w\n");
  set_var("@t", string_value(title.c_str()));
  ASSERT_EQ(passes(1), 0);
  EXPECT_EQ(std::string(save_title()), std::string(510, 'a'));
}

TEST_F(SaveFile, EveryTruncationIsRefused) {
  std::vector<uint8_t> file = saved_file();
  for (size_t n = 0; n < file.size(); n++) ASSERT_NE(save_file_check(file.data(), n), nullptr) << n;
  EXPECT_EQ(save_file_check(file.data(), file.size()), nullptr);
}

// Offsets inside the file that kSaver writes: no thumbnail, two frames, then the records.
constexpr size_t kFrames = SAVE_HEADER_SIZE;
constexpr size_t kRecords = kFrames + 2 * SAVE_FRAME_SIZE;

void put32(std::vector<uint8_t>& f, size_t at, int32_t v) { bytes_wr32(&f[at], uint32_t(v)); }

// The first record of a type in the file and the blob offset that it names.
size_t record_of_type(const std::vector<uint8_t>& f, uint32_t type) {
  int64_t n = 0;
  for (int k = 0; k < 3; k++) n += int32_t(bytes_rd32(&f[SAVE_AT_COUNTS + 4 * k]));
  for (int64_t i = 0; i < n; i++)
    if (bytes_rd32(&f[kRecords + 16 * i + 4]) == type) return kRecords + 16 * i;
  return 0;
}
size_t blob_start(const std::vector<uint8_t>& f) {
  return f.size() - bytes_rd32(&f[SAVE_AT_BLOB_SIZE]);
}
// Where in the file the payload of the first record of that type lies.
size_t payload_of_type(const std::vector<uint8_t>& f, uint32_t type) {
  return blob_start(f) + bytes_rd32(&f[record_of_type(f, type) + 8]);
}

TEST_F(SaveFile, DamagedFilesAreRefusedAndTheEngineKeepsItsState) {
  const std::vector<uint8_t> good = saved_file();
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  const struct {
    const char* what;
    Patch patch;
  } cases[] = {
      {"magic", [](auto& f) { f[3] ^= 1; }},
      {"depth 256", [](auto& f) { put32(f, SAVE_AT_DEPTH, 256); }},
      {"depth -1", [](auto& f) { put32(f, SAVE_AT_DEPTH, -1); }},
      {"thumbnail wider than allowed",
       [](auto& f) {
         put32(f, SAVE_AT_THUMB_W, 16385);
         put32(f, SAVE_AT_THUMB_H, 1);
       }},
      {"thumbnail past the end",
       [](auto& f) {
         put32(f, SAVE_AT_THUMB_W, 16384);
         put32(f, SAVE_AT_THUMB_H, 16384);
       }},
      {"negative count", [](auto& f) { put32(f, SAVE_AT_COUNTS, -1); }},
      {"blob size",
       [](auto& f) { put32(f, SAVE_AT_BLOB_SIZE, bytes_rd32(&f[SAVE_AT_BLOB_SIZE]) + 1); }},
      {"extra byte", [](auto& f) { f.push_back(0); }},
      {"empty frame name", [](auto& f) { f[kFrames + SAVE_FRAME_SIZE] = 0; }},
      {"unterminated frame name", [](auto& f) { std::fill_n(&f[kFrames], 128, uint8_t('A')); }},
      {"base above top", [](auto& f) { put32(f, kFrames + 132, 99); }},
      {"base 0", [](auto& f) { put32(f, kFrames + 132, 0); }},
      {"top above the stack", [](auto& f) { put32(f, kFrames + SAVE_FRAME_SIZE + 136, 1000); }},
      {"unknown type", [](auto& f) { put32(f, kRecords + 4, 6); }},
      {"string offset outside",
       [](auto& f) { put32(f, record_of_type(f, VT_STRING) + 8, 1 << 30); }},
      {"string offset negative", [](auto& f) { put32(f, record_of_type(f, VT_STRING) + 8, -5); }},
      {"string without its NUL",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_STRING);
         put32(f, at + 8, int32_t(bytes_rd32(&f[at + 8])) - 1);
       }},
      {"string length past the blob",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_STRING);
         put32(f, at + 8, 1 << 20);
       }},
      {"array dimension 0",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_INT_ARRAY);
         put32(f, at + 8, 0);
       }},
      {"array dimensions overflow",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_INT_ARRAY);
         put32(f, at + 8, 1 << 16);
         put32(f, at + 12, 1 << 16);
         put32(f, at + 16, 1 << 16);
       }},
      {"array elements past the blob",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_INT_ARRAY);
         put32(f, at + 16, 1000);
       }},
      {"element string outside",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_STRING_ARRAY);
         put32(f, at + 24, 1 << 28);
       }},
      {"element names its own array",
       [](auto& f) {
         size_t at = payload_of_type(f, VT_STRING_ARRAY);
         put32(f, at + 24, int32_t(at - blob_start(f)));
       }},
      {"string read as an array",
       [](auto& f) {
         put32(f, record_of_type(f, VT_INT_ARRAY) + 8,
               int32_t(bytes_rd32(&f[record_of_type(f, VT_STRING) + 8])));
       }},
  };
  vm_reset();
  set_var("@kept", int_value(5));
  for (const auto& c : cases) {
    std::vector<uint8_t> f = good;
    c.patch(f);
    EXPECT_NE(save_file_check(f.data(), f.size()), nullptr) << c.what;
    write_bytes(path("bad.sav"), f);
    EXPECT_EQ(save_file_stage(path("bad.sav").c_str()), -2) << c.what;
    EXPECT_EQ(save_file_load(), -1) << c.what;
    EXPECT_EQ(geti("@kept"), 5) << c.what;
  }
  EXPECT_EQ(save_file_stage(path("missing.sav").c_str()), -1);
}

TEST_F(SaveFile, CodeOffsetsOutsideTheObjectAndVanishedObjectsAreRefusedAtLoad) {
  std::vector<uint8_t> good = saved_file();
  std::vector<uint8_t> far = good;
  put32(far, kFrames + SAVE_FRAME_SIZE + 164, 1 << 20);  // exit handler
  write_bytes(path("far.sav"), far);
  vm_reset();
  ASSERT_EQ(save_file_stage(path("far.sav").c_str()), 0);
  EXPECT_EQ(save_file_load(), -1);
  EXPECT_EQ(current_thread->depth, 0);
  EXPECT_EQ(var("@n"), nullptr);

  ASSERT_EQ(save_file_stage(path("velmar_0001.sav").c_str()), 0);
  std::filesystem::remove(root / "t.vlo");
  EXPECT_EQ(save_file_load(), -1);
  EXPECT_EQ(var("@n"), nullptr);
  EXPECT_EQ(save_file_load(), -1);  // a staged file is used once
}

TEST_F(SaveFile, AFailedWriteKeepsTheOldFile) {
  std::vector<uint8_t> old = saved_file();
  // A fresh snapshot of the changed state, so that every write below would change the file.
  begin(kSaver);
  fill_state();
  set_var("@n", int_value(8));
  allow_saving();
  ASSERT_EQ(passes(1), 0);
  for (long cut : {0L, 16L, long(SAVE_HEADER_SIZE), long(kRecords) + 20, long(old.size()) - 1}) {
    hostfs_fail_next_write_after(cut);
    EXPECT_EQ(save_file_write(path("velmar_0001.sav").c_str()), -1) << cut;
    EXPECT_TRUE(last_box_has("ファイルの書き込みでエラーが発生しました"));
    EXPECT_EQ(bytes(path("velmar_0001.sav")), old) << cut;
  }
  ASSERT_EQ(save_file_write(path("velmar_0001.sav").c_str()), 0);
  EXPECT_NE(bytes(path("velmar_0001.sav")), old);
}

TEST_F(SaveFile, ASnapshotThatWouldNotLoadIsNotWrittenOverTheOldFile) {
  std::vector<uint8_t> old = saved_file();
  // A reset releases the snapshot's values but not its frames: saving before the next save
  // point would write frames whose stack is missing.
  vm_reset();
  allow_saving();
  EXPECT_EQ(save_file_write(path("velmar_0001.sav").c_str()), -1);
  EXPECT_TRUE(last_box_has("ファイルの書き込みでエラーが発生しました"));
  EXPECT_EQ(bytes(path("velmar_0001.sav")), old);
}

TEST_F(SaveFile, ValuesUnpackWithOneObjectPerBlobRecordAndMissingElementsEmpty) {
  // A string array with no string at one element, and two records of one array.
  TValue sa{};
  sa.type = VT_STRING_ARRAY;
  sa.v.a = array_new(1, 1, 3);
  sa.v.a->elems()[0].s = string_new("a");
  sa.v.a->elems()[2].s = string_new("c");
  TValue vals[2];
  value_copy(&vals[0], &sa);
  value_copy(&vals[1], &sa);
  PackTable t{vals, 2};
  int64_t size = values_blob_size({&t, 1});
  EXPECT_EQ(size, 24 + 4 * 3 + 2 * (12 + 2));
  std::vector<uint8_t> recs(32), blob(static_cast<size_t>(size));
  values_pack_all({&t, 1}, recs.data(), blob.data());
  EXPECT_EQ(int32_t(bytes_rd32(&blob[24 + 4])), -1);
  SaveBlob b(blob.data(), size);
  ASSERT_TRUE(b.check(&recs[0]));
  ASSERT_TRUE(b.check(&recs[16]));
  TValue out[2];
  value_unpack(&out[0], &recs[0], b, SCOPE_SAVED);
  value_unpack(&out[1], &recs[16], b, SCOPE_SAVED);
  ASSERT_EQ(out[0].v.a, out[1].v.a);
  EXPECT_STREQ(out[0].v.a->elems()[1].s->text(), "");
  EXPECT_STREQ(out[0].v.a->elems()[2].s->text(), "c");
  for (TValue* v : {&vals[0], &vals[1], &sa, &out[0], &out[1]}) value_release(v);
}

}  // namespace
