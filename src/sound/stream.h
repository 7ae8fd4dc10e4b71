// The stream record: one per sound that plays, made and steered by the main thread and served
// by the stream worker, which opens the file through the readers, keeps the stream's ring
// buffer filled and frees the record.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/wave.h"

struct TSoundBuffer;
struct TOggReader;

// Length of the name fields, the terminating zero included.
constexpr int STREAM_NAME_MAX = 260;

// Bit 30 of a loop value: the other bits count the passes still to play.
constexpr uint32_t STREAM_LOOP_COUNTED = 0x40000000u;

// What a stream plays and how its passes go on: the names, their real paths and the loop state.
// The WAV reader works on the record's own; an Ogg reader keeps a copy of its own.
struct SoundPass {
  char file[STREAM_NAME_MAX] = {};            // resource name now played (lower case)
  char loop_file[STREAM_NAME_MAX] = {};       // follows `file` after its first pass, then repeats
  char file_path[STREAM_NAME_MAX] = {};       // real path of `file` (loose file or archive)
  char loop_file_path[STREAM_NAME_MAX] = {};  // real path of `loop_file`
  char next_file[STREAM_NAME_MAX] = {};       // queued: takes over at the end of the pass
  char next_loop_file[STREAM_NAME_MAX] = {};  // loop file that comes with `next_file`
  int32_t in_loop_file = 0;                   // 1 while `loop_file` is played
  int32_t loop = 0;                           // loop value
  int32_t next_loop = 0;                      // loop value that comes with `next_file`
};

struct TStream {
  SoundPass pass;
  std::vector<uint8_t> src_format;  // the file's own format ("fmt " payload; for Ogg a copy)
  WaveFormat out_format;            // format of the PCM written to the ring
  int32_t id = 0;
  TSoundBuffer* buffer = nullptr;   // the ring; none until the worker's first visit
  uint32_t write_pos = 0;
  uint32_t play_pos = 0;
  int32_t data_offset = 0;          // WAV: offset of the "data" payload in the real path
  int32_t data_done = 0;            // WAV: payload bytes consumed in the current pass
  int32_t data_size = 0;            // WAV: payload size in whole blocks
  int32_t chunk_in = 0;             // bytes read from the file per chunk
  int32_t chunk_out = 0;            // bytes written to the ring per chunk
  int32_t ended = 0;
  int32_t active = 0;
  int32_t volume = 0;
  int32_t fade_start = 0;
  int32_t fade_ms = 0;
  int32_t fade_from = 0;
  int32_t fade_delta = 0;
  int32_t volume_dirty = 0;
  int32_t fade_stop = 0;
  int32_t stop_time = 0;            // 0 none, -1 armed, else the time the stream stops
  int32_t end_time = 0;             // 0 none, -1 armed, else the time it counts as played out
  int32_t pause_state = 0;          // 0 playing, 1 pause requested, -1 paused
  int32_t resume_req = 0;
  int32_t pan_dirty = 0;
  int32_t pan = 0;
  int32_t freq_dirty = 0;
  int32_t freq = 0;
  TOggReader* ogg_reader = nullptr;
  int32_t fast_voice = 0;
  TStream* prev = nullptr;
  TStream* next = nullptr;
};
