// Sound output: one SDL audio device (44,100 Hz, 16-bit stereo; SDL converts to what the
// driver wants) whose callback runs our own mixer over the sound buffers made here. A buffer
// holds 8-, 16- or 24-bit PCM of 1 to 8 channels, plays once or looping, reports its play
// cursor and is mixed with a volume in hundredths of a decibel, a pan and a frequency, as the
// engine's sound device expects of its buffers.
//
// The driver is SDL's choice or the one SDL_AUDIODRIVER names ("dummy" in tests, "disk" to
// capture the output to a file); without a sound card the dummy driver stands in. Every
// operation may be called from any thread; the mixer and the buffer operations share one lock.
#pragma once
#include <cstdint>

// Rate of the mixed output in Hz.
constexpr int HOST_AUDIO_RATE = 44100;
// Frequency limits of a buffer (0 means the buffer's own rate).
constexpr uint32_t HOST_AUDIO_FREQ_MIN = 100;
constexpr uint32_t HOST_AUDIO_FREQ_MAX = 200000;

struct HostAudioFormat {
  uint32_t rate = 0;  // frames per second, HOST_AUDIO_FREQ_MIN..MAX
  int channels = 0;   // 1..8
  int bits = 0;       // 8 (unsigned), 16 or 24 (signed)
};

struct HostAudioBuffer;

// Opens the output device: 0, or -1 when no driver can play (the reason is on stderr).
int host_audio_open();
// Closes the output device; buffers stay and keep their state.
void host_audio_close();
bool host_audio_is_open();
// Name of the running driver; "" while closed.
const char* host_audio_driver();

// A silent buffer of `bytes` bytes (whole frames) in the format, stopped at position 0; null
// for a format outside the limits or a size of no whole frame.
HostAudioBuffer* host_audio_buffer_create(const HostAudioFormat& f, uint32_t bytes);
void host_audio_buffer_release(HostAudioBuffer* b);
uint32_t host_audio_buffer_bytes(const HostAudioBuffer* b);

// Plays from the current position, once to the end or looping over the whole buffer.
void host_audio_play(HostAudioBuffer* b, bool looping);
void host_audio_stop(HostAudioBuffer* b);
bool host_audio_playing(const HostAudioBuffer* b);
// Moves the play cursor to a byte offset (rounded down to a frame).
void host_audio_set_position(HostAudioBuffer* b, uint32_t offset);
// The play cursor: offset of the next byte the mixer takes.
uint32_t host_audio_position(const HostAudioBuffer* b);

// Locks `bytes` bytes from `offset` for writing as one or two regions (the second is the wrap
// to the buffer's start; null and 0 when there is none). The mixer waits until the unlock.
// False, with nothing locked, when the range is not inside the buffer.
bool host_audio_lock(HostAudioBuffer* b, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1,
                     uint8_t** p2, uint32_t* n2);
void host_audio_unlock(HostAudioBuffer* b);

// Volume in hundredths of a decibel, -10000 (silent) .. 0; amplitude 10^(v / 2000).
void host_audio_set_volume(HostAudioBuffer* b, int hundredths);
// Pan -10000 (left only) .. 10000 (right only): only the other side is attenuated.
void host_audio_set_pan(HostAudioBuffer* b, int pan);
// Playback rate in Hz (0: the buffer's own); false, unchanged, outside the limits.
bool host_audio_set_frequency(HostAudioBuffer* b, uint32_t hz);

// Mixes every playing buffer into `frames` frames of interleaved 16-bit stereo at
// HOST_AUDIO_RATE, saturating, and moves their cursors on. The device's callback calls it;
// tests call it directly.
void host_audio_mix(int16_t* out, int frames);

// Test hook: while held, the device's callback plays silence and moves no cursor, so that only
// direct calls of host_audio_mix do.
void host_audio_hold_callback(bool held);
