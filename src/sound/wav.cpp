// WAV reader: the chunk walk of a RIFF WAVE file, the chunk sizes of its formats, the data of
// a stream's chunks read afresh from the real path at every fill, and the pass logic that the
// Ogg reader shares.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/resfs.h"
#include "sound/log.h"
#include "sound/reader.h"

// Turns a WAV resource into PCM for a stream's ring. stream_open_wav walks the file's chunks and
// leaves the format, payload position and chunk sizes in the TStream record, so it must succeed
// before stream_wav_produce is called. Each produce call reads on from data_done, decodes where
// needed and, when the payload runs out, lets sound_pass_end pick the next pass, reopening the
// record on another file if the name changes.
WaveFormat wave_pcm16(int channels, uint32_t rate) {
  WaveFormat f;
  f.tag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = rate;
  f.block_align = static_cast<uint16_t>(2 * channels);
  // The product is formed in 64 bits and capped, so an extreme rate cannot wrap round to a small
  // byte rate.
  f.avg_bytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{f.block_align} * rate, UINT32_MAX));
  f.bits = 16;
  f.extra = 0;
  return f;
}

// A field beyond the end of the chunk reads as 0. An emptied format therefore has tag 0, which
// stream_wav_produce plays as silence.
uint16_t wave_u16(const std::vector<uint8_t>& fmt, size_t at) {
  return at + 2 > fmt.size() ? 0 : bytes_rd16(&fmt[at]);
}

uint32_t wave_u32(const std::vector<uint8_t>& fmt, size_t at) {
  return at + 4 > fmt.size() ? 0 : bytes_rd32(&fmt[at]);
}

// Returns null for a usable format. The later divisions by the block align rely on this check, as
// does every chunk holding at least one whole block.
const char* wave_format_fault(const std::vector<uint8_t>& fmt) {
  if (fmt.size() < 16) return "the format chunk is shorter than 16 bytes";
  uint16_t tag = wave_u16(fmt, 0), channels = wave_u16(fmt, 2), align = wave_u16(fmt, 12);
  if (channels < 1 || channels > 8) return "the channel count is not 1 to 8";
  if (wave_u32(fmt, 4) == 0) return "the sample rate is 0";
  if (align < 1) return "the block align is 0";
  if (align > (tag == 1 ? WAV_PCM_CHUNK : WAV_CODED_CHUNK)) return "the block align is larger than a chunk";
  if (tag == 2) {
    if (fmt.size() < 22) return "the ADPCM format is shorter than 22 bytes";
    // Only the low byte of the count is used. Seven pairs, for example, need 22 + 4 * 7 = 50
    // bytes.
    size_t pairs = wave_u16(fmt, 20) & 0xFF;
    if (22 + 4 * pairs > fmt.size()) return "the ADPCM coefficients lie outside the format chunk";
  }
  return nullptr;
}

// 8-bit PCM is unsigned, so its silence is the midpoint 0x80; wider samples are signed and rest at
// 0.
std::vector<uint8_t> stream_silence(const WaveFormat& f, size_t bytes) {
  return std::vector<uint8_t>(bytes, f.bits == 8 ? 0x80 : 0x00);
}

// Takes one pass off a counted value: 0x40000003 becomes 0x40000002, and 0x40000001 becomes plain
// 0, which ends the stream. Without bit 30 the value comes back unchanged, so a nonzero one
// repeats without end.
int32_t sound_loop_countdown(int32_t loop) {
  uint32_t v = static_cast<uint32_t>(loop);
  if (!(v & STREAM_LOOP_COUNTED)) return loop;
  uint32_t count = v & ~STREAM_LOOP_COUNTED;
  if (count == 1) return 0;
  return static_cast<int32_t>((count - 1) | STREAM_LOOP_COUNTED);
}

namespace {

void copy_name(char (&dst)[STREAM_NAME_MAX], const char* src) {
  std::snprintf(dst, sizeof dst, "%s", src);
}

// The output format and chunk sizes of a format chunk already checked.
void derive_chunks(TStream& s) {
  const std::vector<uint8_t>& fmt = s.src_format;
  uint16_t tag = wave_u16(fmt, 0), channels = wave_u16(fmt, 2), align = wave_u16(fmt, 12);
  uint32_t rate = wave_u32(fmt, 4);
  if (tag == 1) {
    s.chunk_in = WAV_PCM_CHUNK / align * align;
    s.chunk_out = s.chunk_in;
    WaveFormat f;
    f.tag = tag;
    f.channels = channels;
    f.rate = rate;
    f.avg_bytes = wave_u32(fmt, 8);
    // The stop time divides by the byte rate: a file that leaves it 0 gets the true one.
    if (f.avg_bytes == 0)
      f.avg_bytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{rate} * align, UINT32_MAX));
    f.block_align = align;
    f.bits = wave_u16(fmt, 14);
    f.extra = wave_u16(fmt, 16);
    s.out_format = f;
  } else {
    s.chunk_in = WAV_CODED_CHUNK / align * align;
    // Coded samples take 4 bits and decode to 16, so four output bytes per input byte is the upper
    // bound.
    s.chunk_out = 4 * s.chunk_in;
    s.out_format = wave_pcm16(channels, rate);
  }
}

bool read_exact(FILE* f, void* buf, size_t n) { return std::fread(buf, 1, n, f) == n; }

// The chunk walk of an open file; 0 on success, 1 with a log line on a failure.
int walk_chunks(TStream& s, FILE* f, const char* name, char* path) {
  // The opened resource may lie inside an archive, so the walk starts from the current position
  // and `end` is an offset in the real file.
  long start = std::ftell(f);
  int64_t end = start + fs_file_size(name);
  uint8_t riff[12];
  if (start < 0 || !read_exact(f, riff, sizeof riff)) return sound_log_fault(name, "the RIFF header is short"), 1;
  bool have_fmt = false;
  for (;;) {
    uint8_t hdr[8];
    if (!read_exact(f, hdr, sizeof hdr)) return sound_log_fault(name, "no data chunk was found"), 1;
    uint32_t size = bytes_rd32(hdr + 4);
    long pos = std::ftell(f);
    if (pos < 0) return 1;
    int64_t left = end - pos;
    if (std::memcmp(hdr, "fmt ", 4) == 0) {
      // Checked before the allocation, so a false size cannot ask for more memory than the
      // resource holds.
      if (size > left) return sound_log_fault(name, "the format chunk passes the end of the file"), 1;
      std::vector<uint8_t> fmt(size);
      if (!read_exact(f, fmt.data(), size)) return sound_log_fault(name, "the format chunk is short"), 1;
      if (const char* fault = wave_format_fault(fmt)) return sound_log_fault(name, fault), 1;
      s.src_format = std::move(fmt);
      have_fmt = true;
    } else if (std::memcmp(hdr, "data", 4) == 0) {
      if (!have_fmt) return sound_log_fault(name, "no format chunk comes before the data"), 1;
      // The path and data_offset are recorded together, and only while the path is empty. A caller
      // that moves a path field to another file must empty it first.
      if (!path[0]) {
        if (pos > INT32_MAX || !fs_locate(name, path, STREAM_NAME_MAX))
          return sound_log_fault(name, "the file's real path cannot be recorded"), 1;
        s.data_offset = static_cast<int32_t>(pos);
      }
      uint16_t align = wave_u16(s.src_format, 12);
      // A payload cut short by the end of the file plays what it holds, so the stream ends.
      int64_t size_in_file = std::clamp<int64_t>(std::min<int64_t>(size, left), 0, INT32_MAX);
      // Drops a trailing partial block: 1003 bytes with a block align of 4 give 1000.
      s.data_size = static_cast<int32_t>(size_in_file / align * align);
      s.data_done = 0;
      derive_chunks(s);
      return 0;
    } else if (std::fseek(f, static_cast<long>(size), SEEK_CUR) != 0) {
      return sound_log_fault(name, "a chunk cannot be skipped"), 1;
    }
  }
}

// Bytes of the current pass's payload from the real path; 0 when it cannot be read.
size_t read_payload(const TStream& s, uint8_t* buf, size_t want) {
  const char* path = s.pass.in_loop_file ? s.pass.loop_file_path : s.pass.file_path;
  FILE* f = hostfs_fopen(path, "rb");
  if (!f) return 0;
  size_t n = 0;
  if (std::fseek(f, static_cast<long>(s.data_offset) + s.data_done, SEEK_SET) == 0)
    n = std::fread(buf, 1, want, f);
  std::fclose(f);
  return n;
}

void pad_silence(const TStream& s, std::vector<uint8_t>& out, size_t bytes) {
  if (out.size() < bytes) out.resize(bytes, s.out_format.bits == 8 ? 0x80 : 0x00);
}

}  // namespace

// Returns 0 on success, 1 on failure and -1 when the name does not contain ".wav".
int stream_open_wav(TStream& s, const char* name, char* path) {
  if (!std::strstr(name, ".wav")) return -1;
  FILE* f = fs_open(name, "rb");
  if (!f) return 1;
  int rc = walk_chunks(s, f, name, path);
  std::fclose(f);
  return rc;
}

// Counts the finished pass first, then chooses. With loop 0x40000002 and a loop file, the first
// pass leaves 0x40000001 and moves to the loop file; the end of that pass leaves 0 and is the
// last.
SoundPassEnd sound_pass_end(SoundPass& p) {
  p.loop = sound_loop_countdown(p.loop);
  // A queued file waits until the loop file is playing, if there is one. From then on it takes
  // over even when the loop value has just reached 0.
  if (p.next_file[0] && (!p.loop_file[0] || p.in_loop_file)) {
    p.loop = p.next_loop;
    copy_name(p.file, p.next_file);
    copy_name(p.loop_file, p.next_loop_file);
    p.next_file[0] = '\0';
    p.in_loop_file = 0;
    return SOUND_PASS_QUEUED;
  }
  if (p.loop_file[0] && !p.in_loop_file && p.loop != 0) {
    p.in_loop_file = 1;
    return SOUND_PASS_LOOP_FILE;
  }
  return p.loop == 0 ? SOUND_PASS_LAST : SOUND_PASS_REPEAT;
}

std::vector<uint8_t> stream_wav_produce(TStream& s, int count, StreamFillEvents& ev) {
  uint16_t tag = wave_u16(s.src_format, 0);
  std::vector<uint8_t> out;
  if (tag != 1 && tag != 2) return stream_silence(s.out_format, size_t(count) * size_t(s.chunk_out));
  // Counted in file bytes and allowed to span passes, so a repeat joins without a gap. With 4000
  // wanted and 1000 left of a 10000-byte pass, the first turn reads 1000, the second reads 3000
  // from the start, and data_done ends at 3000.
  const size_t target = size_t(count) * size_t(s.chunk_in);
  size_t got = 0;
  std::vector<uint8_t> raw;
  while (got < target) {
    size_t want = std::min<size_t>(target - got, size_t(std::max(0, s.data_size - s.data_done)));
    raw.resize(want);
    size_t n = want ? read_payload(s, raw.data(), want) : 0;
    if (want && n == 0) break;  // unreadable: silence for the rest
    bool undecodable = false;
    if (tag == 1) {
      out.insert(out.end(), raw.begin(), raw.begin() + n);
    } else if (n) {
      size_t at = out.size();
      // Makes room for the most the decoder can write; the resize after the call trims it to what
      // was made.
      out.resize(at + 4 * n);
      size_t made = msadpcm_decode(s.src_format, raw.data(), n,
                                   reinterpret_cast<int16_t*>(out.data() + at), 4 * n);
      out.resize(at + made);
      undecodable = made == 0;
      // Padded here because the return for a last pass below skips the padding at the end.
      if (undecodable) pad_silence(s, out, target);
    }
    s.data_done += static_cast<int32_t>(n);
    got += n;
    if (s.data_done >= s.data_size) {
      SoundPassEnd end = sound_pass_end(s.pass);
      s.data_done = 0;
      // Moving from the first file to its loop file is not reported as the end of a pass.
      if (end != SOUND_PASS_LOOP_FILE) ev.pass_end = true;
      if (end == SOUND_PASS_LAST) {
        ev.last_data = true;
        return out;
      }
      int rc = 0;
      if (end == SOUND_PASS_QUEUED) {
        // Both paths are emptied because the queued entry replaces both names; the reopening then
        // records the new path and offset.
        s.pass.file_path[0] = s.pass.loop_file_path[0] = '\0';
        rc = stream_open_wav(s, s.pass.file, s.pass.file_path);
      } else if (end == SOUND_PASS_LOOP_FILE) {
        rc = stream_open_wav(s, s.pass.loop_file, s.pass.loop_file_path);
      }
      // A file that cannot be opened at a switch plays silence until the stream is stopped.
      if (rc != 0) s.src_format.clear();
      // The new file may have another format, so the tag is read again before the next turn.
      tag = wave_u16(s.src_format, 0);
      // A pass without data ends the fill, so a looping file without samples cannot spin.
      if (n == 0 || (tag != 1 && tag != 2)) break;
    }
    if (undecodable) break;
  }
  pad_silence(s, out, target);
  return out;
}
