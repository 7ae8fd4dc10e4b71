// The file chooser and the slot-list dialog (see dialog.h): preset answers for tests and
// headless runs; the views in the main window.
#include "host/dialog.h"

#include <deque>
#include <mutex>
#include <optional>

#include "host/window.h"

namespace {

std::mutex preset_mutex;
std::deque<std::optional<std::string>> file_presets;
std::deque<int> slot_presets;
HostFileDialogSeen seen;

}  // namespace

std::string host_file_dialog_with_ext(const std::string& path, const char* ext) {
  if (!ext || !*ext) return path;
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return path + "." + ext;
}

int host_file_dialog(const HostFileDialogSpec& spec, std::string* path) {
  std::optional<std::string> answer;
  {
    std::lock_guard<std::mutex> lock(preset_mutex);
    seen.save = spec.save;
    seen.title = spec.title ? spec.title : "";
    seen.folder = spec.folder ? spec.folder : "";
    seen.default_name = spec.default_name ? spec.default_name : "";
    seen.count++;
    if (file_presets.empty()) return HOST_DIALOG_CANCELLED;
    answer = std::move(file_presets.front());
    file_presets.pop_front();
  }
  if (!answer) return HOST_DIALOG_CANCELLED;
  *path = host_file_dialog_with_ext(*answer, spec.default_ext);
  return HOST_DIALOG_CHOSEN;
}

void host_file_dialog_preset(const char* path) {
  std::lock_guard<std::mutex> lock(preset_mutex);
  file_presets.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}

void host_file_dialog_clear_presets() {
  std::lock_guard<std::mutex> lock(preset_mutex);
  file_presets.clear();
}

const HostFileDialogSeen& host_file_dialog_seen() { return seen; }

bool host_slot_dialog(HostSlotView&, const HostSlotInput&) { return false; }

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
  if (slot_presets.empty()) return false;
  *slot = slot_presets.front();
  slot_presets.pop_front();
  return true;
}
