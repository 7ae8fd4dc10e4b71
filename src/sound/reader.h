// The sound readers: RIFF WAVE files with PCM data (passed through) or Microsoft ADPCM data
// (decoded to 16-bit PCM), the pass logic shared with the Ogg reader (counted loops, the loop
// file, the queued file), and the chunks that the stream worker writes into a ring.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/stream.h"

// Chunk sizes of the readers.
constexpr int32_t WAV_PCM_CHUNK = 70560;    // PCM bytes read per chunk (before rounding)
constexpr int32_t WAV_CODED_CHUNK = 17640;  // coded bytes read per chunk (before rounding)

// How a pass ended.
enum SoundPassEnd : int {
  SOUND_PASS_REPEAT = 0,     // the same file plays again (end signalled)
  SOUND_PASS_QUEUED = 1,     // the queued file took over (end signalled)
  SOUND_PASS_LOOP_FILE = 2,  // the loop file took over (nothing signalled)
  SOUND_PASS_LAST = 3,       // the last data has been produced (end signalled)
};

// The end of a pass: counts a counted loop down, then switches to the queued file or the loop
// file, or decides between playing again and ending.
SoundPassEnd sound_pass_end(SoundPass& p);

// One step of a counted loop: a count of 1 becomes 0, any other count c becomes c - 1 with
// bit 30 set again; values without bit 30 stay.
int32_t sound_loop_countdown(int32_t loop);

// Opens a WAV file by resource name and reads its format and the place of its payload.
// -1 when the name has no ".wav"; 0 when format and payload were found; 1 otherwise. The real
// path is recorded in `path` (and `data_offset` set) only when `path` is empty.
int stream_open_wav(TStream& s, const char* name, char* path);

// What producing chunks did besides making data.
struct StreamFillEvents {
  bool pass_end = false;   // a pass ended with its end signalled (arm the end time)
  bool last_data = false;  // the last data has been produced (arm the stop time)
};

// The data for `count` chunks of a WAV stream: reads across pass ends (the pass logic) until
// count chunks are made or the last data came; unreadable or undecodable data is silence.
std::vector<uint8_t> stream_wav_produce(TStream& s, int count, StreamFillEvents& ev);

// Silence of `bytes` bytes for a format (0x80 for 8-bit samples, else 0).
std::vector<uint8_t> stream_silence(const WaveFormat& f, size_t bytes);

// Decodes Microsoft ADPCM blocks (format chunk `fmt`) to 16-bit PCM in `out` (room for
// `out_cap` bytes). Answers the bytes made; 0 on bad data (a predictor outside the table, a
// format that cannot be read, or too little room).
size_t msadpcm_decode(const std::vector<uint8_t>& fmt, const uint8_t* in, size_t in_bytes,
                      int16_t* out, size_t out_cap);

// Checks a format chunk: the fault it has, or null when it is sound.
const char* wave_format_fault(const std::vector<uint8_t>& fmt);

// The data for `count` chunks of a stream from whichever reader it has (WAV or Ogg); a stream
// without a readable format gives count chunks of silence.
std::vector<uint8_t> stream_read_chunks(TStream& s, int count, StreamFillEvents& ev);

// Queues a file on the readers' side: the names (lower-cased) and next loop value, loop value 1,
// and the same for an Ogg stream's reader.
void stream_reader_queue(TStream& s, const char* file, const char* loop_file, int32_t loop);

// Copies a name (cut to 259 bytes) and lower-cases it, leaving the second byte of a double-byte
// character alone.
void stream_copy_lower(char (&dst)[STREAM_NAME_MAX], const char* src);
