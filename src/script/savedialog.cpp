// Named save and load, and the slot dialog (see savedialog.h).
#include "script/savedialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/cp932.h"
#include "host/fs.h"
#include "host/ime.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/config.h"
#include "platform/wnd.h"
#include "script/input.h"
#include "script/savedata.h"
#include "script/saveslot.h"
#include "script/thread.h"
#include "script/vm.h"

namespace {

// ---- file names ----

// The characters that file names may not hold and their full-width forms, high byte first. The
// double quote, which no file name may hold either, becomes the same closing quote as "'".
struct Wide {
  char c;
  uint8_t hi, lo;
};
constexpr Wide kWide[] = {
    {'\\', 0x81, 0x8F}, {'/', 0x81, 0x5E}, {':', 0x81, 0x46}, {',', 0x81, 0x43},
    {';', 0x81, 0x47},  {'*', 0x81, 0x96}, {'?', 0x81, 0x48}, {'\'', 0x81, 0x68},
    {'"', 0x81, 0x68},  {'<', 0x81, 0x83}, {'>', 0x81, 0x84}, {'|', 0x81, 0x62},
};

// Appends one character (1 or 2 bytes at s) to out in its file-name form; returns its length.
size_t put_char(const char* s, std::string& out) {
  if (cp932_is_lead((unsigned char)s[0]) && s[1]) {
    out.append(s, 2);
    return 2;
  }
  for (const Wide& w : kWide)
    if (s[0] == w.c) {
      out += char(w.hi);
      out += char(w.lo);
      return 1;
    }
  out += s[0];
  return 1;
}

std::string file_name_form(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) i += put_char(s.c_str() + i, out);
  return out;
}

// The length of the text before the first occurrence of `mark` (CP932, whole characters only);
// the whole length without one.
size_t mark_at(const char* text, const char* mark) {
  const char* at = cp932_strstr(text, mark);
  return at ? size_t(at - text) : std::strlen(text);
}

// The text up to the first occurrence of the character `mark`.
std::string cut_at(const char* text, const char* mark) { return std::string(text, mark_at(text, mark)); }

// The folder of a path (without the last separator, but the top folder keeps its own),
// CP932-aware; "" without one.
std::string folder_of(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size();) {
    if (path[i] == '\\' || path[i] == '/') last = i;
    i += cp932_is_lead((unsigned char)path[i]) && i + 1 < path.size() ? 2 : 1;
  }
  if (last == std::string::npos) return std::string();
  return path.substr(0, last == 0 ? 1 : last);
}

// A row number as "%3d" writes it (the numbers of the pages are 1 to 100).
void put_3d(char (&out)[16], int v) {
  if (v < 0 || v > 999) {
    std::snprintf(out, sizeof out, "%3d", v);
    return;
  }
  out[0] = v >= 100 ? char('0' + v / 100) : ' ';
  out[1] = v >= 10 ? char('0' + v / 10 % 10) : ' ';
  out[2] = char('0' + v % 10);
  out[3] = 0;
}

// The chooser's folder: unset until the first named dialog, then the last chosen file's.
std::string chooser_folder;

int reg_get(const char* name, int def) { return reg_read_int(cfg_reg_global(), cfg_reg_local(), name, def); }
void reg_put(const char* name, int v) { reg_write_int(cfg_reg_global(), cfg_reg_local(), name, v); }

// ---- slot files ----

// The place of the quick-save ring, read from the settings when the files source is made: no
// quick save can turn the ring while the dialog is open, and a page then reads no setting per row.
int32_t files_quick_num = 0;

// The folder of the slot files, held while the files source is in use: each slot's open then
// looks up its file name alone.
HostFsFolder files_folder;
constexpr char kSlotFolder[] = "savedata\\";

// Opens a slot's file under the root folder.
bool open_slot(HostFsReader& f, int32_t slot) {
  char name[SLOT_FILE_BUFFER];
  slot_file_write(slot, files_quick_num, name);
  if (std::strncmp(name, kSlotFolder, sizeof kSlotFolder - 1) == 0)
    return f.open_in(files_folder, name + sizeof kSlotFolder - 1);
  return f.open(app_root_path(name));
}

// The title and the file time of a slot's first 528 bytes into out; both stay empty when the file
// is missing, short or has another magic.
void file_info(int32_t slot, SlotInfo* out) {
  out->title.clear();
  out->date.clear();
  HostFsReader f;
  char head[SAVE_AT_TITLE + SAVE_TITLE_SIZE];
  if (!open_slot(f, slot) || !f.read_at(head, sizeof head, 0) || std::memcmp(head, SAVE_MAGIC, 16) != 0)
    return;
  const char* title = head + SAVE_AT_TITLE;
  const void* end = std::memchr(title, 0, SAVE_TITLE_SIZE - 1);
  out->title.assign(title, end ? static_cast<const char*>(end) - title : SAVE_TITLE_SIZE - 1);
  char date[SLOT_DATE_BUFFER];
  out->date.assign(date, slot_date_write(time_t(f.stat().mtime), date));
}

uint32_t rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The thumbnail of a save file, read only after its sides are checked against the file. Only the
// head up to the sides is read before the pixels, which go straight into the caller's buffer (kept
// from the slot shown before, so a thumbnail of the same size needs no new memory).
bool file_thumb(int32_t slot, int32_t* w, int32_t* h, std::vector<uint8_t>* pixels) {
  HostFsReader f;
  uint8_t head[SAVE_AT_THUMB_H + 4];
  if (!open_slot(f, slot) || !f.read_at(head, sizeof head, 0) ||
      std::memcmp(head, SAVE_MAGIC, 16) != 0)
    return false;
  int32_t tw = int32_t(rd32(&head[SAVE_AT_THUMB_W]));
  int32_t th = int32_t(rd32(&head[SAVE_AT_THUMB_H]));
  if (tw <= 0 || th <= 0 || tw > SAVE_THUMB_MAX_SIDE || th > SAVE_THUMB_MAX_SIDE) return false;
  uint64_t bytes = uint64_t(tw) * uint64_t(th) * 4;
  if (f.stat().size < SAVE_HEADER_SIZE + bytes) return false;
  pixels->resize(size_t(bytes));
  if (!f.read_at(pixels->data(), pixels->size(), SAVE_HEADER_SIZE)) return false;
  *w = tw;
  *h = th;
  return true;
}

// ---- built-ins ----

int bi_save_as_dialog(int) {
  stack_push_int(save_named_save());
  return 0;
}

int bi_load_as_dialog(int) {
  int rc = save_named_load();
  stack_push_int(rc);
  if (rc == 0) vm_state_set(VM_LOAD);
  return 0;
}

int bi_loadsave_dialog(int argc) {
  SlotDialog dlg(arg_int(argc, 1), arg_int(argc, 2), reg_get("LOADSAVEDLG_NumBase", 101), slot_source_files());
  int32_t preset = 0;
  if (host_slot_dialog_take_preset(&preset)) {
    if (preset < 0 || !dlg.choose(preset)) dlg.cancel();
  } else {
    wnd_call_error_hook();
    if (!host_slot_dialog(dlg.view(), dlg.input())) dlg.cancel();
    input_init();
  }
  if (!dlg.done()) dlg.cancel();
  reg_put("LOADSAVEDLG_NumBase", dlg.base());
  stack_push_int(dlg.result());
  slot_source_files_release();
  return 0;
}

const BuiltinBinding kBindings[] = {
    {"save_as_dialog", bi_save_as_dialog},
    {"load_as_dialog", bi_load_as_dialog},
    {"loadsave_dialog", bi_loadsave_dialog},
};

}  // namespace

int save_load_begin(const char* path_in) {
  std::string path = path_in;  // may be a shared path buffer
  FILE* f = hostfs_fopen(path.c_str(), "rb");
  if (!f) return SAVE_LOAD_MISSING;
  char magic[16];
  bool ours = std::fread(magic, 1, 16, f) == 16 && std::memcmp(magic, SAVE_MAGIC, 16) == 0;
  std::fclose(f);
  if (!ours) return SAVE_LOAD_FOREIGN;
  int rc = save_file_stage(path.c_str());
  if (rc == -1) return SAVE_LOAD_MISSING;
  if (rc != 0) return SAVE_LOAD_DAMAGED;
  save_just_loaded_set(true);
  return SAVE_LOAD_STARTED;
}

std::string save_default_name(const char* title, const HostLocalTime& t) {
  char tail[16];
  auto two = [&](int v) {
    std::snprintf(tail, sizeof tail, "%02d", ((v % 100) + 100) % 100);
    return std::string(tail);
  };
  std::string rest = std::string(cp932_text("（")) + two(t.year) + cp932_text("年") + two(t.month) +
                     cp932_text("月") + two(t.day) + cp932_text("日 ") + two(t.hour) + cp932_text("時") +
                     two(t.minute) + cp932_text("分）.sav");
  std::string out_rest = file_name_form(rest);
  std::string cut = cut_at(title ? title : "", cp932_text("㊥"));
  size_t budget = SAVE_NAME_BUFFER - 1 - out_rest.size();
  std::string out;
  for (size_t i = 0; i < cut.size();) {
    std::string one;
    size_t used = put_char(cut.c_str() + i, one);
    if (out.size() + one.size() > budget) break;
    out += one;
    i += used;
  }
  return out + out_rest;
}

int save_file_dialog(char* dest, size_t n, int mode, const char* title) {
  wnd_call_error_hook();
  host_text_input_set(true);
  if (chooser_folder.empty()) chooser_folder = app_root_path("savedata");
  std::string name = mode ? save_default_name(title, host_local_time(host_time_now())) : std::string();
  HostFileDialogSpec spec;
  spec.save = mode != 0;
  spec.title = cp932_text(mode ? "データに名前を指定してセーブ" : "データの名前を指定してロード");
  spec.filter_name = cp932_text("ゲームデータ (*.sav)");
  spec.pattern = "*.sav";
  spec.folder = chooser_folder.c_str();
  spec.default_name = name.c_str();
  spec.default_ext = "sav";
  std::string chosen;
  int rc = host_file_dialog(spec, &chosen);
  host_text_input_set(false);
  input_init();
  if (rc == HOST_DIALOG_FAILED) error_box("%s", cp932_text("エラーです"));
  if (rc != HOST_DIALOG_CHOSEN) return 1;
  if (chosen.size() > SAVE_PATH_MAX || chosen.size() + 1 > n) {
    error_box("%s", cp932_text("ファイル名が長すぎます"));
    return 1;
  }
  chooser_folder = folder_of(chosen);
  std::memcpy(dest, chosen.c_str(), chosen.size() + 1);
  return 0;
}

int save_named_load() {
  char path[SAVE_NAME_BUFFER];
  if (save_file_dialog(path, sizeof path, 0, "") != 0) return -1;
  int rc = save_load_begin(path);
  if (rc == SAVE_LOAD_STARTED) return 0;
  // Another program's file is passed over in silence; one of ours that is damaged is reported.
  if (rc != SAVE_LOAD_FOREIGN) info_box("%s", cp932_text("ロードに失敗しました"));
  return -1;
}

int save_named_save() {
  char path[SAVE_NAME_BUFFER];
  std::string title = save_title();
  if (save_file_dialog(path, sizeof path, 1, title.c_str()) != 0) return -1;
  // With saving disabled by the configuration the writer writes nothing and answers 0: that is
  // no save, and a just-loaded game stays just loaded.
  if (cfg_load_save_disable()) return -1;
  if (save_file_write(path) != 0) return -1;
  save_just_loaded_set(false);
  return 0;
}

void save_dialog_folder_forget() { chooser_folder.clear(); }

SlotSource slot_source_files() {
  files_quick_num = reg_get("QuickNum", 0);
  files_folder.open(app_root_path("savedata"));
  return SlotSource{file_info, file_thumb};
}

void slot_source_files_release() { files_folder.close(); }

// ---- the slot dialog ----

SlotDialog::SlotDialog(int mode, int32_t marked, int32_t stored_base, SlotSource source)
    : load_mode_(mode != 0), marked_(marked), base_(stored_base), source_(source) {
  // Only the page bases 101, 201, ..., 1001 (and 1101 when loading) are kept.
  int32_t top = load_mode_ ? AUTO_QUICK_BASE : AUTO_QUICK_BASE - 100;
  if (base_ < 101 || base_ > top || base_ % 100 != 1) base_ = 101;
  static const char* const kTabs[] = {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6",
                                      "Page 7", "Page 8", "Page 9", "Page 10", "Auto / Quick"};
  view_.tab_count = load_mode_ ? 11 : 10;
  for (int i = 0; i < view_.tab_count; i++) view_.tabs[i] = kTabs[i];
  static const int kWidths[] = {40, 160, 240, 120, 40};
  const char* cols[] = {"No", cp932_text("章題"), cp932_text("コメント"), cp932_text("日時"), "NEW"};
  for (int c = 0; c < HostSlotView::COLUMNS; c++) {
    view_.columns[c] = cols[c];
    view_.widths[c] = kWidths[c];
  }
  view_.caption = cp932_text(load_mode_ ? "データのロード" : "データのセーブ");
  view_.prompt = cp932_text(load_mode_ ? "ロードするデータを選択してください" : "セーブする場所を選択してください");
  view_.ok_label = cp932_text(load_mode_ ? "ロード" : "セーブ");
  view_.ok_enabled = false;
  fill();
}

int32_t SlotDialog::slot_of(int row) const {
  if (row < 0 || row >= HostSlotView::ROWS) return -1;
  if (base_ != AUTO_QUICK_BASE) return base_ + row;
  if (row == 0) return SLOT_AUTO;
  if (row == 1) return -1;
  return SLOT_QUICK_FIRST + row - 2;
}

void SlotDialog::fill() {
  view_.tab = (base_ - 101) / 100;
  view_.selected = -1;
  const char* sep = cp932_text("∵");
  const size_t sep_len = std::strlen(sep);
  // The rows' strings keep their room from one page to the next.
  for (int i = 0; i < HostSlotView::ROWS; i++) {
    std::string* cells = view_.cells[i];
    SlotInfo& info = rows_[i];
    int32_t slot = slot_of(i);
    if (slot < 0) {
      for (int c = 0; c < HostSlotView::COLUMNS; c++) cells[c].clear();
      info.title.clear();
      info.date.clear();
      continue;
    }
    char no[16];
    if (base_ != AUTO_QUICK_BASE) put_3d(no, base_ / 10 + i - 9);
    else if (i == 0) std::snprintf(no, sizeof no, "Auto");
    else std::snprintf(no, sizeof no, "Q %02d", i - 1);
    source_.info(slot, &info);
    size_t chapter = mark_at(info.title.c_str(), sep);
    if (chapter < info.title.size()) {
      cells[1].assign(info.title, 0, chapter);
      cells[2].assign(info.title, std::min(chapter + sep_len, info.title.size()));
    } else {
      cells[1].clear();
      cells[2] = info.title;
    }
    bool is_new = base_ != AUTO_QUICK_BASE ? slot == marked_
                  : slot == SLOT_AUTO    ? !info.title.empty()
                  : slot == SLOT_QUICK_FIRST && !info.date.empty();
    cells[0] = no;
    cells[3] = info.date;
    if (is_new) cells[4] = "NEW";
    else cells[4].clear();
  }
}

void SlotDialog::tab_set(int index) {
  if (index < 0 || index >= view_.tab_count) return;
  base_ = index * 100 + 101;
  fill();
}

void SlotDialog::select(int row) { view_.selected = row >= 0 && row < HostSlotView::ROWS ? row : -1; }

void SlotDialog::frame() {
  int row = view_.selected;
  int32_t slot = row < 0 ? -1 : slot_of(row);
  if (row < 0) result_ = -1;
  if (slot == shown_) return;
  shown_ = slot;
  view_.thumb = nullptr;
  view_.thumb_w = view_.thumb_h = 0;
  view_.ok_enabled = false;
  // No slot selected: none of the three texts speaks of the slot shown before.
  if (row < 0 || slot < 0) {
    thumb_.clear();
    view_.chapter.clear();
    view_.date.clear();
    view_.comment.clear();
    result_ = -1;
    return;
  }
  view_.chapter = view_.cells[row][1];
  view_.comment = view_.cells[row][2];
  view_.date = rows_[row].date;
  if (!load_mode_ || !rows_[row].date.empty()) {
    view_.ok_enabled = true;
    int32_t w = 0, h = 0;
    // The source reads into the buffer of the thumbnail shown before.
    if (source_.thumb && source_.thumb(slot, &w, &h, &thumb_)) {
      view_.thumb_w = w;
      view_.thumb_h = h;
      view_.thumb = thumb_.data();
    } else {
      thumb_.clear();
    }
    result_ = slot;
  } else {
    thumb_.clear();
    result_ = -1;
  }
}

void SlotDialog::activate(int row) {
  select(row);
  frame();
  if (result_ != -1) ok();
}

void SlotDialog::ok() {
  if (view_.ok_enabled && !done_) done_ = true;
}

void SlotDialog::cancel() {
  result_ = -1;
  done_ = true;
}

bool SlotDialog::choose(int32_t slot) {
  int32_t start = base_;
  for (int tab = 0; tab < view_.tab_count; tab++) {
    tab_set(tab);
    for (int row = 0; row < HostSlotView::ROWS; row++)
      if (slot_of(row) == slot) {
        activate(row);
        return done_;
      }
  }
  base_ = start;
  fill();
  return false;
}

HostSlotInput SlotDialog::input() {
  HostSlotInput in{};
  in.user = this;
  in.tab = [](void* u, int i) { static_cast<SlotDialog*>(u)->tab_set(i); };
  in.select = [](void* u, int r) { static_cast<SlotDialog*>(u)->select(r); };
  in.activate = [](void* u, int r) { static_cast<SlotDialog*>(u)->activate(r); };
  in.ok = [](void* u) { static_cast<SlotDialog*>(u)->ok(); };
  in.cancel = [](void* u) { static_cast<SlotDialog*>(u)->cancel(); };
  in.done = [](void* u) { return static_cast<SlotDialog*>(u)->done(); };
  in.frame = [](void* u) { static_cast<SlotDialog*>(u)->frame(); };
  return in;
}

std::span<const BuiltinBinding> save_dialog_builtins() { return kBindings; }
