// Ogg Vorbis reader on libogg and libvorbis, following the reference decoder: the headers,
// then pages into the stream state, packets into the synthesis, samples out as 16 bits.
#include "sound/ogg.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host/fs.h"
#include "platform/resfs.h"
#include "sound/log.h"
#include "sound/reader.h"

namespace {

// Decodes an Ogg Vorbis file to 16-bit PCM on demand, without holding it open between reads.
// ogg_reader_open locates the file and has ogg_reader_headers set up the decoder; ogg_reader_read
// then moves blocks through pages and packets to samples. When a pass ends, sound_pass_end chooses
// between stopping and going on, and going on means releasing the decoder states and reading
// headers again. The consumed count is the only file position kept, and each header start sets it
// back to 0.
void copy_name(char (&dst)[STREAM_NAME_MAX], const char* src) {
  std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

// Records the real path (when the field is empty), offset and size of a file by name.
bool locate_file(TOggReader* r, const char* name, char* path) {
  FILE* f = fs_open(name, "rb");
  if (!f) return false;
  // The position right after opening is taken as the offset of the data inside the real file,
  // which read_block later opens directly.
  long pos = std::ftell(f);
  std::fclose(f);
  int64_t size = fs_file_size(name);
  if (pos < 0 || pos > INT32_MAX || size > INT32_MAX) return false;
  if (!path[0] && !fs_locate(name, path, STREAM_NAME_MAX)) return false;
  r->data_offset = static_cast<int32_t>(pos);
  r->data_size = static_cast<int32_t>(size);
  return true;
}

// Reads the next block of the file into the sync layer: the bytes read, or -1 when the file
// cannot be opened or gives fewer bytes than it should.
long read_block(TOggReader* r) {
  // A file of 10,000 bytes gives blocks of 4096, 4096 and 1808, then 0, which ogg_reader_read
  // takes as the end of the pass.
  long want = std::min<long>(OGG_BLOCK, long{r->data_size} - r->consumed);
  if (want < 0) want = 0;
  const char* path = r->pass.in_loop_file ? r->pass.loop_file_path : r->pass.file_path;
  FILE* f = hostfs_fopen(path, "rb");
  if (!f) return -1;
  long n = 0;
  char* buf = ogg_sync_buffer(&r->oy, OGG_BLOCK);
  if (buf && std::fseek(f, long{r->data_offset} + r->consumed, SEEK_SET) == 0)
    n = static_cast<long>(std::fread(buf, 1, static_cast<size_t>(want), f));
  std::fclose(f);
  if (!buf || n < want) return -1;
  r->consumed += static_cast<int32_t>(n);
  ogg_sync_wrote(&r->oy, n);
  return n;
}

// The block and synthesis states exist only while ready is set. They go before vorbis_info,
// because the synthesis state points to it.
void release_states(TOggReader* r) {
  ogg_stream_clear(&r->os);
  if (r->ready) {
    vorbis_block_clear(&r->vb);
    vorbis_dsp_clear(&r->vd);
  }
  vorbis_comment_clear(&r->vc);
  vorbis_info_clear(&r->vi);
  ogg_sync_clear(&r->oy);
  r->ready = 0;
}

// Interleaves the decoder's frames as 16-bit samples and releases them.
void take_samples(TOggReader* r, std::vector<uint8_t>& out) {
  const int channels = r->vi.channels;
  // Limits one turn to 2048 frames in stereo; the loop comes back for the rest.
  const int most = std::max(1, OGG_BLOCK / std::max(1, channels));
  float** pcm = nullptr;
  int frames;
  while ((frames = vorbis_synthesis_pcmout(&r->vd, &pcm)) > 0) {
    int take = std::min(frames, most);
    size_t at = out.size();
    size_t need = at + size_t(take) * size_t(channels) * 2;
    // Capacity grows in steps of 65536, so a need of 70,000 bytes reserves 131,072.
    if (need > out.capacity()) out.reserve((need / 65536 + 1) * 65536);
    out.resize(need);
    int16_t* dst = reinterpret_cast<int16_t*>(out.data() + at);
    for (int i = 0; i < take; i++)
      for (int c = 0; c < channels; c++) *dst++ = ogg_sample_to_s16(pcm[c][i]);
    // Without this the decoder would offer the same frames again and the loop would not end.
    vorbis_synthesis_read(&r->vd, take);
  }
}

}  // namespace

int ogg_reader_headers(TOggReader* r) {
  // Zeroed first because fail clears the stream state too, possibly before ogg_stream_init has
  // run.
  std::memset(&r->oy, 0, sizeof r->oy);
  std::memset(&r->os, 0, sizeof r->os);
  std::memset(&r->vi, 0, sizeof r->vi);
  std::memset(&r->vc, 0, sizeof r->vc);
  r->ready = 0;
  r->consumed = 0;
  ogg_sync_init(&r->oy);
  vorbis_info_init(&r->vi);
  vorbis_comment_init(&r->vc);
  auto fail = [&] {
    release_states(r);
    return 1;
  };
  if (read_block(r) <= 0) return fail();
  // The first page must be complete within the first block, or the file is refused.
  if (ogg_sync_pageout(&r->oy, &r->og) != 1) return fail();
  ogg_stream_init(&r->os, ogg_page_serialno(&r->og));
  if (ogg_stream_pagein(&r->os, &r->og) < 0) return fail();
  if (ogg_stream_packetout(&r->os, &r->op) != 1) return fail();
  if (vorbis_synthesis_headerin(&r->vi, &r->vc, &r->op) < 0) return fail();
  // Counts the comment and setup headers, which follow the identification header read above. They
  // can span several pages, so more blocks are read until both are in.
  int headers = 0;
  while (headers < 2) {
    while (headers < 2) {
      int res = ogg_sync_pageout(&r->oy, &r->og);
      if (res == 0) break;
      // A negative result means bytes were skipped to find the next page, so the search goes on.
      if (res < 0) continue;
      ogg_stream_pagein(&r->os, &r->og);
      while (headers < 2) {
        res = ogg_stream_packetout(&r->os, &r->op);
        if (res == 0) break;
        if (res < 0) return fail();
        if (vorbis_synthesis_headerin(&r->vi, &r->vc, &r->op) < 0) return fail();
        headers++;
      }
    }
    if (headers < 2 && read_block(r) <= 0) return fail();
  }
  // A result of 0 is fine here: a short file may already be in the sync layer completely.
  if (read_block(r) < 0) return fail();
  if (r->vi.channels < 1 || r->vi.rate < 1) return fail();
  if (vorbis_synthesis_init(&r->vd, &r->vi) != 0) return fail();
  vorbis_block_init(&r->vd, &r->vb);
  r->ready = 1;
  return 0;
}

TOggReader* ogg_reader_open(const char* file, const char* loop_file, int32_t loop) {
  TOggReader* r = new TOggReader();
  std::memset(&r->vd, 0, sizeof r->vd);
  std::memset(&r->vb, 0, sizeof r->vb);
  std::memset(&r->og, 0, sizeof r->og);
  std::memset(&r->op, 0, sizeof r->op);
  copy_name(r->pass.file, file);
  copy_name(r->pass.loop_file, loop_file);
  r->pass.loop = loop;
  if (!locate_file(r, file, r->pass.file_path)) {
    delete r;
    return nullptr;
  }
  if (ogg_reader_headers(r) != 0) {
    sound_log_fault(file, "the Ogg Vorbis headers cannot be read");
    // ogg_reader_headers has already released its states on failure, so only the reader itself is
    // left.
    delete r;
    return nullptr;
  }
  return r;
}

void ogg_reader_queue_next(TOggReader* r, const char* file, const char* loop_file, int32_t loop) {
  if (!r) return;
  copy_name(r->pass.next_file, file);
  copy_name(r->pass.next_loop_file, loop_file);
  r->pass.next_loop = loop;
  r->pass.loop = 1;
  // With the loop value not 0 and at_end cleared, the next read decodes on instead of returning
  // silence.
  r->at_end = 0;
}

void ogg_reader_format(const TOggReader* r, WaveFormat& f) {
  f = wave_pcm16(r->vi.channels, static_cast<uint32_t>(r->vi.rate));
}

// Returns leftovers first, without decoding, even when they are fewer than n bytes. Otherwise it
// decodes whole pages until n bytes are reached, crossing from one pass into the next where
// needed, and keeps what exceeds 4n for later.
std::vector<uint8_t> ogg_reader_read(TOggReader* r, size_t n) {
  std::vector<uint8_t> out;
  auto keep_rest = [&](std::vector<uint8_t>& data) {
    // With n = 1000 and 9000 bytes decoded, this read returns 4000 and keeps 5000; the next two
    // return 4000 and 1000.
    if (data.size() > 4 * n) {
      r->leftover.assign(data.begin() + static_cast<long>(4 * n), data.end());
      data.resize(4 * n);
    }
  };
  if (!r->leftover.empty()) {
    out.swap(r->leftover);
    keep_rest(out);
    return out;
  }
  if ((r->at_end && r->pass.loop == 0) || !r->ready) return std::vector<uint8_t>(n, 0);
  out.reserve(65536);
  bool failed = false;
  size_t pass_start = 0;  // bytes made before the current pass began
  while (out.size() < n && !failed) {
    int res = ogg_sync_pageout(&r->oy, &r->og);
    bool pass_end = false;
    // No complete page is buffered. A new block sends the loop round again, while the end of the
    // file ends the pass even without an end-of-stream page.
    if (res == 0) {
      long got = read_block(r);
      if (got < 0) failed = true;
      else if (got == 0) pass_end = true;
      if (!pass_end) continue;
    } else if (res < 0) {
      failed = true;
      continue;
    } else {
      if (ogg_stream_pagein(&r->os, &r->og) < 0) {
        failed = true;
        continue;
      }
      for (;;) {
        int pr = ogg_stream_packetout(&r->os, &r->op);
        if (pr == 0) break;
        if (pr < 0) {
          failed = true;
          break;
        }
        // A packet the synthesis rejects is skipped and does not fail the read.
        if (vorbis_synthesis(&r->vb, &r->op) == 0) vorbis_synthesis_blockin(&r->vd, &r->vb);
        take_samples(r, out);
      }
      if (failed) continue;
      pass_end = ogg_page_eos(&r->og) != 0;
    }
    if (!pass_end) continue;
    r->at_end = 1;
    SoundPassEnd end = sound_pass_end(r->pass);
    if (end == SOUND_PASS_LAST) break;
    // The old states must go before ogg_reader_headers, which zeroes them and would lose their
    // memory.
    release_states(r);
    bool located = true;
    if (end == SOUND_PASS_QUEUED) {
      // locate_file fills a path only when it is empty, so the old file's paths have to be cleared
      // for the queued one.
      r->pass.file_path[0] = r->pass.loop_file_path[0] = '\0';
      located = locate_file(r, r->pass.file, r->pass.file_path);
    } else if (end == SOUND_PASS_LOOP_FILE) {
      located = locate_file(r, r->pass.loop_file, r->pass.loop_file_path);
      r->at_end = 0;
    }
    // A file missing at a switch plays silence: no decoder is ready until the stream ends.
    if (!located || ogg_reader_headers(r) != 0) failed = true;
    // A pass without samples ends the read with silence, so a looping file without any
    // cannot keep the worker decoding headers.
    if (out.size() == pass_start) {
      out.resize(std::max(out.size(), n), 0);
      break;
    }
    pass_start = out.size();
  }
  // A failure also drops what this call had decoded so far; the caller gets n bytes of silence
  // instead.
  if (failed) return std::vector<uint8_t>(n, 0);
  keep_rest(out);
  return out;
}

int ogg_reader_at_end(const TOggReader* r) { return r ? r->at_end : -1; }
int ogg_reader_loop(const TOggReader* r) { return r ? r->pass.loop : -1; }

void ogg_reader_close(TOggReader* r) {
  if (!r) return;
  // When ready is 0 the states were already released, by a failed header read or at a switch of
  // files.
  if (r->ready) release_states(r);
  delete r;
}

int stream_open_ogg(TStream& s) {
  if (!std::strstr(s.pass.file, ".ogg")) return -1;
  TOggReader* r = ogg_reader_open(s.pass.file, s.pass.loop_file, s.pass.loop);
  if (!r) return 1;
  s.ogg_reader = r;
  ogg_reader_format(r, s.out_format);
  // Builds an 18-byte little-endian format chunk that describes the decoded PCM, not the Ogg data.
  s.src_format.resize(18);
  const WaveFormat& f = s.out_format;
  uint8_t* p = s.src_format.data();
  auto put16 = [&](size_t at, uint16_t v) { p[at] = uint8_t(v); p[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, uint16_t(v)); put16(at + 2, uint16_t(v >> 16)); };
  put16(0, f.tag);
  put16(2, f.channels);
  put32(4, f.rate);
  put32(8, f.avg_bytes);
  put16(12, f.block_align);
  put16(14, f.bits);
  put16(16, f.extra);
  // Both sizes are equal because the reader already delivers PCM.
  s.chunk_in = s.chunk_out = OGG_CHUNK;
  return 0;
}
