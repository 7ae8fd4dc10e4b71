// Save slots and the save built-ins (see saveslot.h).
#include "script/saveslot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "script/error.h"
#include "script/hooks.h"
#include "script/request.h"
#include "script/savedata.h"
#include "script/savepack.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

// Slot 10001 and every negative number name the same "last" file. Since 10001 is also above
// SLOT_QUICK, is_last has to be asked before the quick-save range is tested.
constexpr int32_t SLOT_LAST = 10001;
constexpr int32_t SLOT_QUICK = 10000;
// A thumbnail larger than this many pixels is not made.
constexpr int64_t THUMB_MAX_PIXELS = int64_t(1) << 24;

// Read from the registry on every call, so a quick slot's number is relative to the current
// QuickNum: the same n names another file once that value changes.
int32_t quick_num() { return reg_read_int(cfg_reg_global(), cfg_reg_local(), "QuickNum", 0); }

// The path of a slot's file under the root folder.
std::string slot_path(int32_t n) { return app_root_path(slot_file(n, quick_num()).c_str()); }

bool is_last(int32_t n) { return n < 0 || n == SLOT_LAST; }

// A whole save file, or false when it cannot be read or is not a save file.
bool read_save(const std::string& path, FileBytes* f) {
  // The size test comes before the magic is compared, and it lets callers read or overwrite any
  // header field without a check of their own. What follows the header is not checked here.
  return save_read_file(path.c_str(), f) == 0 && f->size >= size_t(SAVE_HEADER_SIZE) &&
         std::memcmp(f->data.get(), SAVE_MAGIC, sizeof SAVE_MAGIC) == 0;
}

// The header of a save file, or false when the file is missing or not a save file.
bool read_header(const std::string& path, std::vector<uint8_t>& header) {
  // The buffer starts as zeros because a file shorter than the header still passes if its magic is
  // there; fields past its end then read as 0 or as an empty title.
  header.assign(SAVE_HEADER_SIZE, 0);
  FILE* f = hostfs_fopen(path.c_str(), "rb");
  if (!f) return false;
  size_t got = std::fread(header.data(), 1, header.size(), f);
  std::fclose(f);
  return got >= sizeof SAVE_MAGIC && std::memcmp(header.data(), SAVE_MAGIC, sizeof SAVE_MAGIC) == 0;
}

std::string header_title(const std::vector<uint8_t>& header) {
  const char* t = reinterpret_cast<const char*>(&header[SAVE_AT_TITLE]);
  // A title that fills its field without a NUL ends at SAVE_TITLE_SIZE - 1 bytes instead of
  // running into the next header field.
  return std::string(t, strnlen(t, SAVE_TITLE_SIZE - 1));
}

// Writes the bytes over the file, which keeps the given last-write time.
void rewrite_keeping_time(const std::string& path, const FileBytes& data, int64_t mtime_ns) {
  // The time is kept because bi_slot_date shows the file's last-write time: without it, renaming
  // or copying a slot would make it look newly saved. When the writer cannot be opened, nothing is
  // written.
  HostFsWriter w;
  if (!w.open(path.c_str())) return;
  w.write(data.data.get(), data.size);
  w.set_mtime_ns(mtime_ns);
  w.commit();
}

// A 32-bit page by handle for the thumbnail built-ins; reported in the built-in's form when it
// is none or of another depth.
bool page_32(const char* builtin, int32_t handle, PageAccess* out) {
  if (!graphics_hooks().page_access(handle, out)) {
    vm_builtin_error(builtin, "作成元ページが存在しません");
    return false;
  }
  // The blit and the filter step through pixels as x * 4, so a page of another depth must not get
  // past this point.
  if (out->depth != 32) {
    vm_builtin_error(builtin, "32Bitのみのサポートです");
    return false;
  }
  return true;
}

// Copies a w x h image of 4-byte pixels into the page at (x, y), clipped; the rectangle that
// was drawn, or false when nothing of the image lies inside the page.
bool blit_clipped(const PageAccess& dst, int32_t x, int32_t y, const uint8_t* pixels, int32_t w,
                  int32_t h, int32_t* rx, int32_t* ry, int32_t* rw, int32_t* rh) {
  // The edges are 64-bit so that x + w cannot overflow. With x = -10, w = 100 and a page 640 wide,
  // x0 is 0 and x1 is 90: 90 pixels per row are copied, starting at column 10 of the image.
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(int64_t(x) + w, dst.width);
  int64_t y1 = std::min<int64_t>(int64_t(y) + h, dst.height);
  if (x0 >= x1 || y0 >= y1) return false;
  for (int64_t row = y0; row < y1; row++)
    std::memcpy(dst.bits + row * dst.stride + x0 * 4, pixels + ((row - y) * w + (x0 - x)) * 4,
                size_t(x1 - x0) * 4);
  *rx = int32_t(x0);
  *ry = int32_t(y0);
  *rw = int32_t(x1 - x0);
  *rh = int32_t(y1 - y0);
  return true;
}

// Draws a thumbnail into a page and marks what changed: 0, or -1 when nothing lies inside.
int32_t draw_thumb(const PageAccess& dst, int32_t handle, int32_t x, int32_t y,
                   const uint8_t* pixels, int32_t w, int32_t h) {
  int32_t rx, ry, rw, rh;
  if (!blit_clipped(dst, x, y, pixels, w, h, &rx, &ry, &rw, &rh)) return -1;
  // Only the clipped rectangle is reported, so the dirty area never reaches outside the page.
  graphics_hooks().page_dirty(handle, rx, ry, rw, rh);
  return 0;
}

// Thumbnail sides that the filter can make: each at least 1, bounded as save files bound them.
bool thumb_size_ok(int32_t w, int32_t h) {
  // The area limit is inclusive: 4096 x 4096 is exactly THUMB_MAX_PIXELS and passes if the side
  // limit allows it. This keeps the callers' pixel buffers at 64 MiB or less.
  return w > 0 && h > 0 && w <= SAVE_THUMB_MAX_SIDE && h <= SAVE_THUMB_MAX_SIDE &&
         int64_t(w) * h <= THUMB_MAX_PIXELS;
}

int bi_save_slot(int argc) {
  int32_t n = arg_int(argc, 1);
  if (save_enabled()) {
    int rc = 0;
    // The first save to the "last" slot after a load writes nothing and only clears the
    // just-loaded flag, so the next one is written. A failed write leaves the flag as it was.
    if (!(is_last(n) && save_just_loaded())) rc = save_file_write(slot_path(n).c_str());
    if (rc == 0) save_just_loaded_set(false);
  }
  stack_push_int(0);
  return 0;
}

int bi_load_slot(int argc) {
  // Staging comes first: if it fails, the script gets -1 and the switches, the request section,
  // the movies and the VM state are all untouched.
  if (save_file_stage(slot_path(arg_int(argc, 1)).c_str()) != 0) {
    stack_push_int(-1);
    return 0;
  }
  save_just_loaded_set(true);
  save_enabled_set(true);
  save_point_enabled_set(true);
  request_section_clear();
  sound_hooks().movie_stop_all();
  vm_state_set(VM_LOAD);
  stack_push_int(0);
  return 0;
}

int bi_delete_slot(int argc) {
  // The numbered name is used for every n, so the "last" and quick files cannot be deleted this
  // way: 10001 gives velmar_10001.sav, not velmar_last.sav.
  hostfs_remove(app_root_path(slot_file_numbered(arg_int(argc, 1)).c_str()));
  stack_push_int(-1);
  return 0;
}

int bi_copy_slot(int argc) {
  int32_t from = arg_int(argc, 1), to = arg_int(argc, 2);
  FileBytes data;
  std::string src = app_root_path(slot_file_numbered(from).c_str());
  // The source's time is taken before the target is written and then given to the copy. A missing
  // source, or a folder of that name, leaves the target alone.
  HostStat st = hostfs_stat(src.c_str());
  // A slot copied onto itself stays as it is.
  if (from != to && st.exists && !st.is_dir && save_read_file(src.c_str(), &data) == 0)
    rewrite_keeping_time(app_root_path(slot_file_numbered(to).c_str()), data, st.mtime_ns);
  stack_push_int(-1);
  return 0;
}

int bi_slot_title(int argc) {
  std::vector<uint8_t> header;
  bool ok = read_header(slot_path(arg_int(argc, 1)), header);
  stack_push_string(ok ? header_title(header).c_str() : "");
  return 0;
}

int bi_slot_title_set(int argc) {
  std::string path = slot_path(arg_int(argc, 1));
  const char* title = arg_str(argc, 2);
  FileBytes data;
  HostStat st = hostfs_stat(path.c_str());
  if (st.exists && !st.is_dir && read_save(path, &data)) {
    size_t len = cp932_cut(title, std::strlen(title), SAVE_TITLE_SIZE - 1);
    // The whole field is zeroed first, so a shorter title leaves no tail of the old one; cutting
    // at SAVE_TITLE_SIZE - 1 keeps room for the NUL.
    std::memset(data.data.get() + SAVE_AT_TITLE, 0, SAVE_TITLE_SIZE);
    std::memcpy(data.data.get() + SAVE_AT_TITLE, title, len);
    rewrite_keeping_time(path, data, st.mtime_ns);
  }
  stack_push_int(0);
  return 0;
}

int bi_slot_date(int argc) {
  std::string path = slot_path(arg_int(argc, 1));
  std::vector<uint8_t> header;
  // The header only decides whether this is a save file; the date itself comes from the file's
  // last-write time.
  if (!read_header(path, header)) {
    stack_push_string("");
    return 0;
  }
  stack_push_string(slot_date_text(time_t(hostfs_stat(path.c_str()).mtime)).c_str());
  return 0;
}

int bi_save_thumb_make(int argc) {
  int32_t w = arg_int(argc, 1), h = arg_int(argc, 2);
  int32_t handle = argc >= 3 ? arg_int(argc, 3) : graphics_hooks().screen_page();
  PageAccess src{};
  if (!page_32("save_thumb_make:", handle, &src)) {
    stack_push_int(0);
    return 0;
  }
  // An unusable size is no error for the script: it replaces the current thumbnail with an empty
  // one. The test must come before the pixel buffer is sized from w and h.
  if (!thumb_size_ok(w, h)) {
    save_thumb_set(0, 0, nullptr);
  } else {
    // A thumbnail of the same size keeps the fourth bytes of its pixels.
    int32_t ow = 0, oh = 0;
    const uint8_t* old = nullptr;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
    // The sizes must match before the copy, which reads pixels.size() bytes from the old
    // thumbnail. Without a match the fourth bytes stay 0.
    if (save_thumb_get(&ow, &oh, &old) && ow == w && oh == h)
      pixels.assign(old, old + pixels.size());
    thumb_filter(src.bits, src.stride, src.width, src.height, 0, 0, src.width, src.height, w, h,
                 pixels.data());
    save_thumb_set(w, h, pixels.data());
  }
  stack_push_int(0);
  return 0;
}

int bi_save_thumb_load(int argc) {
  std::string path = slot_path(arg_int(argc, 1));
  int32_t handle = arg_int(argc, 2), x = arg_int(argc, 3), y = arg_int(argc, 4);
  PageAccess dst{};
  if (!page_32("save_thumb_load:", handle, &dst)) {
    stack_push_int(-1);
    return 0;
  }
  FileBytes data;
  int32_t result = -1;
  if (read_save(path, &data)) {
    const uint8_t* d = data.data.get();
    int32_t tw = int32_t(bytes_rd32(d + SAVE_AT_THUMB_W));
    int32_t th = int32_t(bytes_rd32(d + SAVE_AT_THUMB_H));
    // The sides come from the file, so they are bounded and their pixels must fit behind the
    // header before anything is drawn: 160 x 120 needs 76800 bytes there.
    if (tw > 0 && th > 0 && tw <= SAVE_THUMB_MAX_SIDE && th <= SAVE_THUMB_MAX_SIDE &&
        int64_t(SAVE_HEADER_SIZE) + int64_t(tw) * th * 4 <= int64_t(data.size))
      result = draw_thumb(dst, handle, x, y, d + SAVE_HEADER_SIZE, tw, th);
  }
  stack_push_int(result);
  return 0;
}

int bi_save_thumb_draw(int argc) {
  int32_t handle = arg_int(argc, 1), x = arg_int(argc, 2), y = arg_int(argc, 3);
  PageAccess dst{};
  if (!page_32("save_thumb_draw:", handle, &dst)) {
    stack_push_int(-1);
    return 0;
  }
  int32_t w, h;
  const uint8_t* pixels;
  stack_push_int(save_thumb_get(&w, &h, &pixels) ? draw_thumb(dst, handle, x, y, pixels, w, h)
                                                 : -1);
  return 0;
}

int bi_make_thumbnail(int argc) {
  int32_t sh = arg_int(argc, 1), sx = arg_int(argc, 2), sy = arg_int(argc, 3);
  int32_t sw = arg_int(argc, 4), sht = arg_int(argc, 5);
  int32_t dh = arg_int(argc, 6), dx = arg_int(argc, 7), dy = arg_int(argc, 8);
  int32_t W = arg_int(argc, 9), H = arg_int(argc, 10);
  PageAccess src{}, dst{};
  // The scaled image goes through its own buffer, so source and target may be the same page, even
  // with overlapping rectangles.
  if (page_32("make_thumbnail:", sh, &src) && page_32("make_thumbnail:", dh, &dst) &&
      thumb_size_ok(W, H)) {
    std::vector<uint8_t> pixels(size_t(W) * size_t(H) * 4, 0);
    thumb_filter(src.bits, src.stride, src.width, src.height, sx, sy, sw, sht, W, H, pixels.data());
    int32_t rx, ry, rw, rh;
    if (blit_clipped(dst, dx, dy, pixels.data(), W, H, &rx, &ry, &rw, &rh) && dst.alfa) {
      // The copied rectangle is shown: its alfa is 0.
      PageAccess alfa{};
      // The offsets below count one byte per pixel, which holds only for an 8-bit page.
      if (graphics_hooks().page_access(dst.alfa, &alfa) && alfa.depth == 8) {
        for (int32_t row = ry; row < ry + rh && row < alfa.height; row++)
          std::memset(alfa.bits + int64_t(row) * alfa.stride + rx, 0,
                      size_t(std::min(rw, alfa.width - rx)));
        graphics_hooks().page_dirty(dst.alfa, rx, ry, rw, rh);
      }
    }
  }
  stack_push_int(0);
  return 0;
}

int bi_date_time(int) {
  time_t now = std::time(nullptr);
  char text[64] = "";
  // If the local time cannot be had, the text stays empty. The month comes first here, while slot
  // dates start with the year.
  if (const std::tm* tm = std::localtime(&now))
    std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", tm);
  stack_push_string(text);
  return 0;
}

int bi_save_point_title(int) {
  stack_push_string(save_title());
  return 0;
}

int bi_save_enable(int) {
  save_enabled_set(true);
  shell_hooks().menu_refresh();
  stack_push_int(0);
  return 0;
}

int bi_save_enable_take(int) {
  // The old state is pushed before the switch is cleared, so a script can turn saving off and
  // later restore what it found.
  stack_push_int(save_enabled() ? 1 : 0);
  save_enabled_set(false);
  shell_hooks().menu_refresh();
  return 0;
}

int bi_save_disabled(int) {
  stack_push_int(save_enabled() ? 0 : 1);
  return 0;
}

int bi_load_enable(int) {
  save_point_enabled_set(true);
  stack_push_int(0);
  return 0;
}

int bi_load_enable_take(int) {
  // Same read-then-clear order as bi_save_enable_take, but for the save-point switch, which a
  // successful bi_load_slot also turns on.
  stack_push_int(save_point_enabled() ? 1 : 0);
  save_point_enabled_set(false);
  return 0;
}

// Names ending in $ push a string, the others an integer. Each handler pushes exactly one result
// on every path, which a new one must do as well.
const BuiltinBinding kBindings[] = {
    {"save_slot", bi_save_slot},
    {"load_slot", bi_load_slot},
    {"delete_slot", bi_delete_slot},
    {"copy_slot", bi_copy_slot},
    {"slot_title$", bi_slot_title},
    {"slot_title_set", bi_slot_title_set},
    {"slot_date$", bi_slot_date},
    {"save_thumb_make", bi_save_thumb_make},
    {"save_thumb_load", bi_save_thumb_load},
    {"save_thumb_draw", bi_save_thumb_draw},
    {"make_thumbnail", bi_make_thumbnail},
    {"date_time$", bi_date_time},
    {"save_point_title$", bi_save_point_title},
    {"save_enable", bi_save_enable},
    {"save_enable_take", bi_save_enable_take},
    {"save_disabled", bi_save_disabled},
    {"load_enable", bi_load_enable},
    {"load_enable_take", bi_load_enable_take},
};

}  // namespace

size_t slot_file_write(int32_t n, int32_t quick, char (&name)[SLOT_FILE_BUFFER]) {
  static constexpr char kLast[] = "savedata\\velmar_last.sav", kQuick[] = "savedata\\velmar_quick0.sav";
  if (is_last(n)) {
    std::memcpy(name, kLast, sizeof kLast);
    return sizeof kLast - 1;
  }
  if (n >= SLOT_QUICK) {
    // With quick = 3, slot 10000 gives 14 % 8 = 6 and slot 10002 gives 4: a higher n steps back
    // through the ring, and n + 8 names the same file again. The 64-bit difference cannot
    // overflow.
    int64_t ring = (int64_t(quick) - n + 10011) % 8;
    // The remainder keeps the sign of the dividend: quick = 0 and n = 10012 give -1, which becomes
    // 7.
    if (ring < 0) ring += 8;
    std::memcpy(name, kQuick, sizeof kQuick);
    name[sizeof kQuick - 6] = char('0' + ring);  // the digit before ".sav"
    return sizeof kQuick - 1;
  }
  return slot_file_numbered_write(n, name);
}

size_t slot_file_numbered_write(int32_t n, char (&name)[SLOT_FILE_BUFFER]) {
  // These numbers do not fit four plain digits: 10001 is written in five and -5 as "-005". Even
  // the longest 32-bit number fits the buffer.
  if (n < 0 || n > 9999) {
    int len = std::snprintf(name, sizeof name, "savedata\\velmar_%04d.sav", int(n));
    return len < 0 ? 0 : std::min(size_t(len), sizeof name - 1);
  }
  // The four digits of the slots every page lists, written by hand.
  std::memcpy(name, "savedata\\velmar_0000.sav", 25);
  // The digits stand at positions 16 to 19 and are filled from the right: 123 puts 3, 2, 1 and
  // then 0, giving "0123".
  for (int i = 19, v = n; i >= 16; i--, v /= 10) name[i] = char('0' + v % 10);
  return 24;
}

std::string slot_file(int32_t n, int32_t quick) {
  char name[SLOT_FILE_BUFFER];
  size_t len = slot_file_write(n, quick, name);
  return std::string(name, len);
}

std::string slot_file_numbered(int32_t n) {
  char name[SLOT_FILE_BUFFER];
  size_t len = slot_file_numbered_write(n, name);
  return std::string(name, len);
}

size_t slot_date_write(time_t t, char (&text)[SLOT_DATE_BUFFER]) {
  // The host's local time reads the time zone once, not again for every slot of a page.
  HostLocalTime tm = host_local_time(int64_t(t));
  // 2024 gives 124 % 100 = 24. A year before 1900 can leave a negative remainder, 1880 giving -20,
  // which the digit code below cannot write.
  const int v[6] = {(tm.year - 1900) % 100, tm.month, tm.day, tm.hour, tm.minute, tm.second};
  // Six two-digit fields, written by hand: a page shows ten of them at once.
  std::memcpy(text, "00/00/00 00:00:00", 18);
  for (int i = 0; i < 6; i++) {
    if (v[i] < 0 || v[i] > 99) {  // a year before 1900: as printf writes it
      int n = std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4], v[5]);
      return n < 0 ? 0 : std::min(size_t(n), sizeof text - 1);
    }
    // Field i starts at i * 3, so the separators of the template at positions 2, 5, 8, 11 and 14
    // are left standing.
    text[i * 3] = char('0' + v[i] / 10);
    text[i * 3 + 1] = char('0' + v[i] % 10);
  }
  return 17;
}

std::string slot_date_text(time_t t) {
  char text[SLOT_DATE_BUFFER];
  size_t n = slot_date_write(t, text);
  return std::string(text, n);
}

void thumb_filter(const uint8_t* src, int32_t stride, int32_t sw, int32_t sh, int32_t x0,
                  int32_t y0, int32_t w, int32_t h, int32_t W, int32_t H, uint8_t* out) {
  if (W <= 0 || H <= 0) return;
  // The block size is rounded down. When the target is larger than the source it is 0, all four
  // offsets are 0 and the same pixel is sampled four times.
  int64_t bw = w / W, bh = h / H;
  // The two lists pair up by index, spreading the samples over different columns and rows. For a 5
  // x 5 block they are (1,1), (2,3), (3,4) and (4,2).
  const int64_t ox[4] = {bw / 5, 2 * bw / 5, 3 * bw / 5, 4 * bw / 5};
  const int64_t oy[4] = {bh / 5, 3 * bh / 5, 4 * bh / 5, 2 * bh / 5};
  for (int32_t j = 0; j < H; j++) {
    // Multiplying before dividing keeps rounding from adding up: with h = 100 and H = 30 the last
    // row starts at 96, where 29 steps of bh = 3 would reach only 87.
    int64_t by = int64_t(y0) + int64_t(j) * h / H;
    for (int32_t i = 0; i < W; i++) {
      int64_t bx = int64_t(x0) + int64_t(i) * w / W;
      unsigned sum[3] = {0, 0, 0};
      for (int k = 0; k < 4; k++) {
        int64_t x = bx + ox[k], y = by + oy[k];
        if (x < 0 || y < 0 || x >= sw || y >= sh) continue;  // outside the image: 0
        const uint8_t* p = src + y * stride + x * 4;
        for (int c = 0; c < 3; c++) sum[c] += p[c];
      }
      uint8_t* q = out + (int64_t(j) * W + i) * 4;
      // The sum is always divided by four, even when samples were skipped, so blocks over the edge
      // get darker: three samples of 200 and one outside give 600 >> 2 = 150.
      for (int c = 0; c < 3; c++) q[c] = uint8_t(sum[c] >> 2);
    }
  }
}

std::span<const BuiltinBinding> slot_builtins() { return kBindings; }
