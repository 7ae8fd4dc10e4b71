// The sound device on host/audio: the output device stands for the device object and its
// primary buffer, each TSoundBuffer for one secondary buffer.
#include "sound/device.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/clock.h"
#include "host/cp932.h"
#include "platform/msgbox.h"

namespace {

// Keeps one output device open and a doubly linked list of its buffers, newest first, guarded by
// one recursive lock. dsound_init opens the device and starts a looping silent buffer;
// dsbuf_create adds buffers to the list, the other dsbuf calls act on one buffer, and
// dsound_shutdown releases whatever is still listed before it closes the device. The lock must be
// recursive, because start-up and shutdown call the dsbuf functions while they already hold it.
bool active = false;
// Stays set after a failed start, so later dsound_init calls return -1 without a second warning
// box.
bool failed = false;
// The exit handler is registered once per process, even when the device is shut down and started
// again.
bool registered = false;
bool fail_next = false;
TSoundBuffer* buffer_list = nullptr;
TSoundBuffer* keepalive = nullptr;
void (*shutdown_hook)() = nullptr;

// The output formats tried in order; host/audio converts whatever the driver wants, so the
// first one always stands.
struct OutFormat {
  uint32_t rate;
  int channels;
};
constexpr OutFormat kFormats[] = {{44100, 2}, {22050, 2}, {22050, 1}};

const char* msg_init_failed() {
  return cp932_text("DirectSoundのイニシャライズに失敗しました");
}

void at_exit() { dsound_shutdown(); }

// Uses up a requested test failure first, so one request fails one start. Otherwise the host must
// open and run at the first format of the table.
bool open_device() {
  if (fail_next) {
    fail_next = false;
    return false;
  }
  if (host_audio_open() != 0) return false;
  return kFormats[0].rate == HOST_AUDIO_RATE && kFormats[0].channels == 2;
}

}  // namespace

// The mutex is never deleted, so it still exists when the exit handler takes it.
std::recursive_mutex& dsound_lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// The first block decides the state under the lock; the lock is dropped before the warning box, so
// other threads can use it while the box is up.
int dsound_init() {
  {
    std::lock_guard<std::recursive_mutex> g(dsound_lock());
    if (active) return 0;
    if (failed) return -1;
    if (!registered) {
      registered = true;
      std::atexit(at_exit);
    }
    if (!open_device()) {
      failed = true;
    } else {
      active = true;
    }
  }
  if (!active) {
    warning_box("%s", msg_init_failed());
    return 1;
  }
  std::vector<uint8_t> silence(DSOUND_KEEPALIVE_BYTES, 0);
  WaveFormat f = wave_pcm16(kFormats[0].channels, kFormats[0].rate);
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  // The samples are copied, so the local vector may go away. If no buffer can be made, keepalive
  // stays null, the restart does nothing and the device still counts as up.
  keepalive = dsbuf_create(silence.data(), DSOUND_KEEPALIVE_BYTES, f);
  dsbuf_restart(keepalive, 1);
  return 0;
}

int dsound_is_active() {
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  return active ? 1 : 0;
}

void dsound_shutdown() {
  if (!dsound_is_active()) return;
  // The streams let go of their buffers first (their lock comes before the device's).
  if (shutdown_hook) shutdown_hook();
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  // Checked again because another thread may have finished the shutdown while the hook ran without
  // the lock.
  if (!active) return;
  active = false;
  // Each release unlinks the head, which moves buffer_list on until it is null. The keep-alive
  // buffer goes the same way.
  while (buffer_list) {
    dsbuf_release(buffer_list);
    host_sleep_ms(0);
  }
  keepalive = nullptr;
  host_audio_close();
}

TSoundBuffer* dsbuf_create(const void* data, uint32_t bytes, const WaveFormat& format) {
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  // Only plain PCM (tag 1) is accepted; compressed data has to be decoded before it comes here.
  if (format.tag != 1 || !data) return nullptr;
  HostAudioFormat hf;
  hf.rate = format.rate;
  hf.channels = format.channels;
  hf.bits = format.bits;
  HostAudioBuffer* hb = host_audio_buffer_create(hf, bytes);
  if (!hb) return nullptr;
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  if (!host_audio_lock(hb, 0, bytes, &p1, &n1, &p2, &n2)) {
    host_audio_buffer_release(hb);
    return nullptr;
  }
  std::memcpy(p1, data, n1);
  // When the lock returns two regions, the second continues the data where the first ended, at n1.
  if (p2) std::memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2);
  host_audio_unlock(hb);
  auto* b = new TSoundBuffer;
  b->buffer = hb;
  b->next = buffer_list;
  if (buffer_list) buffer_list->prev = b;
  buffer_list = b;
  return b;
}

void dsbuf_release(TSoundBuffer* buf) {
  if (!buf) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  if (buf->prev) buf->prev->next = buf->next;
  else buffer_list = buf->next;
  if (buf->next) buf->next->prev = buf->prev;
  // Keeps dsound_keepalive from returning a freed buffer.
  if (buf == keepalive) keepalive = nullptr;
  host_audio_buffer_release(buf->buffer);
  delete buf;
}

void dsbuf_restart(TSoundBuffer* buf, int looping) {
  if (!buf) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  host_audio_set_position(buf->buffer, 0);
  host_audio_play(buf->buffer, looping != 0);
}

void dsbuf_play(TSoundBuffer* buf, int looping) {
  if (!buf) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  host_audio_play(buf->buffer, looping != 0);
}

void dsbuf_stop(TSoundBuffer* buf) {
  if (!buf) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  host_audio_stop(buf->buffer);
}

void dsbuf_set_volume(TSoundBuffer* buf, int32_t v) {
  if (!buf) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  // With last_volume 0, a second 0 is sent as -1, and a third as 0 again. At -10000 the step goes
  // up to -9999, since -10001 would leave the range. A new buffer starts at 0, so a first call
  // with 0 sends -1.
  if (v == buf->last_volume) v = buf->last_volume - 1 < -10000 ? buf->last_volume + 1 : buf->last_volume - 1;
  host_audio_set_volume(buf->buffer, v);
  buf->last_volume = v;
}

void dsbuf_set_pan(TSoundBuffer* buf, int32_t pan) {
  if (!buf) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  host_audio_set_pan(buf->buffer, pan);
}

void dsbuf_set_frequency(TSoundBuffer* buf, int32_t hz) {
  if (!buf || hz < 0) return;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  host_audio_set_frequency(buf->buffer, static_cast<uint32_t>(hz));
}

bool dsbuf_position(TSoundBuffer* buf, uint32_t* play) {
  if (!buf) return false;
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  *play = host_audio_position(buf->buffer);
  return true;
}

// After a true result the same thread must call dsbuf_unlock, as the device lock is still held.
// After false nothing is held and there is nothing to unlock.
bool dsbuf_lock(TSoundBuffer* buf, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                uint32_t* n2) {
  if (!buf) return false;
  // The device lock stays held with the mixer's until the unlock, so every thread takes the
  // two in the same order.
  dsound_lock().lock();
  if (host_audio_lock(buf->buffer, offset, bytes, p1, n1, p2, n2)) return true;
  dsound_lock().unlock();
  return false;
}

bool dsbuf_unlock(TSoundBuffer* buf) {
  if (!buf) return false;
  host_audio_unlock(buf->buffer);
  dsound_lock().unlock();
  return true;
}

int32_t volume_to_db(int32_t level, int32_t full) {
  if (full <= 0) return 0;
  if (level <= 0) return -10000;
  // Half level, 50 of 100, gives 2000 * log10(0.5) = -602.06, returned as -602; 1 of 100 gives
  // -4000. A level above full would come out positive and is cut to 0 below.
  double db = 2000.0 * std::log10(static_cast<double>(level) / full);
  if (db <= -10000.0) return -10000;
  if (db >= 0.0) return 0;
  int32_t v = static_cast<int32_t>(db);  // toward zero
  return v <= -10000 ? -10000 : v;
}

TSoundBuffer* dsound_buffer_head() {
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  return buffer_list;
}

TSoundBuffer* dsound_keepalive() {
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  return keepalive;
}

// The request waits until a dsound_init really tries to open the device; calls that return early
// do not use it up.
void dsound_fail_next_start() { fail_next = true; }

void dsound_forget_failure() {
  std::lock_guard<std::recursive_mutex> g(dsound_lock());
  failed = false;
}

void dsound_set_shutdown_hook(void (*hook)()) { shutdown_hook = hook; }
