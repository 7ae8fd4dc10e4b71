// The sound channels of the scripts: one music channel, one voice channel, the four effect slots
// "sound" .. "sound4", twenty voice channels and twenty sound channels. Each keeps its stream id,
// names, loop value, levels and pending pan; the built-ins start, stop and steer their streams
// through the stream player at the player's configured levels, under the skipping rules. Also the
// engine reset of every channel and the sound block of the save files.
#pragma once
#include <cstdint>
#include <span>

#include "script/dispatch.h"
#include "sound/stream.h"

// Channels of each of the two channel kinds (voice_ch, sound_ch).
constexpr int SOUND_CHANNELS = 20;
// Effect slots ("sound", "sound2", "sound3", "sound4").
constexpr int SOUND_SLOTS = 4;

// The state of one channel. Fields a kind does not use stay at their start values; the voice
// and sound channels keep `next_volume` (both kinds) and `pending_pan` (sound channels) shared.
struct TSoundSlot {
  int32_t stream_id = 0;                  // 0: none
  char file[STREAM_NAME_MAX] = {};        // resolved name (music, slots) or as given
  char loop_file[STREAM_NAME_MAX] = {};   // resolved loop file (music, slots)
  int32_t loop = 0;                       // loop value (music, slots)
  int32_t next_volume = 1000;             // level of the next start, 0..1000
  int32_t cur_volume = 1000;              // level of the playing stream
  int32_t pending_pan = 0;                // pan handed to the next start
};

// Which channel sound_slot names.
enum class SoundKind { music, voice, slot, voice_ch, sound_ch };

// Stops and forgets every sound (engine reset, shutdown, movies); after sound_keep_next_reset
// the next call only clears that flag.
void sound_reset_all();
// The next sound_reset_all does nothing (the restart built-in that keeps the sounds).
void sound_keep_next_reset();
// Writes the SAVE_SOUND_BLOCK_SIZE sound block of a save point.
void sound_save_state(uint8_t* block);
// Restarts the music and the looping slots of a loaded sound block (after the reset).
void sound_load_state(const uint8_t* block);
// Plays a voice of the message text: loop value, forced (speaker settings ignored), male (the
// male speaker setting decides, else the female one), muted (not played).
void voice_start(const char* file, int loop, int forced, int male, int muted);
// The player changed a level: the playing music, voice or four slots follow it.
void music_vol_apply(int cfg);
void voice_vol_apply(int cfg);
void sound_vol_apply(int cfg);
// The player switched music or sounds: remembered music starts again, switched-off slots stop.
void sound_enable_apply();

// Resolves a script's sound name: its file-name part with ".wav", else with ".ogg", when the
// resource exists. Writes the resolved name to out (STREAM_NAME_MAX bytes); false when missing.
bool sound_find_file(const char* name, char* out);
// Reports a missing sound file through the development switches ("ReprotNoVoice": script
// error; "LogNoVoice": debug log) as "who : ファイル[name]が存在しません".
void sound_report_missing(const char* who, const char* name);

// The sound built-ins.
std::span<const BuiltinBinding> sound_builtins();

// The channel state (tests): index is the slot (0..3) or channel (0..19), else ignored.
const TSoundSlot& sound_slot(SoundKind kind, int index = 0);
// The shared next_volume of the voice channels / the sound channels, and the sound channels'
// shared pending pan (tests).
int32_t sound_ch_shared_next_volume(bool voice);
int32_t sound_ch_shared_pending_pan();
// Every channel back to its state at program start (tests).
void sound_state_init();

// The stream player the channels steer; tests put a recording double in its place.
struct SoundPlayer {
  int (*device_init)();  // 0 when the device is up
  int32_t (*create)(const char* file, int32_t volume, int32_t loop);
  int32_t (*create_pair)(const char* file, const char* loop_file, int32_t volume, int32_t loop);
  void (*queue_next)(int32_t id, const char* file, const char* loop_file, int32_t loop);
  void (*fade)(int32_t id, int32_t volume, int32_t ms);
  void (*fade_stop)(int32_t id, int32_t volume, int32_t ms);
  void (*set_volume)(int32_t id, int32_t volume);
  void (*stop)(int32_t id);
  int32_t (*status)(int32_t id);
  void (*clear_end)(int32_t id);
  void (*pause)(int32_t id);
  void (*resume)(int32_t id);
  void (*set_pan)(int32_t id, int32_t pan);
  void (*set_frequency)(int32_t id, int32_t hz);
  void (*next_fast_voice)();
  void (*next_pan)(int32_t pan);
  void (*stop_all)();
};
// Test hook: the player in use (null: the stream player).
void sound_player_set(const SoundPlayer* player);
