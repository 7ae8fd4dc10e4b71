// The Ogg Vorbis reader: decodes an Ogg stream's pages to interleaved 16-bit PCM through libogg
// and libvorbis, reading the file 4,096 bytes at a time afresh from its real path, and carries
// out the stream's passes as the WAV reader does.
#pragma once
#include <cstdint>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "sound/stream.h"

struct TOggReader {
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_info vi;
  vorbis_comment vc;
  ogg_sync_state oy;
  ogg_page og;
  ogg_stream_state os;
  ogg_packet op;
  SoundPass pass;
  std::vector<uint8_t> leftover;  // decoded bytes kept for the next read
  int32_t data_offset = 0;        // offset of the file's first byte in its real path
  int32_t consumed = 0;           // bytes of the file handed to the sync layer
  int32_t data_size = 0;          // the file's size
  int32_t ready = 0;              // 1 while the decoder states are set up
  int32_t at_end = 0;             // 1 once a pass has ended
};

// Bytes read from the file per block.
constexpr int32_t OGG_BLOCK = 4096;
// Bytes read and written per chunk of an Ogg stream.
constexpr int32_t OGG_CHUNK = 70560;

// Opens the file by resource name and reads its headers; null when it cannot.
TOggReader* ogg_reader_open(const char* file, const char* loop_file, int32_t loop);
// (Re)starts decoding at the beginning of the current file: 0, or 1 on failure.
int ogg_reader_headers(TOggReader* r);
// Queues a file: names, next loop value, loop value 1, at_end 0.
void ogg_reader_queue_next(TOggReader* r, const char* file, const char* loop_file, int32_t loop);
// The 16-bit PCM format of the stream.
void ogg_reader_format(const TOggReader* r, WaveFormat& f);
// Decoded 16-bit PCM for about n bytes (at most 4n); n bytes of silence after the last data or
// on a decoding error.
std::vector<uint8_t> ogg_reader_read(TOggReader* r, size_t n);
// 1 once a pass has ended; -1 without a reader.
int ogg_reader_at_end(const TOggReader* r);
// The loop value; -1 without a reader.
int ogg_reader_loop(const TOggReader* r);
// Releases the decoder states, the kept bytes and the reader.
void ogg_reader_close(TOggReader* r);

// Opens the stream's `file` as Ogg: -1 without ".ogg" in the name, 1 when the reader cannot be
// opened, 0 after setting the reader, the formats and the chunk sizes.
int stream_open_ogg(TStream& s);

// One decoded sample as 16 bits: trunc(x * 32767), clamped; NaN becomes 0.
inline int16_t ogg_sample_to_s16(float x) {
  float v = x * 32767.0f;
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(v);
}
