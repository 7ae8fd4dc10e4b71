// Our own mixer in an SDL2 audio callback. Buffers are plain byte arrays with a fixed-point
// play position (32.32 frames) that steps by rate / 44,100 for each output frame; the two
// frames around the position are interpolated linearly, scaled by the volume and pan gains
// and summed in floats, then saturated to 16 bits.
#include "host/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// Buffers join a linked list at creation, and each mix walks that list, adds the playing ones into
// a float accumulator and writes the clipped sums out. SDL's audio thread reaches the mix through
// the callback, while a direct call takes the same path without a device. The list, the cursors
// and the gains are shared with that thread, so code touching them holds the one mixer lock.
// Volume and pan are turned into gains when they are set, which spares the mixing loop any powers.
// Buffers do not depend on the device and may be made before it opens.
struct HostAudioBuffer {
  HostAudioFormat format;
  uint32_t block = 0;    // bytes per frame
  uint32_t frames = 0;
  std::vector<uint8_t> data;
  uint64_t pos = 0;      // 32.32 frames
  bool playing = false;
  bool looping = false;
  int volume = 0;
  int pan = 0;
  uint32_t freq = 0;
  float gain_l = 1, gain_r = 1;
  HostAudioBuffer* prev = nullptr;
  HostAudioBuffer* next = nullptr;
};

namespace {

// Recursive because the callback already holds it when host_audio_mix takes it again, and because
// a thread between host_audio_lock and host_audio_unlock may call other buffer functions. Never
// destroyed, so a callback running during exit still finds it.
std::recursive_mutex& mix_lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

HostAudioBuffer* buffers = nullptr;
SDL_AudioDeviceID device = 0;
bool held = false;
// The float sums of one mix (kept for the life of the process: the callback may still run
// while the program exits).
std::vector<float>& acc_buffer() {
  static auto* v = new std::vector<float>;
  return *v;
}
char driver_name[64] = "";

float db_gain(int hundredths) {
  if (hundredths <= -10000) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  // Amplitude falls tenfold per 2000 hundredths: -2000 gives 0.1. The floor at -10000 is a true
  // zero, not 0.00001.
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

void update_gains(HostAudioBuffer* b) {
  float v = db_gain(b->volume);
  // A positive pan turns down the left side and a negative one the right. With volume -2000 and
  // pan 2000, left is 0.1 * 0.1 = 0.01 and right stays 0.1.
  b->gain_l = v * (b->pan > 0 ? db_gain(-b->pan) : 1.0f);
  b->gain_r = v * (b->pan < 0 ? db_gain(b->pan) : 1.0f);
}

// One sample of a frame as a float in 16-bit units.
inline float sample_at(const uint8_t* p, int bits) {
  switch (bits) {
    case 8: return (static_cast<int>(p[0]) - 128) * 256.0f;
    case 16: return static_cast<int16_t>(p[0] | p[1] << 8);
    // The three bytes fill the top of a 32-bit word so that the sign bit lands in place; the
    // division keeps the low byte as a fraction. Bytes 00 00 80 give -32768.
    default: return static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) / 65536.0f;
  }
}

// The left and right value of a frame: mono goes to both sides; with more channels the even
// ones are averaged to the left and the odd ones to the right.
inline void frame_lr(const HostAudioBuffer* b, uint32_t f, float& l, float& r) {
  const uint8_t* p = b->data.data() + size_t(f) * b->block;
  const int ch = b->format.channels, bits = b->format.bits, bytes = bits / 8;
  if (ch == 1) {
    l = r = sample_at(p, bits);
    return;
  }
  if (ch == 2) {
    l = sample_at(p, bits);
    r = sample_at(p + bytes, bits);
    return;
  }
  float sl = 0, sr = 0;
  for (int c = 0; c < ch; c++) (c % 2 ? sr : sl) += sample_at(p + c * bytes, bits);
  // Each side is divided by its own channel count: with 3 channels, left averages two and right
  // has one. Mono has returned earlier, so ch / 2 is not zero here.
  l = sl / float((ch + 1) / 2);
  r = sr / float(ch / 2);
}

// Mixes one buffer into acc; stops a play-once buffer at its end.
void mix_one(HostAudioBuffer* b, float* out, int frames) {
  const uint32_t rate = b->freq ? b->freq : b->format.rate;
  // A 22,050 Hz buffer steps by 0x80000000, half a frame, so every second output frame lies midway
  // between two source frames.
  const uint64_t step = (uint64_t{rate} << 32) / HOST_AUDIO_RATE;
  const uint64_t end = uint64_t{b->frames} << 32;
  const float gl = b->gain_l, gr = b->gain_r;
  uint64_t pos = b->pos;
  const bool fast = b->format.bits == 16 && b->format.channels == 2;
  const int16_t* s16 = reinterpret_cast<const int16_t*>(b->data.data());
  for (int i = 0; i < frames; i++) {
    if (pos >= end) {
      if (!b->looping) {
        b->playing = false;
        // The cursor rewinds so that the next play starts from the beginning; the rest of this
        // block gets nothing from the buffer.
        pos = 0;
        break;
      }
      // The remainder keeps the overshoot past the end, so a loop stays in time. end is not zero,
      // since host_audio_mix skips buffers without frames.
      pos %= end;
    }
    const uint32_t f0 = static_cast<uint32_t>(pos >> 32);
    uint32_t f1 = f0 + 1;
    // At the last frame a loop blends towards frame 0 to join smoothly, while a play-once buffer
    // holds its last value.
    if (f1 >= b->frames) f1 = b->looping ? 0 : f0;
    const float t = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
    float l0, r0, l1, r1;
    if (fast) {
      l0 = s16[2 * f0];
      r0 = s16[2 * f0 + 1];
      l1 = s16[2 * f1];
      r1 = s16[2 * f1 + 1];
    } else {
      frame_lr(b, f0, l0, r0);
      frame_lr(b, f1, l1, r1);
    }
    out[2 * i] += (l0 + (l1 - l0) * t) * gl;
    out[2 * i + 1] += (r0 + (r1 - r0) * t) * gr;
    pos += step;
  }
  b->pos = pos;
}

void SDLCALL callback(void*, Uint8* stream, int len) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  if (held) {
    std::memset(stream, 0, size_t(len));
    return;
  }
  host_audio_mix(reinterpret_cast<int16_t*>(stream), len / 4);
}

// Starts the named driver (null: SDL's choice, which honours SDL_AUDIODRIVER) and opens the
// device on it.
int open_with(const char* driver) {
  if (SDL_AudioInit(driver) != 0) return -1;
  SDL_AudioSpec want{}, have{};
  want.freq = HOST_AUDIO_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  // The final 0 allows no format changes, so the callback can count on 4 bytes per frame whatever
  // the hardware uses.
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_AudioQuit();
    return -1;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  std::snprintf(driver_name, sizeof driver_name, "%s", name ? name : "");
  // SDL opens devices paused; callbacks start here.
  SDL_PauseAudioDevice(device, 0);
  return 0;
}

}  // namespace

int host_audio_open() {
  if (device) return 0;
  // An empty variable counts as unset. The dummy fallback applies only then: a driver named
  // explicitly that fails makes the open fail.
  const char* named = std::getenv("SDL_AUDIODRIVER");
  if (open_with(named && *named ? named : nullptr) == 0) return 0;
  std::fprintf(stderr, "velmar: sound output cannot be opened (%s)\n", SDL_GetError());
  // Without a sound card the program still keeps time with the dummy driver.
  if ((!named || !*named) && open_with("dummy") == 0) return 0;
  return -1;
}

void host_audio_close() {
  if (!device) return;
  // Called without the mixer lock: SDL waits for a running callback to finish, and that callback
  // may need the lock.
  SDL_CloseAudioDevice(device);
  device = 0;
  SDL_AudioQuit();
  driver_name[0] = '\0';
}

bool host_audio_is_open() { return device != 0; }
const char* host_audio_driver() { return driver_name; }

HostAudioBuffer* host_audio_buffer_create(const HostAudioFormat& f, uint32_t bytes) {
  if (f.channels < 1 || f.channels > 8) return nullptr;
  if (f.bits != 8 && f.bits != 16 && f.bits != 24) return nullptr;
  if (f.rate < HOST_AUDIO_FREQ_MIN || f.rate > HOST_AUDIO_FREQ_MAX) return nullptr;
  const uint32_t block = uint32_t(f.channels) * uint32_t(f.bits / 8);
  if (bytes < block) return nullptr;
  auto* b = new HostAudioBuffer;
  b->format = f;
  b->block = block;
  b->frames = bytes / block;
  // Unsigned 8-bit samples are silent at their midpoint, 0x80.
  b->data.assign(bytes, f.bits == 8 ? 0x80 : 0);
  update_gains(b);
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  b->next = buffers;
  if (buffers) buffers->prev = b;
  buffers = b;
  return b;
}

void host_audio_buffer_release(HostAudioBuffer* b) {
  if (!b) return;
  {
    // Holding the lock means no mix is walking the list; once unlinked, the buffer can be deleted
    // outside it.
    std::lock_guard<std::recursive_mutex> g(mix_lock());
    if (b->prev) b->prev->next = b->next;
    else buffers = b->next;
    if (b->next) b->next->prev = b->prev;
  }
  delete b;
}

uint32_t host_audio_buffer_bytes(const HostAudioBuffer* b) { return b ? uint32_t(b->data.size()) : 0; }

void host_audio_play(HostAudioBuffer* b, bool looping) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  b->playing = true;
  b->looping = looping;
}

void host_audio_stop(HostAudioBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  b->playing = false;
}

bool host_audio_playing(const HostAudioBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  return b->playing;
}

void host_audio_set_position(HostAudioBuffer* b, uint32_t offset) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  uint32_t f = offset / b->block;
  b->pos = uint64_t{f < b->frames ? f : 0} << 32;
}

uint32_t host_audio_position(const HostAudioBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  uint32_t f = static_cast<uint32_t>(b->pos >> 32);
  // A cursor may rest at or past the end between mixes, because wrapping waits for the next output
  // frame; it is reported as 0.
  return (f < b->frames ? f : 0) * b->block;
}

bool host_audio_lock(HostAudioBuffer* b, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1,
                     uint8_t** p2, uint32_t* n2) {
  const uint32_t size = uint32_t(b->data.size());
  if (offset >= size || bytes > size || bytes == 0) return false;
  // The mutex belongs to the calling thread, so that same thread must unlock, once per successful
  // lock and not after a false return.
  mix_lock().lock();  // held until host_audio_unlock
  // With 100 bytes, offset 80 and a request for 30, the first region has 20 bytes and the second
  // 10 from the start.
  uint32_t first = std::min(bytes, size - offset);
  *p1 = b->data.data() + offset;
  *n1 = first;
  *p2 = bytes > first ? b->data.data() : nullptr;
  *n2 = bytes - first;
  return true;
}

void host_audio_unlock(HostAudioBuffer*) { mix_lock().unlock(); }

void host_audio_set_volume(HostAudioBuffer* b, int hundredths) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  b->volume = std::clamp(hundredths, -10000, 0);
  update_gains(b);
}

void host_audio_set_pan(HostAudioBuffer* b, int pan) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  b->pan = std::clamp(pan, -10000, 10000);
  update_gains(b);
}

bool host_audio_set_frequency(HostAudioBuffer* b, uint32_t hz) {
  if (hz != 0 && (hz < HOST_AUDIO_FREQ_MIN || hz > HOST_AUDIO_FREQ_MAX)) return false;
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  b->freq = hz;
  return true;
}

void host_audio_mix(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  std::vector<float>& acc = acc_buffer();
  acc.assign(size_t(frames) * 2, 0.0f);
  for (HostAudioBuffer* b = buffers; b; b = b->next)
    if (b->playing && b->frames) mix_one(b, acc.data(), frames);
  for (size_t i = 0; i < acc.size(); i++) {
    float v = acc[i];
    // Clipping comes after all buffers are summed, so 30000 + 10000 - 15000 still gives 25000. The
    // limits are tested before the narrowing cast, which would otherwise wrap.
    out[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : static_cast<int16_t>(std::lrintf(v));
  }
}

void host_audio_hold_callback(bool on) {
  std::lock_guard<std::recursive_mutex> g(mix_lock());
  held = on;
}
