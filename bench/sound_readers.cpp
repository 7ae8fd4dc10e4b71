// 60 s of 44,100 Hz stereo sound through the readers as the stream worker reads it, 70,560-byte
// chunk by chunk: Ogg Vorbis through ogg_reader_read beside libvorbisfile's ov_read of the same
// file (target within 1.1x), and MS ADPCM through the WAV reader beside SDL_LoadWAV_RW decoding
// the same file (target within 1.5x).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <string>

#include "platform/resfs.h"
#include "sound/ogg.h"
#include "sound/reader.h"
#include "support/sound_writer.h"
#include "support/tree_builder.h"

namespace {

// Makes one minute of tone, stores it as an Ogg and a WAV file in a temporary folder, and times
// decoding each to its end. The reader benchmarks go through read_all and the resource folder; the
// reference ones decode the same bytes straight from memory. Rates count decoded bytes, about
// 2,646,000 frames x 4 = 10,584,000 a pass, so the two sides compare directly.
constexpr int kFrames = 44100 * 60;

struct Files {
  TempDir dir{"bench-sound"};
  std::string ogg, adpcm;
  Files() {
    std::vector<int16_t> tone = test_tone(kFrames, 2, 97);
    ogg = ogg_vorbis_file(2, 44100, tone_floats(tone), 0.4f);
    adpcm = wav_adpcm(tone, 2, 44100, 2048);
    tree_write(dir.path(), "m.ogg", ogg);
    tree_write(dir.path(), "m.wav", adpcm);
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
  }
};

Files& files() {
  // Built on the first call and kept for the whole process; the benchmarks call it ahead of their
  // timed loops, so encoding is not timed.
  static Files* f = new Files;
  return *f;
}

size_t read_all(const char* name) {
  TStream s;
  stream_copy_lower(s.pass.file, name);
  // Only -1 from the WAV open leads on to the Ogg open; another failure returns 0 bytes.
  int rc = stream_open_wav(s, s.pass.file, s.pass.file_path);
  if (rc == -1) rc = stream_open_ogg(s);
  if (rc != 0) return 0;
  size_t total = 0;
  StreamFillEvents ev;
  while (!ev.last_data) total += stream_read_chunks(s, 1, ev).size();
  ogg_reader_close(s.ogg_reader);
  return total;
}

void BM_OggReader(benchmark::State& st) {
  files();
  size_t bytes = 0;
  for (auto _ : st) bytes = read_all("m.ogg");
  st.SetBytesProcessed(int64_t(bytes * st.iterations()));
}

size_t ov_mem_read(void* ptr, size_t size, size_t n, void* src) {
  auto* p = static_cast<std::pair<const std::string*, size_t>*>(src);
  // Cut to what is left, so at the end of the file the result is 0, which vorbisfile takes as end
  // of data.
  size_t want = std::min(size * n, p->first->size() - p->second);
  std::memcpy(ptr, p->first->data() + p->second, want);
  p->second += want;
  return want / size;
}

void BM_OggVorbisfile(benchmark::State& st) {
  const std::string& file = files().ogg;
  size_t bytes = 0;
  std::vector<char> buf(70560);
  for (auto _ : st) {
    std::pair<const std::string*, size_t> src{&file, 0};
    OggVorbis_File vf;
    // Without a seek callback the stream is read forward only, and opening does not scan to the
    // end for the length.
    ov_callbacks cb{ov_mem_read, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) break;
    bytes = 0;
    int section;
    // Signed, because ov_read returns 0 at the end and a negative code on an error; both stop the
    // loop.
    long n;
    while ((n = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &section)) > 0) bytes += size_t(n);
    ov_clear(&vf);
  }
  st.SetBytesProcessed(int64_t(bytes * st.iterations()));
}

void BM_AdpcmReader(benchmark::State& st) {
  files();
  size_t bytes = 0;
  for (auto _ : st) bytes = read_all("m.wav");
  st.SetBytesProcessed(int64_t(bytes * st.iterations()));
}

void BM_AdpcmSdlLoadWav(benchmark::State& st) {
  const std::string& file = files().adpcm;
  size_t bytes = 0;
  for (auto _ : st) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) break;
    bytes = len;
    SDL_FreeWAV(buf);
  }
  st.SetBytesProcessed(int64_t(bytes * st.iterations()));
}

}  // namespace

BENCHMARK(BM_OggReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggVorbisfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmSdlLoadWav)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
