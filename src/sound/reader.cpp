// The readers as the stream worker sees them: one call for the next chunks whatever the file
// is, and the readers' side of queueing a file.
#include <cstring>

#include "host/cp932.h"
#include "sound/ogg.h"
#include "sound/reader.h"

std::vector<uint8_t> stream_read_chunks(TStream& s, int count, StreamFillEvents& ev) {
  size_t n = size_t(count) * size_t(s.chunk_out);
  if (s.ogg_reader) {
    std::vector<uint8_t> data = ogg_reader_read(s.ogg_reader, n);
    // Decoded bytes kept for the next read are still to come: the end is signalled after them.
    if (ogg_reader_at_end(s.ogg_reader) == 1 && s.ogg_reader->leftover.empty()) {
      ev.pass_end = true;
      if (ogg_reader_loop(s.ogg_reader) == 0) ev.last_data = true;
    }
    return data;
  }
  if (!s.src_format.empty()) return stream_wav_produce(s, count, ev);
  return stream_silence(s.out_format, n);
}

void stream_copy_lower(char (&dst)[STREAM_NAME_MAX], const char* src) {
  size_t i = 0;
  if (src) {
    for (; src[i] && i < STREAM_NAME_MAX - 1; i++) {
      unsigned char c = static_cast<unsigned char>(src[i]);
      if (cp932_is_lead(c) && src[i + 1] && i + 1 < STREAM_NAME_MAX - 1) {
        dst[i] = src[i];
        i++;
        dst[i] = src[i];
        continue;
      }
      if (cp932_is_lead(c)) break;  // no room for the second byte: cut before the character
      dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
  }
  dst[i] = '\0';
}

void stream_reader_queue(TStream& s, const char* file, const char* loop_file, int32_t loop) {
  stream_copy_lower(s.pass.next_file, file);
  stream_copy_lower(s.pass.next_loop_file, loop_file);
  s.pass.next_loop = loop;
  s.pass.loop = 1;
  if (s.ogg_reader) ogg_reader_queue_next(s.ogg_reader, s.pass.next_file, s.pass.next_loop_file, loop);
}
