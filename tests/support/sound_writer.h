// Sound files for tests, fuzz seeds and benchmarks: RIFF WAVE files from a list of chunks (so
// that every damage can be written on purpose), PCM and Microsoft ADPCM format chunks, ADPCM
// blocks built by hand or by a small encoder, and Ogg Vorbis files made with libvorbisenc.
// Files are returned as byte strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WavChunk {
  std::string id;    // four characters
  std::string data;  // written as is, no pad byte
  int64_t size = -1; // -1: the true size; any other value is written as given
};

// A RIFF WAVE file of the chunks in order.
std::string wav_file(const std::vector<WavChunk>& chunks);
// A PCM "fmt " payload (16 bytes; avg_bytes -1: the true byte rate).
std::string wav_fmt_pcm(int channels, uint32_t rate, int bits, int64_t avg_bytes = -1);
// A Microsoft ADPCM "fmt " payload with the seven standard coefficient pairs (pairs: how many
// of them are written and counted).
std::string wav_fmt_adpcm(int channels, uint32_t rate, int block_align, int samples_per_block, int pairs = 7);
// Frames of one ADPCM block holding block_align bytes.
int msadpcm_frames_per_block(int channels, int block_align);
// A PCM WAV file: "fmt " then "data".
std::string wav_pcm(int channels, uint32_t rate, int bits, const std::string& data);

// The header of one channel of an ADPCM block.
struct AdpcmHeader {
  uint8_t predictor;
  int16_t delta;
  int16_t sample1;  // the first sample (the most recent)
  int16_t sample2;  // the second sample (output first)
};
// One ADPCM block: the per-channel headers, then the code bytes as given.
std::string msadpcm_block(const std::vector<AdpcmHeader>& channels, const std::string& codes);
// Interleaved 16-bit samples encoded to ADPCM blocks (predictor 0 for every block).
std::string msadpcm_encode(const std::vector<int16_t>& samples, int channels, int block_align);
// An ADPCM WAV file of the samples.
std::string wav_adpcm(const std::vector<int16_t>& samples, int channels, uint32_t rate, int block_align);

// Interleaved test tone: a sine of the given period in frames, a different phase per channel.
std::vector<int16_t> test_tone(int frames, int channels, int period = 100, int amplitude = 12000);
// The samples as little-endian bytes.
std::string pcm_bytes(const std::vector<int16_t>& samples);

// An Ogg Vorbis file of interleaved float samples (quality -0.1 .. 1).
std::string ogg_vorbis_file(int channels, long rate, const std::vector<float>& samples, float quality = 0.3f);
// The same samples as floats from 16-bit ones.
std::vector<float> tone_floats(const std::vector<int16_t>& samples);
// Every sample of an Ogg Vorbis file as libvorbisfile's ov_read_float gives it, interleaved;
// false when the file cannot be decoded.
bool ogg_decode_float(const std::string& file, std::vector<float>& out, int* channels = nullptr,
                      long* rate = nullptr);
