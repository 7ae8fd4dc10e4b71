// The file chooser and the slot-list dialog (see dialog.h): the chooser's rules, preset answers
// for tests and headless runs, and the way to the views in the main window (host/ui).
#include "host/dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/cp932.h"
#include "host/fs.h"
#include "host/msgbox.h"
#include "host/ui.h"
#include "host/window.h"

namespace {

std::mutex preset_mutex;
std::deque<std::optional<std::string>> file_presets;
std::deque<int> slot_presets;
HostFileDialogSeen seen;
bool file_force_interactive = false;

bool is_sep(char c) { return c == '\\' || c == '/'; }
size_t char_len(const std::string& s, size_t i) {
  return cp932_is_lead((unsigned char)s[i]) && i + 1 < s.size() ? 2 : 1;
}

// The absolute form of a path with "/" separators and without "." and ".." components; a
// relative path is taken from the current directory.
std::string absolute_path(const std::string& path) {
  std::vector<std::string> parts;
  if (path.empty() || !is_sep(path[0])) parts = cp932_split_path(utf8_to_cp932(hostfs_cwd()));
  for (std::string& p : cp932_split_path(path)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(p));
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string parent_path(const std::string& abs) { return absolute_path(abs + "/.."); }

// The last component of a path ("" for the top).
std::string leaf_of(const std::string& path) {
  std::vector<std::string> parts = cp932_split_path(path);
  return parts.empty() ? std::string() : parts.back();
}

// True when the last component has an extension: a "." after its first character.
bool has_extension(const std::string& path) {
  std::string leaf = leaf_of(path);
  for (size_t i = 1; i < leaf.size(); i += char_len(leaf, i))
    if (leaf[i] == '.') return true;
  return false;
}

// A file name the engine's platform could hold: no control character and none of :*?"<>|.
bool valid_leaf(const std::string& leaf) {
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  for (size_t i = 0; i < leaf.size();) {
    size_t n = char_len(leaf, i);
    unsigned char c = (unsigned char)leaf[i];
    if (n == 1 && (c < 0x20 || std::string_view(":*?\"<>|").find((char)c) != std::string_view::npos)) return false;
    i += n;
  }
  return true;
}

// True when the last character is a separator (not the trail byte of a double-byte one).
bool ends_with_sep(const std::string& s) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); i += char_len(s, i)) last = i;
  return last != std::string::npos && last + 1 == s.size() && is_sep(s[last]);
}

std::string trim_spaces(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The characters of a name, lower-cased: one code per character (a double-byte one as its two
// bytes), so that "?" stands for one whole character.
std::vector<uint16_t> chars_of(std::string s) {
  cp932_lower(s);
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = char_len(s, i);
    out.push_back(n == 2 ? uint16_t((unsigned char)s[i] << 8 | (unsigned char)s[i + 1]) : (unsigned char)s[i]);
    i += n;
  }
  return out;
}

// Matches name against one pattern of "*" (any run) and "?" (one character).
bool glob(const std::vector<uint16_t>& name, const std::vector<uint16_t>& pat) {
  size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
      n++;
      p++;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') p++;
  return p == pat.size();
}

bool slot_force_interactive = false;

// The answers of VELMAR_SLOT_ANSWERS for the first slot dialogs of the run, read once: slot
// numbers, or "cancel" (or -1) for Cancel, separated by commas; anything else is passed over.
void load_env_slot_presets() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const char* env = std::getenv("VELMAR_SLOT_ANSWERS");
  if (!env) return;
  std::string_view rest = env;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string word(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (word == "cancel" || word == "-1") {
      slot_presets.push_back(-1);
      continue;
    }
    char* end = nullptr;
    long n = std::strtol(word.c_str(), &end, 10);
    if (!word.empty() && *end == 0 && n > 0 && n < 100000) slot_presets.push_back(int(n));
  }
}

}  // namespace

std::string host_file_dialog_with_ext(const std::string& path, const char* ext) {
  if (!ext || !*ext || has_extension(path)) return path;
  return path + "." + ext;
}

// ---- the file chooser ----

HostFileChooser::HostFileChooser(const HostFileDialogSpec& spec)
    : save_(spec.save), title_(spec.title ? spec.title : ""), filter_name_(spec.filter_name ? spec.filter_name : ""),
      pattern_(spec.pattern && *spec.pattern ? spec.pattern : "*"), ext_(spec.default_ext ? spec.default_ext : ""),
      name_(spec.default_name ? spec.default_name : "") {
  std::string f = absolute_path(spec.folder ? spec.folder : "");
  while (f != "/" && !hostfs_stat(f.c_str()).is_dir) f = parent_path(f);
  go(f);
}

bool HostFileChooser::matches(const std::string& name, const std::string& patterns) {
  std::vector<uint16_t> n = chars_of(name);
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = trim_spaces(patterns.substr(start, end - start));
    // "*.*" is every file, also one without a "."
    if (one == "*.*" || (!one.empty() && glob(n, chars_of(one)))) return true;
    start = end + 1;
  }
  return false;
}

bool HostFileChooser::go(const std::string& folder) {
  std::vector<HostDirEntry> all;
  bool read = hostfs_list(folder.c_str(), all);
  if (!read) {
    // Shown empty, the folder would look as if it held nothing: it is not entered. Only the
    // first folder, with none shown before it, is shown all the same.
    status_ = cp932_text("フォルダを開けません");
    if (!folder_.empty()) return false;
  }
  folder_ = folder;
  selected_ = -1;
  listed_++;
  entries_.clear();
  for (int dirs = 1; dirs >= 0; dirs--)
    for (const HostDirEntry& e : all)
      if (!e.hidden && e.is_dir == (dirs == 1) && (e.is_dir || matches(e.name, pattern_)))
        entries_.push_back(Entry{e.name, e.is_dir});
  return read;
}

void HostFileChooser::set_name(const std::string& name) {
  name_ = name;
  status_.clear();
}

void HostFileChooser::compose(const std::string& text) { composition_ = text; }

size_t HostFileChooser::commit(const std::string& text, size_t from, size_t to) {
  composition_.clear();
  // Both ends moved back to the start of the character they fall in.
  from = cp932_cut(name_.data(), name_.size(), from);
  to = std::max(from, cp932_cut(name_.data(), name_.size(), to));
  set_name(name_.substr(0, from) + text + name_.substr(to));
  return from + text.size();
}

void HostFileChooser::enter() {
  if (!composing()) ok();
}

void HostFileChooser::escape() {
  if (!composing()) cancel();
}

void HostFileChooser::select(int index) {
  if (done_ || asking()) return;
  if (index < 0 || index >= (int)entries_.size()) {
    selected_ = -1;
    return;
  }
  selected_ = index;
  if (!entries_[index].is_dir) set_name(entries_[index].name);
}

void HostFileChooser::open(int index) {
  if (done_ || asking() || index < 0 || index >= (int)entries_.size()) return;
  if (!entries_[index].is_dir) {
    select(index);
    ok();
    return;
  }
  status_.clear();
  std::string f = absolute_path(folder_ + "/" + entries_[index].name);
  if (hostfs_stat(f.c_str()).is_dir) go(f);
  else go(folder_);   // gone meanwhile: the listing is brought up to date
}

void HostFileChooser::up() {
  if (done_ || asking() || folder_ == "/") return;
  status_.clear();
  go(parent_path(folder_));
}

void HostFileChooser::ok() {
  if (done_ || asking()) return;
  status_.clear();
  std::string typed = trim_spaces(name_);
  if (typed.empty()) {
    if (selected_ >= 0 && entries_[selected_].is_dir) open(selected_);
    return;
  }
  std::string full = absolute_path(is_sep(typed[0]) ? typed : folder_ + "/" + typed);
  if (hostfs_stat(full.c_str()).is_dir) {
    if (go(full)) name_.clear();
    return;
  }
  if (ends_with_sep(typed) || !hostfs_stat(parent_path(full).c_str()).is_dir) {
    status_ = cp932_text("フォルダが見つかりません");
    return;
  }
  if (!valid_leaf(leaf_of(full))) {
    status_ = cp932_text("ファイル名が正しくありません");
    return;
  }
  std::string with_ext = host_file_dialog_with_ext(full, ext_.c_str());
  HostStat st = hostfs_stat(with_ext.c_str());
  if (!save_) {
    // A name typed without its extension also finds a file of exactly that name.
    if (!st.is_file) with_ext = full;
    if (!hostfs_stat(with_ext.c_str()).is_file) {
      status_ = cp932_text("ファイルが見つかりません");
      return;
    }
  } else if (st.exists && !st.is_file) {
    status_ = cp932_text("ファイル名が正しくありません");
    return;
  } else if (st.exists) {
    pending_ = with_ext;
    question_ = leaf_of(with_ext) + cp932_text(" は既に存在します。\n上書きしますか？");
    return;
  }
  path_ = with_ext;
  done_ = true;
}

void HostFileChooser::answer(bool yes) {
  if (!asking()) return;
  question_.clear();
  if (yes) {
    path_ = pending_;
    done_ = true;
  }
  pending_.clear();
}

void HostFileChooser::cancel() {
  question_.clear();
  pending_.clear();
  path_.clear();
  done_ = true;
}

// ---- the chooser shown ----

int host_file_dialog(const HostFileDialogSpec& spec, std::string* path) {
  std::optional<std::string> answer;
  {
    std::lock_guard<std::mutex> lock(preset_mutex);
    seen.save = spec.save;
    seen.title = spec.title ? spec.title : "";
    seen.folder = spec.folder ? spec.folder : "";
    seen.default_name = spec.default_name ? spec.default_name : "";
    seen.count++;
    if (!file_presets.empty()) {
      answer = std::move(file_presets.front());
      file_presets.pop_front();
      if (!answer) return HOST_DIALOG_CANCELLED;
    }
  }
  if (answer) {
    *path = host_file_dialog_with_ext(*answer, spec.default_ext);
    return HOST_DIALOG_CHOSEN;
  }
  if (host_headless() && !file_force_interactive) return HOST_DIALOG_CANCELLED;
  HostFileChooser chooser(spec);
  while (!chooser.done()) {
    // The view returns when the chooser is done or asks its question, or when the window went
    // away; false when it cannot be drawn at all (no window, renderer or font): the dialog failed.
    bool shown = host_ui_file_chooser(chooser);
    if (!shown) return HOST_DIALOG_FAILED;
    if (chooser.asking()) {
      chooser.answer(host_message_box(chooser.question().c_str(), chooser.title().c_str(),
                                      MB_YESNO | MB_ICONWARNING) == IDYES);
    } else if (!chooser.done()) {
      chooser.cancel();
    }
  }
  if (chooser.path().empty()) return HOST_DIALOG_CANCELLED;
  *path = chooser.path();
  return HOST_DIALOG_CHOSEN;
}

void host_file_dialog_force_interactive(bool on) { file_force_interactive = on; }

void host_file_dialog_preset(const char* path) {
  std::lock_guard<std::mutex> lock(preset_mutex);
  file_presets.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}

void host_file_dialog_clear_presets() {
  std::lock_guard<std::mutex> lock(preset_mutex);
  file_presets.clear();
}

const HostFileDialogSeen& host_file_dialog_seen() { return seen; }

bool host_slot_dialog(HostSlotView& view, const HostSlotInput& input) {
  if (host_headless() && !slot_force_interactive) return false;
  return host_ui_slot_dialog(view, input);
}

void host_slot_dialog_force_interactive(bool on) { slot_force_interactive = on; }

void host_slot_dialog_preset(int slot) {
  std::lock_guard<std::mutex> lock(preset_mutex);
  slot_presets.push_back(slot);
}

void host_slot_dialog_clear_presets() {
  std::lock_guard<std::mutex> lock(preset_mutex);
  slot_presets.clear();
}

bool host_slot_dialog_take_preset(int* slot) {
  std::lock_guard<std::mutex> lock(preset_mutex);
  load_env_slot_presets();
  if (slot_presets.empty()) return false;
  *slot = slot_presets.front();
  slot_presets.pop_front();
  return true;
}
