// Sound writers for tests: see sound_writer.h.
#include "support/sound_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "platform/bytes.h"

namespace {

// Predictor weights in 1/256 units: a prediction is (newest * first + older * second) >> 8. Pair 0
// repeats the newest sample; pair 1 extends the line, so 90 then 100 predicts 110.
constexpr int kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
// Step factors in 1/256 units, indexed by the low four bits of a code, so entries 8 to 15 belong
// to codes -8 to -1: code -8 triples the step, code 0 shrinks it to about 0.9.
constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

}  // namespace

std::string wav_file(const std::vector<WavChunk>& chunks) {
  std::string body = "WAVE";
  for (const WavChunk& c : chunks) {
    body += c.id.substr(0, 4);
    bytes_push32(body, c.size < 0 ? uint32_t(c.data.size()) : uint32_t(c.size));
    body += c.data;
  }
  std::string out = "RIFF";
  // Counts the bytes really present, "WAVE" included, whatever sizes the chunks claim: one chunk
  // with 16 data bytes gives 4 + 8 + 16 = 28.
  bytes_push32(out, uint32_t(body.size()));
  return out + body;
}

std::string wav_fmt_pcm(int channels, uint32_t rate, int bits, int64_t avg_bytes) {
  std::string f;
  int align = channels * ((bits + 7) / 8);
  bytes_push16(f, 1);
  bytes_push16(f, uint32_t(channels));
  bytes_push32(f, rate);
  bytes_push32(f, avg_bytes < 0 ? rate * uint32_t(align) : uint32_t(avg_bytes));
  bytes_push16(f, uint32_t(align));
  bytes_push16(f, uint32_t(bits));
  return f;
}

// A channel's header takes 7 bytes and already holds two samples; each later byte carries two
// codes. 256 bytes give 249 * 2 + 2 = 500 frames in mono and 242 * 2 / 2 + 2 = 244 in stereo.
int msadpcm_frames_per_block(int channels, int block_align) {
  return (block_align - 7 * channels) * 2 / channels + 2;
}

std::string wav_fmt_adpcm(int channels, uint32_t rate, int block_align, int samples_per_block, int pairs) {
  std::string f;
  bytes_push16(f, 2);
  bytes_push16(f, uint32_t(channels));
  bytes_push32(f, rate);
  // The product is taken in 64 bits so that it cannot wrap, and a frame count below 1 divides by
  // 1.
  bytes_push32(f, uint32_t(uint64_t(rate) * block_align / std::max(1, samples_per_block)));
  bytes_push16(f, uint32_t(block_align));
  bytes_push16(f, 4);
  // Size of the extension that follows: two 16-bit fields and 4 bytes per pair, 32 for seven
  // pairs.
  bytes_push16(f, 4 + 4 * uint32_t(pairs));
  bytes_push16(f, uint32_t(samples_per_block));
  bytes_push16(f, uint32_t(pairs));
  for (int i = 0; i < pairs; i++) {
    bytes_push16(f, uint16_t(kCoef[i % 7][0]));
    bytes_push16(f, uint16_t(kCoef[i % 7][1]));
  }
  return f;
}

std::string wav_pcm(int channels, uint32_t rate, int bits, const std::string& data) {
  return wav_file({{"fmt ", wav_fmt_pcm(channels, rate, bits)}, {"data", data}});
}

// Fields are grouped by kind, not by channel: stereo has both predictors, both deltas, both newer
// samples, then both older ones, 14 bytes before the codes.
std::string msadpcm_block(const std::vector<AdpcmHeader>& channels, const std::string& codes) {
  std::string b;
  for (const AdpcmHeader& h : channels) b.push_back(char(h.predictor));
  for (const AdpcmHeader& h : channels) bytes_push16(b, uint16_t(h.delta));
  for (const AdpcmHeader& h : channels) bytes_push16(b, uint16_t(h.sample1));
  for (const AdpcmHeader& h : channels) bytes_push16(b, uint16_t(h.sample2));
  return b + codes;
}

std::string msadpcm_encode(const std::vector<int16_t>& samples, int channels, int block_align) {
  const int per_block = msadpcm_frames_per_block(channels, block_align);
  const size_t frames = samples.size() / size_t(channels);
  std::string out;
  for (size_t f0 = 0; f0 < frames; f0 += size_t(per_block)) {
    // Frames past the end read as silence, which fills up the last block.
    auto at = [&](size_t f, int c) { return f < frames ? samples[f * size_t(channels) + size_t(c)] : int16_t(0); };
    const size_t nch = static_cast<size_t>(channels);
    std::vector<AdpcmHeader> hdr(nch);
    std::vector<int> s1(nch), s2(nch), delta(nch, 16);
    for (int c = 0; c < channels; c++) {
      s2[size_t(c)] = at(f0, c);
      s1[size_t(c)] = at(f0 + 1, c);
      hdr[size_t(c)] = {0, 16, int16_t(s1[size_t(c)]), int16_t(s2[size_t(c)])};
    }
    std::string codes;
    // -1 means that no half byte is waiting; the first code of a pair takes the high four bits.
    int nib = -1;
    for (int f = 2; f < per_block; f++) {
      for (int c = 0; c < channels; c++) {
        size_t ci = size_t(c);
        int pred = (s1[ci] * kCoef[0][0] + s2[ci] * kCoef[0][1]) >> 8;
        int want = at(f0 + size_t(f), c);
        // The error in whole steps, cut toward zero and held to a signed 4-bit range. With pred
        // 1000, want 1100 and a step of 16 the code is 6, v becomes 1096 and the step grows to 512
        // * 16 >> 8 = 32.
        int code = std::clamp((want - pred) / delta[ci], -8, 7);
        int v = std::clamp(pred + code * delta[ci], -32768, 32767);
        // The history takes the decoded value, not the wanted one, so that predictions match a
        // decoder's and errors do not build up.
        s2[ci] = s1[ci];
        s1[ci] = v;
        delta[ci] = int16_t((kAdapt[code & 15] * delta[ci]) >> 8);
        if (delta[ci] < 16) delta[ci] = 16;
        if (nib < 0) {
          nib = (code & 15) << 4;
        } else {
          codes.push_back(char(nib | (code & 15)));
          nib = -1;
        }
      }
    }
    if (nib >= 0) codes.push_back(char(nib));
    std::string block = msadpcm_block(hdr, codes);
    block.resize(size_t(block_align), '\0');
    out += block;
  }
  return out;
}

std::string wav_adpcm(const std::vector<int16_t>& samples, int channels, uint32_t rate, int block_align) {
  return wav_file({{"fmt ", wav_fmt_adpcm(channels, rate, block_align, msadpcm_frames_per_block(channels, block_align))},
                   {"data", msadpcm_encode(samples, channels, block_align)}});
}

std::vector<int16_t> test_tone(int frames, int channels, int period, int amplitude) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  // Each channel runs 17 frames ahead of the one before: with period 100, channel 0 peaks at frame
  // 25 and channel 1 at frame 8.
  for (int f = 0; f < frames; f++)
    for (int c = 0; c < channels; c++)
      s[size_t(f) * size_t(channels) + size_t(c)] =
          int16_t(amplitude * std::sin(2 * M_PI * (f + 17 * c) / period));
  return s;
}

std::string pcm_bytes(const std::vector<int16_t>& samples) {
  std::string s;
  s.reserve(samples.size() * 2);
  for (int16_t v : samples) bytes_push16(s, uint16_t(v));
  return s;
}

std::vector<float> tone_floats(const std::vector<int16_t>& samples) {
  std::vector<float> f(samples.size());
  for (size_t i = 0; i < samples.size(); i++) f[i] = samples[i] / 32768.0f;
  return f;
}

std::string ogg_vorbis_file(int channels, long rate, const std::vector<float>& samples, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    // The info struct is cleared even when the encoder refuses the settings; the caller then gets
    // an empty string.
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  std::string out;
  ogg_page og;
  ogg_packet op;
  auto flush_pages = [&](bool force) {
    // pageout hands over a page only once enough data has gathered; flush forces out whatever is
    // waiting.
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
      out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
    }
  };
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  // Vorbis audio must begin on a fresh page, so the three header packets are flushed out first.
  flush_pages(true);
  const size_t frames = samples.size() / size_t(channels);
  size_t done = 0;
  for (;;) {
    size_t take = std::min<size_t>(1024, frames - done);
    if (take == 0) {
      // Writing 0 frames marks the end of the stream. The loop below then drains the last blocks
      // before the break, also when there were no samples at all.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(take));
      for (size_t i = 0; i < take; i++)
        for (int c = 0; c < channels; c++) buf[c][i] = samples[(done + i) * size_t(channels) + size_t(c)];
      vorbis_analysis_wrote(&vd, int(take));
      done += take;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flush_pages(false);
      }
    }
    if (take == 0) break;
  }
  flush_pages(true);
  // Torn down in reverse order of setup: the block and the DSP state refer to the info struct,
  // which goes last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

namespace {
struct MemFile {
  const std::string* s;
  size_t pos;
};
size_t mem_read(void* ptr, size_t size, size_t n, void* src) {
  MemFile* m = static_cast<MemFile*>(src);
  // pos stays at or below the string's size, so the subtraction cannot wrap; at the end 0 bytes
  // are copied and 0 is returned.
  size_t want = std::min(size * n, m->s->size() - m->pos);
  std::memcpy(ptr, m->s->data() + m->pos, want);
  m->pos += want;
  return size ? want / size : 0;
}
}  // namespace

bool ogg_decode_float(const std::string& file, std::vector<float>& out, int* channels, long* rate) {
  MemFile m{&file, 0};
  OggVorbis_File vf;
  // Without a seek callback the file is read as a plain forward stream; no close callback is
  // needed, as the memory belongs to the caller.
  ov_callbacks cb{mem_read, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return false;
  vorbis_info* vi = ov_info(&vf, -1);
  int ch = vi->channels;
  if (channels) *channels = ch;
  if (rate) *rate = vi->rate;
  out.clear();
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    // A gap in the data is also reported as a negative value, so it fails the decode; out keeps
    // the samples read before it.
    if (n < 0) {
      ov_clear(&vf);
      return false;
    }
    if (n == 0) break;
    for (long i = 0; i < n; i++)
      for (int c = 0; c < ch; c++) out.push_back(pcm[c][i]);
  }
  ov_clear(&vf);
  return true;
}
