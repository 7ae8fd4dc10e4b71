// Save data: the snapshot, the save file and its loading (see savedata.h).
#include "script/savedata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/cp932.h"
#include "host/fs.h"
#include "platform/config.h"
#include "platform/mem.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "script/error.h"
#include "script/hooks.h"
#include "script/object.h"
#include "script/savepack.h"
#include "script/skip.h"
#include "script/sysfile.h"
#include "script/thread.h"
#include "script/var.h"

namespace {

// A frame record: the object's stored name, then eleven words.
enum : int32_t {
  // Code positions are stored as offsets from the start of the code that holds them, because
  // addresses differ between runs; stack positions are plain indexes and are stored as they are.
  FR_IP = 128,
  FR_BASE = 132,
  FR_TOP = 136,
  FR_DISCARD = 140,
  FR_LINE = 144,
  FR_DECIDE = 148,
  FR_CANCEL = 152,
  FR_MIDDLE = 156,
  FR_RETURN = 160,
  FR_EXIT = 164,
};
constexpr int32_t FRAME_NAME_SIZE = 128;
// Snapshot tables grow by 256 whenever what they must hold comes within 8 of their room.
constexpr int32_t SNAP_INITIAL = 1024, SNAP_GROW = 256, SNAP_MARGIN = 8;
// Room the loader leaves beyond the loaded variables and stack.
constexpr int32_t LOAD_ROOM = 1024;

// What the last save point captured. save_file_write packs this and not the live threads, so a
// save made from a menu stores the state at the save point. The tables own clones of the values.
struct Snapshot {
  uint8_t header[SAVE_HEADER_SIZE];
  std::vector<uint8_t> thumb;   // width x height x 4 of the header's sides; empty: none
  std::vector<uint8_t> frames;  // (depth + 1) frame records
  TVarTable tables[3];          // "@" globals, thread variables, stack slots
};
Snapshot snap;
bool snap_made = false;

bool flag_save = false;    // save enabled
bool flag_point = false;   // save point enabled
bool flag_exists = false;  // a snapshot exists
bool flag_loaded = false;  // just loaded
// Kept apart from the header, whose word the next snapshot overwrites.
int32_t loaded_msgwin = 0;

// A save file read and checked whole, waiting for the restart loop.
struct Stage {
  // check_image fills all but this member, so a save can run the same check on a buffer of its
  // own. The at_ fields count bytes from the start of the image.
  FileBytes file;
  int32_t depth = 0;
  int32_t counts[3] = {0, 0, 0};
  size_t thumb_bytes = 0, at_frames = 0, at_records = 0, at_blob = 0;
  std::unique_ptr<SaveBlob> blob;
};
// Set only by a file that passed the check, and moved out at the start of save_file_load, so a
// stage serves one load attempt even when that attempt fails.
std::unique_ptr<Stage> staged;

int32_t rd(const uint8_t* p) { return int32_t(bytes_rd32(p)); }
void wr(uint8_t* p, int32_t v) { bytes_wr32(p, uint32_t(v)); }
uint8_t* hdr(int32_t at) { return snap.header + at; }

[[noreturn]] void out_of_memory() { std::exit(-1); }

// Grows the table but never shrinks it. With a capacity of 1024, a count of 1015 stays below 1016
// and fits; a count of 1016 reaches it, and the capacity becomes 1280. The sum is 64-bit so that
// it cannot wrap near the largest count.
void table_fit(TVarTable& t, int32_t count) {
  int64_t cap = t.capacity;
  while (count >= cap - SNAP_MARGIN) cap += SNAP_GROW;
  if (cap == t.capacity) return;
  auto* p = static_cast<TValue*>(mem_realloc(t.vars, cap * int64_t(sizeof(TValue))));
  if (!p) out_of_memory();
  t.vars = p;
  t.capacity = int32_t(cap);
}

// Lets go of the values but keeps the array and its capacity for the next snapshot.
void table_release(TVarTable& t) {
  for (int32_t i = 0; i < t.count; i++) value_release(&t.vars[i]);
  t.count = 0;
}

// The cut falls on a character boundary and leaves room for the terminator; filling the field with
// zeros first supplies that terminator and removes the tail of a longer earlier title.
void title_set(const char* text) {
  size_t len = cp932_cut(text, std::strlen(text), SAVE_TITLE_SIZE - 1);
  std::memset(hdr(SAVE_AT_TITLE), 0, SAVE_TITLE_SIZE);
  std::memcpy(hdr(SAVE_AT_TITLE), text, len);
}

// The block of code that holds a frame address: its start, or null.
const uint8_t* code_base(const uint8_t* ip, TScriptObject** obj) {
  *obj = ip ? object_by_address(ip) : nullptr;
  if (!*obj) return nullptr;
  const uint8_t *lo, *hi;
  if (object_code_range(ip, &lo, &hi)) return lo;
  return (*obj)->code;  // the end of the object's code
}

void store_frame(uint8_t* r, const TCallFrame& f) {
  std::memset(r, 0, SAVE_FRAME_SIZE);
  TScriptObject* obj;
  const uint8_t* base = code_base(f.ip, &obj);
  // A frame whose address lies in no object keeps an empty name, which check_image refuses, so
  // such a snapshot never becomes a file.
  if (base) {
    std::memcpy(r, obj->name, strnlen(obj->name, FRAME_NAME_SIZE - 1));
    wr(r + FR_IP, int32_t(f.ip - base));
  }
  wr(r + FR_BASE, f.base);
  wr(r + FR_TOP, f.top);
  wr(r + FR_DISCARD, f.discard);
  wr(r + FR_LINE, f.line);
  // Code addresses as offsets from the same code, 0 for none (or one outside it).
  auto rel = [&](const uint8_t* a) -> int32_t {
    // An address equal to the end of the code is kept; frame_fits accepts the same end.
    if (!base || !a || a < base || a - base > int64_t(obj->code_size)) return 0;
    return int32_t(a - base);
  };
  wr(r + FR_DECIDE, rel(f.jump_decide));
  wr(r + FR_CANCEL, rel(f.jump_cancel));
  wr(r + FR_MIDDLE, rel(f.jump_middle));
  wr(r + FR_RETURN, rel(f.return_point));
  wr(r + FR_EXIT, rel(f.exit_handler));
}

// Captures the main thread whichever thread called save_point; without a main thread the earlier
// snapshot stays. The old values are released first, so the tables grow and are refilled while
// empty.
void take_snapshot() {
  TScriptThread* t = thread_find(0);
  if (!t) return;
  for (TVarTable& tb : snap.tables) table_release(tb);
  std::memcpy(hdr(0), SAVE_MAGIC, sizeof SAVE_MAGIC);
  TVarTable* saved = var_table(SCOPE_SAVED);
  const TValue* src[3] = {saved->vars, t->vars, t->stack};
  // The stack is stored up to the top of the innermost frame. check_image later demands exactly
  // this match between that frame's top and the stack count.
  int32_t n[3] = {saved->count, t->var_count, t->frames[t->depth].top};
  wr(hdr(SAVE_AT_DEPTH), t->depth);
  for (int k = 0; k < 3; k++) {
    wr(hdr(SAVE_AT_COUNTS + 4 * k), n[k]);
    table_fit(snap.tables[k], n[k]);
  }
  // Array copies are found again through the source arrays' marks, cleared first.
  for (int k = 0; k < 3; k++)
    for (int32_t i = 0; i < n[k]; i++) value_pack_size(&src[k][i], 0);
  // Cloning starts only when the marks of all three tables are cleared. Clearing table by table
  // would wipe the mark of an array already copied from an earlier table, and a later reference to
  // it would not find that copy.
  for (int k = 0; k < 3; k++) {
    for (int32_t i = 0; i < n[k]; i++) value_clone(&snap.tables[k].vars[i], &src[k][i]);
    snap.tables[k].count = n[k];
  }
  snap.frames.assign(size_t(t->depth + 1) * SAVE_FRAME_SIZE, 0);
  for (int d = 0; d <= t->depth; d++)
    store_frame(&snap.frames[size_t(d) * SAVE_FRAME_SIZE], t->frames[d]);
  sound_hooks().save_state(hdr(SAVE_AT_SOUND));
  wr(hdr(SAVE_AT_MSGWIN), text_hooks().msgwin_flag());
  const uint8_t* backlog = text_hooks().backlog_buffer();
  if (backlog)
    std::memcpy(hdr(SAVE_AT_BACKLOG), backlog, BACKLOG_SIZE);
  else
    std::memset(hdr(SAVE_AT_BACKLOG), 0, BACKLOG_SIZE);
  flag_exists = true;
  // The innermost frame resumes on the 8-byte call of the save point itself, whose arguments
  // are still in the stored stack. A save point of another thread finds the main thread
  // between two instructions, where it resumes as it stands.
  if (current_thread == t) {
    uint8_t* inner = &snap.frames[size_t(t->depth) * SAVE_FRAME_SIZE];
    // If the stored offset is 248 after the call was fetched, 240 goes into the record, and the
    // loaded game runs save_point again.
    wr(inner + FR_IP, rd(inner + FR_IP) - 8);
  }
}

int bi_save_point(int argc, bool discard) {
  // The title goes into the header even when the flags below prevent a snapshot.
  if (argc >= 1) title_set(arg_str(argc, 1));
  // Must come before the pops: the repeated call after a load takes its arguments from the stack
  // stored here.
  if (flag_save && flag_point) take_snapshot();
  for (int i = 0; i < argc; i++) stack_pop();
  if (!discard) stack_push_int(0);
  return 0;
}

const BuiltinStackBinding kBindings[] = {
    {"save_point", bi_save_point},
};

void log_refusal(const char* path, const char* reason, const char* what = "ロードに失敗しました") {
  // The message is converted to the code page of the path and reason, so the whole line has one
  // encoding and is converted to UTF-8 once, for stderr.
  std::string line = std::string(cp932_text(what)) + " [" + path + "] " + reason;
  std::fprintf(stderr, "velmar: %s\n", cp932_to_utf8(line).c_str());
  debug_log(line.c_str());
}

// The whole check of a save file image; fills the stage's layout and blob check.
const char* check_image(const uint8_t* d, size_t size, Stage* s) {
  // Returns null for a good image, otherwise the reason. No header word may be read before this
  // length test.
  if (size < size_t(SAVE_HEADER_SIZE)) return "shorter than its header";
  if (std::memcmp(d, SAVE_MAGIC, sizeof SAVE_MAGIC) != 0) return "not a save file";
  int32_t depth = rd(d + SAVE_AT_DEPTH);
  if (depth < 0 || depth >= FRAME_COUNT) return "call depth out of range";
  int32_t tw = rd(d + SAVE_AT_THUMB_W), th = rd(d + SAVE_AT_THUMB_H);
  int64_t thumb = 0;
  // A width of 0 means no thumbnail, and the height is then not looked at.
  if (tw != 0) {
    if (tw < 1 || tw > SAVE_THUMB_MAX_SIDE || th < 1 || th > SAVE_THUMB_MAX_SIDE)
      return "thumbnail size out of range";
    thumb = int64_t(tw) * th * 4;
  }
  int64_t records = 0;
  for (int k = 0; k < 3; k++) {
    s->counts[k] = rd(d + SAVE_AT_COUNTS + 4 * k);
    if (s->counts[k] < 0) return "negative record count";
    // Summed in 64 bits, since three counts that each fit 32 bits can exceed that together.
    records += s->counts[k];
  }
  int32_t blob = rd(d + SAVE_AT_BLOB_SIZE);
  if (blob < 0) return "negative blob size";
  int64_t at_frames = SAVE_HEADER_SIZE + thumb;
  int64_t at_records = at_frames + int64_t(depth + 1) * SAVE_FRAME_SIZE;
  int64_t at_blob = at_records + records * SAVE_RECORD_SIZE;
  // Equality also refuses trailing bytes. Once it holds, the frame and record loops below stay
  // inside the image, whatever the counts say.
  if (at_blob + blob != int64_t(size)) return "sections do not match the file size";
  int32_t stack_count = s->counts[2];
  for (int32_t k = 0; k <= depth; k++) {
    const uint8_t* f = d + at_frames + int64_t(k) * SAVE_FRAME_SIZE;
    // The loader uses the record's start as a C string, so the name must end within its 128 bytes.
    if (f[0] == 0 || !std::memchr(f, 0, FRAME_NAME_SIZE)) return "frame without an object name";
    int32_t base = rd(f + FR_BASE), top = rd(f + FR_TOP);
    if (base < 1 || base > top || top > stack_count) return "frame stack window out of range";
    // With 12 stack records, an innermost window of 9 to 12 passes, while one of 9 to 11 is
    // refused because the last slot would belong to no frame.
    if (k == depth && top != stack_count) return "innermost frame does not end the stack";
  }
  s->depth = depth;
  s->thumb_bytes = size_t(thumb);
  s->at_frames = size_t(at_frames);
  s->at_records = size_t(at_records);
  s->at_blob = size_t(at_blob);
  // Made only after the layout is proved, and before the records, which are checked against it.
  s->blob = std::make_unique<SaveBlob>(d + at_blob, blob);
  for (int64_t i = 0; i < records; i++)
    if (!s->blob->check(d + at_records + i * SAVE_RECORD_SIZE)) return "damaged value record";
  return nullptr;
}

// Whether every code offset of a frame lies in its object's code.
bool frame_fits(const uint8_t* f, const TScriptObject* obj) {
  int64_t size = obj->code_size;
  int32_t ip = rd(f + FR_IP);
  if (ip < 0 || ip > size) return false;
  for (int32_t at : {FR_DECIDE, FR_CANCEL, FR_MIDDLE}) {
    int32_t o = rd(f + at);
    // The loader takes these three only when above 0, so a negative offset does no harm and
    // passes.
    if (o > size) return false;  // 0 or below: none
  }
  for (int32_t at : {FR_RETURN, FR_EXIT}) {
    int32_t o = rd(f + at);
    // The loader takes these two whenever they are not 0, so a negative offset has to be refused
    // here.
    if (o != 0 && (o < 0 || o > size)) return false;
  }
  return true;
}

// The offset is not tested here; frame_fits must have passed it first.
uint8_t* code_at(const TScriptObject* obj, int32_t offset) { return obj->code + offset; }

// Empties the thread's variables and stack, then sizes both for the load with spare room: 300
// variables give a capacity of 1324. The new counts are left to the caller.
void thread_tables_make(TScriptThread* t, int32_t vars, int32_t stack) {
  for (int32_t i = 0; i < t->var_count; i++) value_release(&t->vars[i]);
  t->var_count = 0;
  // The live part of the stack is known only through the current depth, so this must run before
  // the loaded depth is stored.
  int32_t top = t->frames[t->depth].top;
  for (int32_t i = 0; i < top && i < t->stack_capacity; i++) value_release(&t->stack[i]);
  int64_t vcap = int64_t(vars) + LOAD_ROOM, scap = int64_t(stack) + LOAD_ROOM;
  auto* v = static_cast<TValue*>(mem_realloc(t->vars, vcap * int64_t(sizeof(TValue))));
  if (!v) out_of_memory();
  t->vars = v;
  t->var_capacity = int32_t(vcap);
  auto* s = static_cast<TValue*>(mem_realloc(t->stack, scap * int64_t(sizeof(TValue))));
  if (!s) out_of_memory();
  t->stack = s;
  t->stack_capacity = int32_t(scap);
}

}  // namespace

bool save_enabled() { return flag_save; }
void save_enabled_set(bool on) { flag_save = on; }
bool save_point_enabled() { return flag_point; }
void save_point_enabled_set(bool on) { flag_point = on; }
bool save_snapshot_exists() { return flag_exists; }
bool save_just_loaded() { return flag_loaded; }
void save_just_loaded_set(bool on) { flag_loaded = on; }
// The save point flag plays no part: with save points off, the last snapshot can still be written.
bool save_allowed() { return flag_exists && flag_save; }

const char* save_title() { return reinterpret_cast<const char*>(hdr(SAVE_AT_TITLE)); }

void save_thumb_set(int32_t w, int32_t h, const uint8_t* pixels) {
  // Bad sides or a null pointer clear the thumbnail: both sides become 0 and the assignment below
  // copies nothing.
  if (w <= 0 || h <= 0 || !pixels) w = h = 0;
  wr(hdr(SAVE_AT_THUMB_W), w);
  wr(hdr(SAVE_AT_THUMB_H), h);
  snap.thumb.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
}

// On false the outputs are untouched. The pixel pointer leads into the snapshot's own buffer and
// holds until the next save_thumb_set or load.
bool save_thumb_get(int32_t* w, int32_t* h, const uint8_t** pixels) {
  if (snap.thumb.empty()) return false;
  *w = rd(hdr(SAVE_AT_THUMB_W));
  *h = rd(hdr(SAVE_AT_THUMB_H));
  *pixels = snap.thumb.data();
  return true;
}

// Builds the whole file in memory, puts it through the loader's check and only then replaces the
// file on disk.
int save_file_write(const char* path_in) {
  // Also 0 although nothing is written; a caller that must tell the two apart asks the
  // configuration itself, as quick_save does.
  if (cfg_load_save_disable()) return 0;
  std::string path = path_in;  // may be the root-path buffer, which the folder below reuses
  PackTable tables[3];
  int64_t records = 0;
  for (int k = 0; k < 3; k++) {
    tables[k] = PackTable{snap.tables[k].vars, snap.tables[k].count};
    // Counted again from the tables, because a reset or load may have emptied them since the
    // header was filled.
    wr(hdr(SAVE_AT_COUNTS + 4 * k), snap.tables[k].count);
    records += snap.tables[k].count;
  }
  int64_t blob = values_blob_size(tables);
  if (snap.thumb.empty()) {
    wr(hdr(SAVE_AT_THUMB_W), 0);
    wr(hdr(SAVE_AT_THUMB_H), 0);
  }
  if (snap.frames.empty()) snap.frames.assign(SAVE_FRAME_SIZE, 0);
  wr(hdr(SAVE_AT_DEPTH), int32_t(snap.frames.size() / SAVE_FRAME_SIZE) - 1);
  int rc = -1;
  // A negative size leaves rc at -1, so the failure is reported and no file is touched.
  if (blob >= 0) {
    wr(hdr(SAVE_AT_BLOB_SIZE), int32_t(blob));
    size_t at_records = SAVE_HEADER_SIZE + snap.thumb.size() + snap.frames.size();
    size_t at_blob = at_records + size_t(records) * SAVE_RECORD_SIZE;
    size_t total = at_blob + size_t(blob);
    std::unique_ptr<uint8_t[]> file(new uint8_t[total]);
    uint8_t* p = file.get();
    // Copied only now that the counts, thumbnail sides, depth and blob size in the header are
    // final.
    std::memcpy(p, snap.header, SAVE_HEADER_SIZE);
    if (!snap.thumb.empty())
      std::memcpy(p + SAVE_HEADER_SIZE, snap.thumb.data(), snap.thumb.size());
    std::memcpy(p + SAVE_HEADER_SIZE + snap.thumb.size(), snap.frames.data(), snap.frames.size());
    values_pack_all(tables, p + at_records, p + at_blob);
    // A snapshot whose frames outlived its values (a reset, or a load, before the next save
    // point) would give a file the loader refuses: it does not go over a file that loads.
    Stage check;
    if (const char* why = check_image(p, total, &check)) {
      log_refusal(path.c_str(), why, "セーブに失敗しました");
    } else {
      hostfs_mkdir(app_root_path("savedata"));
      rc = hostfs_write_atomic(path.c_str(), p, total);
    }
  }
  if (rc != 0) error_box("%s", cp932_text("ファイルの書き込みでエラーが発生しました"));
  // Runs after a failed save too; its outcome does not change the result.
  system_file_write();
  return rc == 0 ? 0 : -1;
}

const char* save_file_check(const uint8_t* data, size_t size) {
  Stage s;
  return check_image(data, size, &s);
}

// Gives -1 when the read reports -1, without a log line, and -2 with one for a file that is
// unreadable or refused. Either way a stage from an earlier call is kept.
int save_file_stage(const char* path_in) {
  std::string path = path_in;
  auto s = std::make_unique<Stage>();
  int rc = save_read_file(path.c_str(), &s->file);
  if (rc == -1) return -1;
  const char* why =
      rc != 0 ? "cannot be read whole" : check_image(s->file.data.get(), s->file.size, s.get());
  if (why) {
    log_refusal(path.c_str(), why);
    return -2;
  }
  staged = std::move(s);
  return 0;
}

// Works in two halves: until all objects are read and all offsets checked, a failure returns with
// the thread and snapshot untouched; from the header copy on, no step returns a failure.
int save_file_load() {
  std::unique_ptr<Stage> s = std::move(staged);
  TScriptThread* t = thread_find(0);
  if (!s || !t) return -1;
  const uint8_t* d = s->file.data.get();
  const uint8_t* frames = d + s->at_frames;

  // Every frame's object first: a missing one, or one that does not hold the stored offsets,
  // leaves the engine as the reset made it.
  std::vector<TScriptObject*> objs(size_t(s->depth) + 1);
  for (int32_t k = 0; k <= s->depth; k++) {
    const uint8_t* f = frames + size_t(k) * SAVE_FRAME_SIZE;
    const char* name = reinterpret_cast<const char*>(f);
    if (object_read_once(name, &objs[size_t(k)]) != 0) {
      log_refusal(name, "object missing or damaged");
      return -1;
    }
  }
  for (int32_t k = 0; k <= s->depth; k++) {
    const uint8_t* f = frames + size_t(k) * SAVE_FRAME_SIZE;
    if (!frame_fits(f, objs[size_t(k)])) {
      log_refusal(reinterpret_cast<const char*>(f), "code offsets outside the object");
      return -1;
    }
  }

  std::memcpy(snap.header, d, SAVE_HEADER_SIZE);
  // check_image does not look at the title, so its terminator is forced before save_title hands it
  // out as a C string.
  snap.header[SAVE_AT_TITLE + SAVE_TITLE_SIZE - 1] = 0;
  // The header now gives the file's sides; a file without a thumbnail leaves none, so that
  // the next save does not write old pixels behind a header that says there are none.
  snap.thumb.assign(d + SAVE_HEADER_SIZE, d + SAVE_HEADER_SIZE + s->thumb_bytes);
  snap.frames.assign(frames, frames + size_t(s->depth + 1) * SAVE_FRAME_SIZE);

  const int32_t* n = s->counts;
  thread_tables_make(t, n[1], n[2]);
  t->depth = s->depth;
  for (int32_t k = 0; k <= s->depth; k++) {
    const uint8_t* f = frames + size_t(k) * SAVE_FRAME_SIZE;
    const TScriptObject* obj = objs[size_t(k)];
    TCallFrame& fr = t->frames[k];
    fr.ip = code_at(obj, rd(f + FR_IP));
    fr.base = rd(f + FR_BASE);
    fr.top = rd(f + FR_TOP);
    fr.discard = rd(f + FR_DISCARD);
    fr.line = rd(f + FR_LINE);
    int32_t o;
    // A target that is absent is skipped, not cleared, so the load relies on the frames of a
    // freshly reset main thread.
    if ((o = rd(f + FR_DECIDE)) > 0) fr.jump_decide = code_at(obj, o);
    if ((o = rd(f + FR_CANCEL)) > 0) fr.jump_cancel = code_at(obj, o);
    if ((o = rd(f + FR_MIDDLE)) > 0) fr.jump_middle = code_at(obj, o);
    if ((o = rd(f + FR_RETURN)) != 0) fr.return_point = code_at(obj, o);
    if ((o = rd(f + FR_EXIT)) != 0) fr.exit_handler = code_at(obj, o);
  }

  TVarTable* saved = var_table(SCOPE_SAVED);
  var_table_clear(saved);
  if (n[0] >= saved->capacity - VAR_TABLE_MARGIN) var_table_reserve(saved, n[0] + LOAD_ROOM);
  const uint8_t* rec = d + s->at_records;
  SaveBlob& blob = *s->blob;
  // The record pointer runs on through all three loops, so their order must be the one in which
  // the tables are packed: globals, thread variables, stack.
  for (int32_t i = 0; i < n[0]; i++, rec += SAVE_RECORD_SIZE)
    value_unpack(&saved->vars[i], rec, blob, SCOPE_SAVED);
  saved->count = n[0];
  for (int32_t i = 0; i < n[1]; i++, rec += SAVE_RECORD_SIZE)
    value_unpack(&t->vars[i], rec, blob, SCOPE_THREAD);
  t->var_count = n[1];
  // The stack has no count to set afterwards: the innermost frame's top, already stored, was
  // checked to equal this number.
  for (int32_t i = 0; i < n[2]; i++, rec += SAVE_RECORD_SIZE)
    value_unpack(&t->stack[i], rec, blob, SCOPE_LOCAL);

  readmark_mark_read();
  for (TVarTable& tb : snap.tables) table_release(tb);
  // With both flags on, a game that resumes on its save_point call takes a new snapshot at once,
  // replacing the values released above.
  flag_save = flag_point = true;
  if (uint8_t* backlog = text_hooks().backlog_buffer())
    std::memcpy(backlog, hdr(SAVE_AT_BACKLOG), BACKLOG_SIZE);
  loaded_msgwin = rd(hdr(SAVE_AT_MSGWIN));
  thread_switch(t);
  shell_hooks().menu_refresh();
  return 0;
}

// Reads the header's sound block, so it has to run before the next snapshot writes the current
// sound state over it.
void save_state_restore() { sound_hooks().load_state(hdr(SAVE_AT_SOUND)); }

int save_loaded_msgwin_flag() { return loaded_msgwin; }

// The just-loaded flag is left alone. Clearing the exists flag makes save_allowed false until the
// next snapshot.
void save_flags_reset() { flag_save = flag_point = flag_exists = false; }

void save_snapshot_reset() {
  // The tables are allocated on the first call only; later resets reuse them at the size they have
  // reached.
  if (!snap_made) {
    snap_made = true;
    std::memset(snap.header, 0, SAVE_HEADER_SIZE);
    std::memcpy(snap.header, SAVE_MAGIC, sizeof SAVE_MAGIC);
    snap.frames.assign(SAVE_FRAME_SIZE, 0);
    for (TVarTable& tb : snap.tables) {
      tb.vars = static_cast<TValue*>(mem_alloc(SNAP_INITIAL * int64_t(sizeof(TValue))));
      if (!tb.vars) out_of_memory();
      tb.capacity = SNAP_INITIAL;
    }
  }
  // Only values and backlog go. Title, thumbnail and frame records stay, which is why
  // save_file_write checks its image before it writes.
  for (TVarTable& tb : snap.tables) table_release(tb);
  std::memset(hdr(SAVE_AT_BACKLOG), 0, BACKLOG_SIZE);
  if (uint8_t* backlog = text_hooks().backlog_buffer()) std::memset(backlog, 0, BACKLOG_SIZE);
}

std::span<const BuiltinStackBinding> save_builtins() { return kBindings; }
