// The stream player and its worker. The worker holds the stream lock while it serves one
// record and takes the device lock (every buffer call) and the file-system lock (the readers'
// opens) inside it; it sleeps 10 ms with the stream lock released before each record. Only
// the worker frees records, except when the device goes down under live streams: then their
// buffers are dropped and the records freed on the spot, and a generation count tells the
// worker that the successor it noted is gone.
#include "sound/player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/clock.h"
#include "host/cp932.h"
#include "host/window.h"
#include "platform/msgbox.h"
#include "platform/wnd.h"
#include "sound/device.h"
#include "sound/log.h"
#include "sound/ogg.h"
#include "sound/reader.h"

namespace {

// Posted to the main window when the worker found a stream's file missing: the main window
// shows the box, so the worker never waits for a player's answer.
constexpr uint32_t WM_APP_SOUND_MISSING = 0xA0F1;

TStream* stream_list = nullptr;
int32_t stream_next_id = 0;
std::atomic<bool> stream_started{false};
uint32_t stream_last_pass = 0;
int32_t next_fast_voice = 0;
int32_t next_pan = 0;
std::atomic<bool> manual_worker{false};
std::atomic<uint32_t> generation{0};

// Names of missing files waiting for the main window's box.
std::mutex& missing_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<std::string>& missing_names() {
  static auto* v = new std::vector<std::string>;
  return *v;
}

const char* msg_not_found() {
  return cp932_text("ファイル[%s]が発見できませんでした。");
}

void show_missing() {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> g(missing_lock());
    names.swap(missing_names());
  }
  for (const std::string& n : names) error_box(msg_not_found(), n.c_str());
}

int missing_hook(WinHandle, uint32_t msg, WParam, LParam) {
  if (msg != WM_APP_SOUND_MISSING) return 0;
  show_missing();
  return 1;
}

void report_missing(const char* name) {
  {
    std::lock_guard<std::mutex> g(missing_lock());
    missing_names().emplace_back(name);
  }
  WinHandle main = wnd_get_main_window();
  if (main) {
    host_post_message(main, WM_APP_SOUND_MISSING, 0, 0);
  } else {
    show_missing();  // no window to own the box (headless tools): shown here, never waited on
  }
}

TStream* find(int32_t id) {
  if (id == 0) return nullptr;
  for (TStream* s = stream_list; s; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

// Ring bytes for a format: whole frames only, so that the wrap never splits a frame.
uint32_t ring_bytes(const TStream& s) {
  uint32_t align = std::max<uint32_t>(1, s.out_format.block_align);
  return STREAM_RING_BYTES / align * align;
}

void stream_free(TStream* s) {
  if (s->prev) s->prev->next = s->next;
  else stream_list = s->next;
  if (s->next) s->next->prev = s->prev;
  if (s->buffer) {
    dsbuf_stop(s->buffer);
    dsbuf_release(s->buffer);
  }
  ogg_reader_close(s->ogg_reader);
  delete s;
}

void free_all() {
  generation++;
  while (stream_list) stream_free(stream_list);
}

// The device is going down: the streams' buffers go with it, and so do the records.
void drop_all_for_device() {
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  free_all();
}

// Signed distance from now to a time, across the clock's wrap.
int32_t until(int32_t t, uint32_t now) { return static_cast<int32_t>(static_cast<uint32_t>(t) - now); }

bool passed(int32_t t, uint32_t now) {
  int32_t d = until(t, now);
  return d < 0 || d >= STREAM_TIME_WINDOW || d <= -STREAM_TIME_WINDOW;
}

bool needs_data(TStream* s) {
  uint32_t play;
  if (!dsbuf_position(s->buffer, &play)) return false;
  s->play_pos = play;
  const uint32_t ring = ring_bytes(*s);
  uint32_t free = s->play_pos - s->write_pos;
  if (s->play_pos < s->write_pos) free += ring;
  return free >= ring - (STREAM_RING_BYTES - STREAM_REFILL_FREE);
}

void stream_write(TStream* s, std::vector<uint8_t>& data) {
  if (s->fast_voice && s->out_format.bits == 16 && s->out_format.channels == 1) {
    std::vector<int16_t> v = stream_fast_voice(reinterpret_cast<const int16_t*>(data.data()), data.size() / 2);
    data.assign(reinterpret_cast<const uint8_t*>(v.data()), reinterpret_cast<const uint8_t*>(v.data() + v.size()));
  }
  if (data.empty()) return;
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  if (!dsbuf_lock(s->buffer, s->write_pos, static_cast<uint32_t>(data.size()), &p1, &n1, &p2, &n2)) {
    s->active = 0;
    return;
  }
  const uint32_t ring = ring_bytes(*s);
  std::memcpy(p1, data.data(), n1);
  s->write_pos += n1;
  if (s->write_pos >= ring) s->write_pos = 0;
  if (p2 && n2) {
    std::memcpy(p2, data.data() + n1, n2);
    s->write_pos = n2;
  }
  for (int i = 0; i < 10 && !dsbuf_unlock(s->buffer); i++) host_sleep_ms(1);
}

// The moment at which everything written so far has been heard.
int32_t heard_time(const TStream& s) {
  const uint32_t ring = ring_bytes(s);
  uint32_t queued = s.write_pos - s.play_pos;
  if (s.write_pos < s.play_pos) queued += ring;
  uint32_t rate = std::max<uint32_t>(1, s.out_format.avg_bytes);
  uint32_t t = host_time_ms() + static_cast<uint32_t>(uint64_t{queued} * 1000 / rate);
  if (t == 0 || t == 0xFFFFFFFFu) t = 1;  // 0 and -1 mean "none" and "armed"
  return static_cast<int32_t>(t);
}

void stream_fill(TStream* s, int count) {
  std::vector<uint8_t> data;
  if (s->stop_time != 0) {
    data = stream_silence(s->out_format, size_t(count) * size_t(s->chunk_out));
  } else {
    StreamFillEvents ev;
    data = stream_read_chunks(*s, count, ev);
    if (ev.pass_end && s->end_time == 0) s->end_time = -1;
    if (ev.last_data && s->stop_time == 0) s->stop_time = -1;
  }
  stream_write(s, data);
  if (s->end_time == -1) s->end_time = heard_time(*s);
  if (s->stop_time == -1) s->stop_time = heard_time(*s);
}

// The first visit: open the file, make the ring and start it. False when the record was freed.
bool first_visit(TStream* s) {
  int rc = stream_open_wav(*s, s->pass.file, s->pass.file_path);
  if (rc != 0) rc = stream_open_ogg(*s);
  if (rc != 0) {
    std::string name = s->pass.file;
    stream_free(s);
    report_missing(name.c_str());
    return false;
  }
  // A file queued before this visit went to the record only: the Ogg reader made now carries
  // out the passes, so it takes the queue over.
  if (s->ogg_reader && s->pass.next_file[0])
    ogg_reader_queue_next(s->ogg_reader, s->pass.next_file, s->pass.next_loop_file, s->pass.next_loop);
  const uint32_t ring = ring_bytes(*s);
  {
    std::vector<uint8_t> silence = stream_silence(s->out_format, ring);
    s->buffer = dsbuf_create(silence.data(), ring, s->out_format);
  }
  if (!s->buffer) {
    sound_log_fault(s->pass.file, "no sound buffer can be made for its format");
    stream_free(s);
    return false;
  }
  s->play_pos = 0;
  stream_fill(s, 2);
  dsbuf_set_volume(s->buffer, volume_to_db(s->volume, 1000));
  if (s->pan_dirty) {
    dsbuf_set_pan(s->buffer, s->pan);
    s->pan_dirty = 0;
  }
  if (s->freq_dirty) {
    dsbuf_set_frequency(s->buffer, s->freq);
    s->freq_dirty = 0;
  }
  dsbuf_restart(s->buffer, 1);
  return true;
}

void visit(TStream* s) {
  if (!s->buffer) {
    if (!s->active) {
      stream_free(s);
      return;
    }
    if (!first_visit(s)) return;
  }
  if (s->pause_state == 1) {
    dsbuf_stop(s->buffer);
    s->pause_state = -1;
  }
  if (s->resume_req) {
    dsbuf_play(s->buffer, 1);
    s->pause_state = 0;
    s->resume_req = 0;
  }
  if (s->volume_dirty) {
    dsbuf_set_volume(s->buffer, volume_to_db(s->volume, 1000));
    s->volume_dirty = 0;
  }
  if (s->pan_dirty) {
    dsbuf_set_pan(s->buffer, s->pan);
    s->pan_dirty = 0;
  }
  if (s->freq_dirty) {
    dsbuf_set_frequency(s->buffer, s->freq);
    s->freq_dirty = 0;
  }
  if (needs_data(s)) stream_fill(s, 1);
  const uint32_t now = host_time_ms();
  if (s->fade_start != 0) {
    int64_t d = std::abs(int64_t{until(s->fade_start, now)});
    int64_t t = std::min<int64_t>(d, s->fade_ms);
    s->volume = static_cast<int32_t>(s->fade_from + int64_t{s->fade_delta} * t / s->fade_ms);
    dsbuf_set_volume(s->buffer, volume_to_db(s->volume, 1000));
    if (t == s->fade_ms) {
      s->fade_start = 0;
      if (s->fade_stop) s->active = 0;
    }
  }
  if (s->ended == 0 && s->end_time != 0 && passed(s->end_time, now)) s->ended = 1;
  if (s->stop_time != 0 && passed(s->stop_time, now)) s->active = 0;
  if (!s->active) stream_free(s);
}

void worker_main() {
  for (;;) {
    // A real sleep, also under the test clock, which only the passes' own sleeps move.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!manual_worker.load()) stream_worker_pass();
  }
}

void start_player() {
  if (stream_started) return;
  std::atexit(stream_shutdown);
  stream_lock();
  dsound_set_shutdown_hook(drop_all_for_device);
  std::thread(worker_main).detach();
  // An unprivileged thread cannot be raised above normal priority on Linux: it runs at normal.
  stream_list = nullptr;
  stream_started = true;
}

// Runs fn on the record of an id under the stream lock; nothing for 0 or an unknown id.
template <class F>
void with_stream(int32_t id, F fn) {
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  if (TStream* s = find(id)) fn(*s);
}

int32_t copy_checked(char (&dst)[STREAM_NAME_MAX], const char* src) {
  if (src && std::strlen(src) >= STREAM_NAME_MAX) return -1;
  stream_copy_lower(dst, src);
  return 0;
}

}  // namespace

std::recursive_mutex& stream_lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

void stream_worker_pass() {
  const uint32_t now = host_time_ms();
  {
    if (!stream_started || !dsound_is_active()) return;
    std::lock_guard<std::recursive_mutex> g(stream_lock());
    if (!stream_list) return;
    int32_t since = static_cast<int32_t>(now - stream_last_pass);
    if (since < 80 && since > -80) return;
  }
  std::unique_lock<std::recursive_mutex> lock(stream_lock());
  stream_last_pass = now;
  uint32_t gen = generation.load();
  for (TStream* s = stream_list; s;) {
    TStream* next = s->next;
    lock.unlock();
    host_sleep_ms(10);
    if (!dsound_is_active()) return;
    lock.lock();
    if (generation.load() != gen) return;  // the records were freed under us
    visit(s);
    s = next;
  }
}

int32_t stream_create_ex(const char* file, const char* loop_file, int32_t volume, int32_t loop) {
  if (dsound_init() != 0) return 0;
  auto* s = new TStream;
  if (copy_checked(s->pass.file, file) != 0 || copy_checked(s->pass.loop_file, loop_file) != 0) {
    sound_log_fault(file, "the name is longer than 259 bytes");
    delete s;
    next_fast_voice = 0;
    next_pan = 0;
    return 0;
  }
  s->pass.loop = loop;
  s->volume = volume;
  s->active = 1;
  s->fast_voice = next_fast_voice;
  if (next_pan != 0) {
    s->pan_dirty = 1;
    s->pan = next_pan;
  }
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  s->id = ++stream_next_id;
  s->next = stream_list;
  if (stream_list) stream_list->prev = s;
  stream_list = s;
  next_fast_voice = 0;
  next_pan = 0;
  return s->id;
}

int32_t stream_create(const char* file, int32_t volume, int32_t loop) {
  return stream_create_ex(file, "", volume, loop);
}

int32_t stream_create_pair(const char* file, const char* loop_file, int32_t volume, int32_t loop) {
  return stream_create_ex(file, loop_file, volume, loop);
}

void stream_queue_next(int32_t id, const char* file, const char* loop_file, int32_t loop) {
  if (dsound_init() != 0) return;
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  TStream* s = find(id);
  if (!s) return;
  if ((file && std::strlen(file) >= STREAM_NAME_MAX) || (loop_file && std::strlen(loop_file) >= STREAM_NAME_MAX)) {
    sound_log_fault(file, "the name is longer than 259 bytes");
    return;
  }
  int32_t keep_loop = s->pass.loop;
  if (s->active) {
    s->ended = 0;
    s->end_time = 0;
  }
  stream_reader_queue(*s, file, loop_file, loop);
  if (!s->active) s->pass.loop = keep_loop;
}

void stream_fade(int32_t id, int32_t volume, int32_t ms) {
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  TStream* s = find(id);
  if (!s) return;
  s->fade_start = static_cast<int32_t>(host_time_ms());
  s->fade_ms = std::max(ms, 1);
  s->fade_stop = 0;
  s->fade_from = s->volume;
  s->fade_delta = static_cast<int32_t>(int64_t{volume} - s->volume);
}

void stream_fade_stop(int32_t id, int32_t volume, int32_t ms) {
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  TStream* s = find(id);
  if (!s) return;
  stream_fade(id, volume, ms);
  s->fade_stop = 1;
  if (ms <= 0 || !s->buffer) s->active = 0;
}

void stream_set_volume(int32_t id, int32_t volume) {
  with_stream(id, [&](TStream& s) {
    s.volume = volume;
    s.volume_dirty = 1;
    s.fade_start = 0;
  });
}

void stream_stop(int32_t id) {
  with_stream(id, [](TStream& s) { s.active = 0; });
}

int32_t stream_status(int32_t id) {
  int32_t status = 0;
  with_stream(id, [&](TStream& s) { status = !s.active ? 0 : s.ended ? -1 : 1; });
  return status;
}

void stream_clear_end(int32_t id) {
  with_stream(id, [](TStream& s) { s.ended = 0; });
}

void stream_pause(int32_t id) {
  with_stream(id, [](TStream& s) {
    if (s.pause_state != 0) return;
    s.pause_state = 1;
    s.resume_req = 0;
  });
}

void stream_resume(int32_t id) {
  with_stream(id, [](TStream& s) {
    if (s.pause_state != 0) s.resume_req = 1;
  });
}

void stream_set_pan(int32_t id, int32_t pan) {
  with_stream(id, [&](TStream& s) {
    s.pan = pan;
    s.pan_dirty = 1;
  });
}

void stream_set_frequency(int32_t id, int32_t hz) {
  with_stream(id, [&](TStream& s) {
    s.freq = hz;
    s.freq_dirty = 1;
  });
}

void stream_next_fast_voice() { next_fast_voice = 1; }
void stream_next_pan(int32_t pan) { next_pan = pan; }

void stream_stop_all() {
  start_player();
  wnd_hook_add(missing_hook);  // on the main thread; a hook already in the chain stays once
  {
    std::lock_guard<std::recursive_mutex> g(stream_lock());
    for (TStream* s = stream_list; s; s = s->next) s->active = 0;
  }
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> g(stream_lock());
      if (!stream_list) break;
      // With the device down the worker idles: the records are freed here.
      if (!dsound_is_active()) free_all();
      if (!stream_list) break;
    }
    if (manual_worker.load()) stream_worker_pass();
    host_sleep_ms(50);
  }
  next_fast_voice = 0;
  next_pan = 0;
}

void stream_shutdown() {
  dsound_init();
  stream_stop_all();
}

std::vector<int16_t> stream_fast_voice(const int16_t* s, size_t n) {
  std::vector<int16_t> out;
  auto segment = [&](size_t src) {
    size_t best = 0;
    int best_diff = -1;
    for (size_t k = 256; k <= 510; k++) {
      if (s[src + k] >= 0 && s[src + k + 1] < 0) {
        int diff = int{s[src + k]} - int{s[src + k + 1]};
        if (diff > best_diff) {
          best_diff = diff;
          best = k;
        }
      }
    }
    return best_diff < 0 ? size_t{256} : best + 1;
  };
  size_t src = 0;
  while (n - src >= 512) {
    src += segment(src);
    if (n - src < 512) break;
    size_t keep = segment(src);
    out.insert(out.end(), s + src, s + src + keep);
    src += keep;
  }
  return out;
}

TStream* stream_find(int32_t id) { return find(id); }

size_t stream_count() {
  std::lock_guard<std::recursive_mutex> g(stream_lock());
  size_t n = 0;
  for (TStream* s = stream_list; s; s = s->next) n++;
  return n;
}

void stream_set_manual_worker(bool on) { manual_worker = on; }
