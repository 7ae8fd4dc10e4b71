// The PCM format record that sound buffers are made in, and the readers' view of a WAV file's
// "fmt " chunk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The 18-byte PCM format of a sound buffer (format tag, channels, rate, bytes per second, block
// align, bits per sample, extra size).
struct WaveFormat {
  uint16_t tag = 1;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avg_bytes = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint16_t extra = 0;
};

// A 16-bit PCM format of the given channels and rate.
WaveFormat wave_pcm16(int channels, uint32_t rate);

// Little-endian fields of a format chunk: 0 when the chunk is too short for the field.
uint16_t wave_u16(const std::vector<uint8_t>& fmt, size_t at);
uint32_t wave_u32(const std::vector<uint8_t>& fmt, size_t at);
