// One second of output from 16 looping 16-bit stereo buffers, each with a volume, a pan and a
// frequency other than its own (so every frame is interpolated), through host_audio_mix,
// beside SDL_MixAudioFormat adding the same 16 buffers at their own rate with a volume
// (target within 2x).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/audio.h"
#include "support/sound_writer.h"

namespace {

constexpr int kBuffers = 16;
constexpr int kFrames = HOST_AUDIO_RATE;  // one second
constexpr int kBlock = 1024;              // frames per callback

struct Buffers {
  std::vector<HostAudioBuffer*> bufs;
  std::vector<std::vector<int16_t>> pcm;
  Buffers() {
    for (int i = 0; i < kBuffers; i++) {
      pcm.push_back(test_tone(2 * HOST_AUDIO_RATE, 2, 50 + i));
      HostAudioBuffer* b = host_audio_buffer_create({44100, 2, 16}, uint32_t(pcm.back().size() * 2));
      uint8_t *p1, *p2;
      uint32_t n1, n2;
      host_audio_lock(b, 0, host_audio_buffer_bytes(b), &p1, &n1, &p2, &n2);
      std::memcpy(p1, pcm.back().data(), n1);
      host_audio_unlock(b);
      host_audio_set_volume(b, -300 * (i % 5));
      host_audio_set_pan(b, (i % 3 - 1) * 2000);
      host_audio_set_frequency(b, 22050 + 1000 * uint32_t(i));
      host_audio_play(b, true);
      bufs.push_back(b);
    }
  }
};

void BM_MixSixteenStreams(benchmark::State& st) {
  static Buffers* b = new Buffers;
  (void)b;
  std::vector<int16_t> out(2 * kBlock);
  for (auto _ : st)
    for (int done = 0; done < kFrames; done += kBlock) {
      host_audio_mix(out.data(), kBlock);
      benchmark::DoNotOptimize(out.data());
    }
}

void BM_SdlMixAudioFormat(benchmark::State& st) {
  std::vector<std::vector<int16_t>> pcm;
  for (int i = 0; i < kBuffers; i++) pcm.push_back(test_tone(2 * HOST_AUDIO_RATE, 2, 50 + i));
  std::vector<int16_t> out(2 * kBlock);
  size_t pos = 0;
  for (auto _ : st)
    for (int done = 0; done < kFrames; done += kBlock) {
      std::fill(out.begin(), out.end(), 0);
      for (int i = 0; i < kBuffers; i++)
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(pcm[size_t(i)].data() + pos),
                           AUDIO_S16SYS, 4 * kBlock, 100);
      pos = (pos + 2 * kBlock) % (pcm[0].size() - 2 * kBlock);
      benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_MixSixteenStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlMixAudioFormat)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
