// The sound device of the process: brought up once at start-up (and again after a movie shut
// it down), with a silent keep-alive buffer playing for its life; the buffers that streams
// play their rings in, every call on them under the device lock; and the conversion of the
// engine's volume levels into hundredths of a decibel.
#pragma once
#include <cstdint>
#include <mutex>

#include "sound/wave.h"

struct HostAudioBuffer;

// One sound buffer of the device.
struct TSoundBuffer {
  HostAudioBuffer* buffer = nullptr;
  int32_t last_volume = 0;  // the last volume set (hundredths of dB)
  TSoundBuffer* prev = nullptr;
  TSoundBuffer* next = nullptr;
};

// Size of the keep-alive buffer: one second of 44,100 Hz 16-bit stereo silence.
constexpr uint32_t DSOUND_KEEPALIVE_BYTES = 176400;

// Brings the device up: 0 when it is up (also when it already was); 1 on the first failure,
// after the warning box; -1 on every call after a failure.
int dsound_init();
// 1 while the device is up.
int dsound_is_active();
// Releases every buffer (streams first drop theirs) and closes the device; nothing when down.
void dsound_shutdown();
// The recursive lock of every buffer call, made on first use.
std::recursive_mutex& dsound_lock();

// A buffer of `bytes` bytes in the format holding that many bytes of data; none when it cannot
// be made or filled.
TSoundBuffer* dsbuf_create(const void* data, uint32_t bytes, const WaveFormat& format);
// Unlinks, releases and frees the buffer.
void dsbuf_release(TSoundBuffer* buf);
// Position 0, then play (looping when asked).
void dsbuf_restart(TSoundBuffer* buf, int looping);
// Plays from the current position.
void dsbuf_play(TSoundBuffer* buf, int looping);
void dsbuf_stop(TSoundBuffer* buf);
// Sets the volume; the same value twice in a row is sent one step apart, so that two
// consecutive calls never pass the same value.
void dsbuf_set_volume(TSoundBuffer* buf, int32_t hundredths);
void dsbuf_set_pan(TSoundBuffer* buf, int32_t pan);
void dsbuf_set_frequency(TSoundBuffer* buf, int32_t hz);
// The play cursor; false when it cannot be read.
bool dsbuf_position(TSoundBuffer* buf, uint32_t* play);
// Locks `bytes` bytes from `offset` as one or two regions; false when it cannot.
bool dsbuf_lock(TSoundBuffer* buf, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                uint32_t* n2);
// Unlocks what dsbuf_lock locked; false when it fails.
bool dsbuf_unlock(TSoundBuffer* buf);

// A level of 0..full as hundredths of a decibel: -10000 (silent) .. 0.
int32_t volume_to_db(int32_t level, int32_t full);

// The buffer at the head of the device's list (newest), for tests; null when none.
TSoundBuffer* dsound_buffer_head();
// The keep-alive buffer while the device is up.
TSoundBuffer* dsound_keepalive();

// Test hook: makes the next device start fail as a missing device would.
void dsound_fail_next_start();
// Test hook: forgets a failed start, so that the next dsound_init tries again.
void dsound_forget_failure();
// Called by dsound_shutdown before it releases the buffers, so that the stream player drops
// the buffers of its streams (null: nothing).
void dsound_set_shutdown_hook(void (*hook)());
