// Microsoft ADPCM: blocks of a 7-bytes-per-channel header and 4-bit codes, decoded to 16-bit
// PCM with the coefficient pairs of the format chunk.
#include <algorithm>

#include "platform/bytes.h"
#include "sound/reader.h"

namespace {

// Turns blocks of 4-bit codes into interleaved 16-bit samples. For each block, msadpcm_decode
// loads one Channel per audio channel from the header, writes the two samples stored there, then
// feeds the codes to step in turn. step predicts a sample from the previous two, corrects it by
// the code and adapts the step size through this table. As each header reloads the whole state,
// blocks decode independently.
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

int16_t rd16(const uint8_t* p) { return static_cast<int16_t>(bytes_rd16(p)); }

struct Channel {
  int coef1 = 0, coef2 = 0;
  int delta = 0;
  int sample1 = 0;  // the most recent sample
  int sample2 = 0;  // the one before it
};

// With coefficients 256 and 0, sample1 100, delta 16 and code 15, the prediction is 100, the code
// counts as -1 and the result is 84. The new delta, 230 * 16 >> 8 = 14, is raised to 16, so that
// the step size cannot shrink to nothing.
int16_t step(Channel& c, int code) {
  // Arithmetic shift of the prediction, as the format defines it (not a division).
  int64_t pred = (int64_t{c.sample1} * c.coef1 + int64_t{c.sample2} * c.coef2) >> 8;
  int signed_code = code >= 8 ? code - 16 : code;
  int64_t v = std::clamp<int64_t>(pred + int64_t{signed_code} * c.delta, -32768, 32767);
  c.sample2 = c.sample1;
  c.sample1 = static_cast<int>(v);
  c.delta = static_cast<int16_t>((kAdaptation[code & 15] * c.delta) >> 8);
  if (c.delta < 16) c.delta = 16;
  return static_cast<int16_t>(v);
}

}  // namespace

size_t msadpcm_decode(const std::vector<uint8_t>& fmt, const uint8_t* in, size_t in_bytes,
                      int16_t* out, size_t out_cap) {
  if (fmt.size() < 22) return 0;
  const int channels = wave_u16(fmt, 2) & 0xFF;
  const size_t align = wave_u16(fmt, 12);
  const size_t per_block = wave_u16(fmt, 18);
  const int pairs = wave_u16(fmt, 20) & 0xFF;
  // Coefficient pairs take 4 bytes each from offset 22, so 7 pairs need 50 bytes. The channel
  // limit matches the size of ch.
  if (channels < 1 || channels > 8 || align < 1 || 22 + 4 * size_t(pairs) > fmt.size()) return 0;
  const size_t out_cap_samples = out_cap / 2;
  const size_t header = 7 * size_t(channels);
  size_t produced = 0;  // samples (frames x channels)
  Channel ch[8];
  for (size_t start = 0; start + header <= in_bytes; start += align) {
    const uint8_t* b = in + start;
    const size_t block_end = std::min(in_bytes, start + align);
    for (int c = 0; c < channels; c++) {
      int pred = b[c];
      if (pred >= pairs) return 0;
      ch[c].coef1 = rd16(&fmt[22 + 4 * pred]);
      ch[c].coef2 = rd16(&fmt[24 + 4 * pred]);
      // For stereo the header holds predictors at 0, deltas at 2, sample1 at 6 and sample2 at 10,
      // 14 bytes in all.
      ch[c].delta = rd16(b + channels + 2 * c);
      ch[c].sample1 = rd16(b + 3 * channels + 2 * c);
      ch[c].sample2 = rd16(b + 5 * channels + 2 * c);
    }
    if (produced + 2 * size_t(channels) > out_cap_samples) return 0;
    // sample2 is the older one, so it is written first.
    for (int c = 0; c < channels; c++) out[produced++] = static_cast<int16_t>(ch[c].sample2);
    for (int c = 0; c < channels; c++) out[produced++] = static_cast<int16_t>(ch[c].sample1);
    size_t pos = start + header;
    bool have_low = false;
    uint8_t byte = 0;
    for (size_t frame = 2; frame < per_block; frame++) {
      if (!have_low && pos >= block_end) break;
      if (produced + size_t(channels) > out_cap_samples) return 0;
      bool whole = true;
      for (int c = 0; c < channels; c++) {
        int code;
        // The high half of a byte comes first. The low half waits in byte, for the next channel
        // or, in mono, for the next frame.
        if (have_low) {
          code = byte & 15;
          have_low = false;
        } else if (pos < block_end) {
          byte = in[pos++];
          code = byte >> 4;
          have_low = true;
        } else {
          whole = false;
          break;
        }
        out[produced + c] = step(ch[c], code);
      }
      // produced has not moved yet, so the samples already written for this frame are not counted.
      if (!whole) break;  // the codes ran out in the middle of a frame
      produced += channels;
    }
  }
  return produced * 2;
}
