// The stream player: every sound is one stream, a record made and steered by the main thread
// through integer ids (never reused, 0 meaning none) and served by one worker thread, which
// opens the file through the readers, keeps a looping ring buffer filled, applies volume, pan,
// frequency, pause and fades, notices when the sound has been heard to its end and frees the
// record. The main thread only writes requests into the record; the worker carries them out at
// its next visit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/stream.h"

// Bytes of a stream's ring: eight seconds of 44,100 Hz 16-bit stereo, twenty 70,560-byte chunks.
constexpr uint32_t STREAM_RING_BYTES = 1411200;
// A ring with this many free bytes or more gets a chunk: six chunks or less are queued.
constexpr uint32_t STREAM_REFILL_FREE = 987840;
// End and stop times this far from now count as passed.
constexpr int32_t STREAM_TIME_WINDOW = 80000;

// Makes a stream of a file (and the loop file that follows its first pass) at a volume of
// 0..1000 with a loop value; 0 when the device is not up or the name does not fit. The file is
// opened by the worker.
int32_t stream_create_ex(const char* file, const char* loop_file, int32_t volume, int32_t loop);
int32_t stream_create(const char* file, int32_t volume, int32_t loop);
int32_t stream_create_pair(const char* file, const char* loop_file, int32_t volume, int32_t loop);
// Queues a file that takes over at the end of the pass now playing.
void stream_queue_next(int32_t id, const char* file, const char* loop_file, int32_t loop);
// Fades to a volume over ms (at least 1).
void stream_fade(int32_t id, int32_t volume, int32_t ms);
// Fades and stops at the end of the fade; at once when ms <= 0 or before the first visit.
void stream_fade_stop(int32_t id, int32_t volume, int32_t ms);
// Sets the volume, ending a running fade.
void stream_set_volume(int32_t id, int32_t volume);
void stream_stop(int32_t id);
// 0 unknown or stopped; -1 playing and heard to its end; 1 playing.
int32_t stream_status(int32_t id);
// Clears the played-out flag only.
void stream_clear_end(int32_t id);
void stream_pause(int32_t id);
void stream_resume(int32_t id);
// Pan in hundredths of a decibel, -10000..10000.
void stream_set_pan(int32_t id, int32_t pan);
// Playback frequency in Hz.
void stream_set_frequency(int32_t id, int32_t hz);
// The next stream made plays 16-bit mono data at about twice the speed with its pitch kept.
void stream_next_fast_voice();
// The next stream made starts at this pan (0: the centre, nothing to apply).
void stream_next_pan(int32_t pan);
// Starts the player on its first call, stops every stream and waits until all are freed.
void stream_stop_all();
// At process exit: brings the device up so that the worker can free the streams, then stops
// them all.
void stream_shutdown();

// The lock of the stream list and every record (recursive).
std::recursive_mutex& stream_lock();
// One pass of the worker over the streams (the thread runs one about every 100 ms).
void stream_worker_pass();

// Fast voice play of 16-bit samples: segments of 257..511 samples cut at a falling zero
// crossing, every second one dropped; what is left after the last whole pair is dropped.
std::vector<int16_t> stream_fast_voice(const int16_t* s, size_t n);

// The record of an id, or null (tests; under stream_lock).
TStream* stream_find(int32_t id);
// Records in the list (tests).
size_t stream_count();
// Test hook: while on, the worker thread runs no passes; stream_stop_all runs them itself
// between its 50-ms sleeps, so that tests drive the player on the test clock.
void stream_set_manual_worker(bool on);
