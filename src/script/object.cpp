// The object loader and the list of loaded objects.
//
// An object reloaded after its file changed keeps its record and its place in the list, but its
// old code and function table are not freed: call frames, restart points, event handlers and
// the call caches in other objects' code may still point into them. They are parked with their
// owner until object_list_clear, and object_by_address still finds the owner for addresses in
// them. Records discarded after a failed load are parked the same way.
#include "script/object.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/cp932.h"
#include "platform/bytes.h"
#include "platform/hash.h"
#include "platform/mem.h"
#include "platform/msgbox.h"
#include "platform/resfs.h"
#include "script/error.h"
#include "script/interp.h"
#include "script/readmark.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

TScriptObject* obj_head = nullptr;

struct Parked {
  const uint8_t* code;   // null for a parked record without code
  uint32_t code_size;
  TScriptObject* owner;
};
std::vector<Parked> parked_code;
std::vector<void*> parked_blocks;     // freed by object_list_clear
std::vector<TScriptObject*> parked_records;

// --- Resource access ----------------------------------------------------------------------
// Objects are read through the resource file system. fs_open is used rather than Ffopen so
// that one failed attempt shows this loader's own box, not a second one.

bool res_exists(const char* name) { return fs_exists(name) != 0; }
uint64_t res_file_time(const char* name) { return fs_file_time(name); }
uint64_t res_file_size(const char* name) {
  int64_t n = fs_file_size(name);
  return n > 0 ? uint64_t(n) : 0;
}
void res_mount(const char* group) { fs_mount(group, 0); }
FILE* res_open(const char* name) { return fs_open(name, "rb"); }

// --- Reports ------------------------------------------------------------------------------

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}


// --- Image checks -------------------------------------------------------------------------

// Checks the header and function table (the first `avail` bytes of an object of `total`
// bytes; the code itself is not needed).
const char* check_header(const uint8_t* data, size_t avail, uint64_t total, ObjectLayout* out) {
  ObjectLayout l;
  if (avail < 32 || total < 32) return "shorter than the header";
  if (std::memcmp(data, OBJECT_SIGNATURE_PLAIN, 16) == 0) l.scrambled = false;
  else if (std::memcmp(data, OBJECT_SIGNATURE_SCRAMBLED, 16) == 0) l.scrambled = true;
  else return "bad signature";
  l.entry = int32_t(bytes_rd32(data + 16));
  l.lines = bytes_rd32(data + 20);
  l.func_count = bytes_rd32(data + 24);
  uint64_t table = 8ull * l.func_count;
  if (32 + table > total || 32 + table > avail) return "function table past the end";
  l.funcs_offset = 28;
  l.code_offset = size_t(32 + table);
  l.code_size = bytes_rd32(data + 28 + table);
  if (32 + table + l.code_size > total) return "code past the end";
  if (l.entry != -1 && (l.entry < 0 || uint32_t(l.entry) >= l.code_size))
    return "entry outside the code";
  for (uint32_t i = 0; i < l.func_count; i++)
    if (bytes_rd32(data + 28 + 8 * size_t(i) + 4) >= l.code_size) return "function outside the code";
  if (out) *out = l;
  return nullptr;
}

// --- Loading ------------------------------------------------------------------------------

struct Image {
  ObjectLayout layout;
  TObjectFunc* funcs = nullptr;
  uint8_t* code = nullptr;

  void release() {
    mem_free(funcs);
    mem_free(code);
    funcs = nullptr;
    code = nullptr;
  }
};

bool read_exact(FILE* f, void* dst, size_t n) { return n == 0 || std::fread(dst, 1, n, f) == n; }

// Reads the object. Every count and size is checked against the resource's size before
// anything is allocated for it.
bool read_image(const char* name, Image& img) {
  uint64_t size = res_file_size(name);
  if (size < 32) return false;
  FILE* f = res_open(name);
  if (!f) return false;
  bool ok = false;
  std::vector<uint8_t> head(28);
  do {
    if (!read_exact(f, head.data(), 28)) break;
    uint64_t table = 8ull * bytes_rd32(&head[24]);
    if (32 + table > size) break;
    head.resize(size_t(32 + table));
    if (!read_exact(f, &head[28], size_t(table) + 4)) break;
    ObjectLayout& l = img.layout;
    if (check_header(head.data(), head.size(), size, &l)) break;
    img.funcs = static_cast<TObjectFunc*>(mem_alloc(int64_t(table)));
    img.code = static_cast<uint8_t*>(mem_alloc(int64_t(l.code_size)));
    if (!img.funcs || !img.code) break;
    for (uint32_t i = 0; i < l.func_count; i++)
      img.funcs[i] = {bytes_rd32(&head[28 + 8 * size_t(i)]), bytes_rd32(&head[32 + 8 * size_t(i)])};
    std::memset(img.code + l.code_size, 0, 32);
    if (!read_exact(f, img.code, l.code_size)) break;
    if (l.scrambled) xor_fixed_apply(img.code, l.code_size);
    ok = true;
  } while (false);
  std::fclose(f);
  if (!ok) img.release();
  return ok;
}

// Finds the object, mounting the scenario groups on demand, and reads it. The
// stamp is taken once the object is found, so that an object found only after the mounts
// keeps the stamp of its own file (0 for an archived one).
bool load_image(const char* name, Image& img, uint64_t* stamp) {
  if (!res_exists(name)) {
    res_mount("scenario");
    for (int i = 9; i >= 1; i--) res_mount(format("scenario%d", i).c_str());
    if (!res_exists(name)) return false;
  }
  *stamp = res_file_time(name);
  return read_image(name, img);
}

void park_code(TScriptObject* obj) {
  if (obj->code) parked_code.push_back({obj->code, obj->code_size, obj});
  parked_blocks.push_back(obj->code);
  parked_blocks.push_back(obj->funcs);
  obj->code = nullptr;
  obj->funcs = nullptr;
}

void unlink_object(TScriptObject* obj) {
  for (TScriptObject** p = &obj_head; *p; p = &(*p)->next)
    if (*p == obj) {
      *p = obj->next;
      break;
    }
  obj->next = nullptr;
}

void attach_readmark(TScriptObject* obj) {
  obj->readmark = nullptr;
  if (TReadMark* r = readmark_find(obj->name)) {
    if (r->lines == obj->lines && obj->lines) obj->readmark = r;
    else readmark_unlink(r);
  }
  if (!obj->readmark && obj->lines) obj->readmark = readmark_create(obj->name, obj->lines);
}

}  // namespace

const char* object_check(const uint8_t* data, size_t size, ObjectLayout* out) {
  return check_header(data, size, size, out);
}

bool object_name_for(const char* text, std::string& name) {
  const char* base = text;
  for (const char* p = text; *p;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (cp932_is_lead(c) && p[1]) {
      p += 2;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') base = p + 1;
    p++;
  }
  // Drop the extension: the last "." of the base name (a dot is never a trail byte).
  const char* dot = cp932_strrchr(base, '.');
  name.assign(base, dot ? size_t(dot - base) : std::strlen(base));
  name += ".vlo";
  cp932_upper(name);
  return name.size() <= OBJECT_NAME_MAX;
}

TScriptObject* object_list_head() { return obj_head; }

TScriptObject* object_find_loaded(const char* name) {
  for (TScriptObject* o = obj_head; o; o = o->next)
    if (cp932_casecmp(o->name, name) == 0) return o;
  return nullptr;
}

int object_read_once(const char* text, TScriptObject** out) {
  std::string name;
  *out = nullptr;
  if (!object_name_for(text, name)) return -1;
  TScriptObject* obj = object_find_loaded(name.c_str());
  uint64_t stamp = res_file_time(name.c_str());
  if (obj && obj->stamp == stamp) {
    *out = obj;
    return 0;
  }
  Image img;
  if (!load_image(name.c_str(), img, &stamp)) {
    if (obj) {
      // A failed reload discards the record; its old code stays alive for frames inside it.
      unlink_object(obj);
      park_code(obj);
      parked_records.push_back(obj);
    }
    return -1;
  }
  if (obj) {
    park_code(obj);
    interp_call_cache_clear();   // calls resolve anew into the new code
  } else {
    obj = static_cast<TScriptObject*>(mem_alloc(sizeof(TScriptObject)));
    if (!obj) {
      img.release();
      return -1;
    }
    std::memset(obj, 0, sizeof *obj);
    obj->next = obj_head;
    obj_head = obj;
  }
  std::memcpy(obj->name, name.c_str(), name.size() + 1);
  obj->stamp = stamp;
  obj->name_crc = crc32_string(obj->name);
  obj->func_count = img.layout.func_count;
  obj->code_size = img.layout.code_size;
  obj->entry = img.layout.entry;
  obj->lines = img.layout.lines;
  obj->funcs = img.funcs;
  obj->code = img.code;
  attach_readmark(obj);
  *out = obj;
  return 0;
}

TScriptObject* object_read(const char* text) {
  std::string name;
  if (!object_name_for(text, name))
    vm_error(cp932_text("ファイル名[%s]が長すぎます%d文字以内にしてください。"), name.c_str(),
             int(OBJECT_NAME_MAX));
  for (;;) {
    TScriptObject* obj;
    if (object_read_once(text, &obj) == 0) return obj;
    error_box_retry(cp932_text("VelmarObj : ファイル [%s] の読み込みで失敗しました"), text);
  }
}

TScriptObject* object_by_address(const uint8_t* address) {
  if (!address) return nullptr;
  for (TScriptObject* o = obj_head; o; o = o->next)
    if (o->code && address >= o->code && address <= o->code + o->code_size) return o;
  for (const Parked& p : parked_code)
    if (address >= p.code && address <= p.code + p.code_size) return p.owner;
  return nullptr;
}

bool object_code_range(const uint8_t* address, const uint8_t** lo, const uint8_t** hi) {
  if (!address) return false;
  for (TScriptObject* o = obj_head; o; o = o->next)
    if (o->code && address >= o->code && address < o->code + o->code_size) {
      *lo = o->code;
      *hi = o->code + o->code_size;
      return true;
    }
  for (const Parked& p : parked_code)
    if (address >= p.code && address < p.code + p.code_size) {
      *lo = p.code;
      *hi = p.code + p.code_size;
      return true;
    }
  return false;
}

TScriptObject* object_current() {
  return current_frame ? object_by_address(current_frame->ip) : nullptr;
}

void object_no_entry_error(const char* name) {
  vm_error(cp932_text("[%s]実行関数が設定されていません。"), name);
}

TScriptObject* object_enter(const char* text) {
  TScriptObject* obj = object_read(text);
  thread_reset(current_thread);
  if (obj->entry < 0) {
    object_no_entry_error(obj->name);
    return obj;
  }
  current_frame->ip = obj->code + obj->entry;
  return obj;
}

static uint8_t* func_in(TScriptObject* o, uint32_t key) {
  if (!o->code) return nullptr;
  for (uint32_t i = 0; i < o->func_count; i++)
    if (o->funcs[i].key == key) return o->code + o->funcs[i].offset;
  return nullptr;
}

uint8_t* func_find(uint32_t key) {
  TScriptObject* cur = object_current();
  if (cur)
    if (uint8_t* a = func_in(cur, key)) return a;
  for (TScriptObject* o = obj_head; o; o = o->next)
    if (uint8_t* a = func_in(o, key)) return a;
  // Shown even in a distributed game; the only way on is Cancel.
  run_mode_set(0);
  const char* fmt = cp932_text(
      "関数 [%08X] がメモリ上に発見できませんでした。\n関数が存在する場合には、$load_libraryを忘れていませんか？\n"
      "グループ指定(@～～)は正しく行われていますか？");
  for (;;) vm_error(fmt, key);
}

void object_list_clear() {
  interp_call_cache_clear();
  while (obj_head) {
    TScriptObject* o = obj_head;
    obj_head = o->next;
    mem_free(o->code);
    mem_free(o->funcs);
    mem_free(o);
  }
  for (void* b : parked_blocks) mem_free(b);
  for (TScriptObject* o : parked_records) mem_free(o);
  parked_blocks.clear();
  parked_records.clear();
  parked_code.clear();
}
