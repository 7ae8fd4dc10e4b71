// The sound channels and their built-ins (see sound.h). Arguments: the first on top, argument k
// at top - k. Every level handed to the player is computed as (a x b) / 1000 in 64 bits, cut
// toward zero; the player turns it into decibels and clamps it there.
#include "sound/sound.h"

#include <cstring>
#include <limits>
#include <string>

#include "host/cp932.h"
#include "platform/bytes.h"
#include "platform/resfs.h"
#include "platform/settings.h"
#include "platform/shellvalues.h"
#include "script/clock.h"
#include "script/error.h"
#include "script/hooks.h"
#include "script/skip.h"
#include "script/thread.h"
#include "sound/device.h"
#include "sound/log.h"
#include "sound/player.h"

namespace {

// Turns script calls into operations on streams. Music, voice, effect slots and numbered channels
// keep a TSoundSlot with a stream id, and starting a sound resolves its name to an existing file,
// stops or replaces the old stream and asks the player table P for a new one. Levels are kept on
// the script's scale and multiplied by the user's setting only when handed to P, so a changed
// setting can be applied again later. Built-ins push one result and return 0, or return 1 without
// pushing while they wait. The same state is written to and read from a fixed save block.
constexpr int32_t kTwelveHours = 43200000;
// The loop bit that marks a counted loop (not endless).
constexpr int32_t kLoopCounted = static_cast<int32_t>(STREAM_LOOP_COUNTED);

// Offsets and field sizes of the save block.
constexpr int kSaveMusicName = 256;
constexpr int kSaveSlotName = 128;
// Four slots of two 128-byte names fill 512 up to 1536, where the music volume begins. Slot 2, for
// example, has its name at 512 + 2 * 256 = 1024 and its loop file at 1152. Moving any offset makes
// existing saves unreadable.
constexpr int kSaveSlotNames = 512;
constexpr int kSaveMusicVolume = 1536;
constexpr int kSaveMusicLoop = 1544;
constexpr int kSaveVoiceVolume = 1568;
constexpr int kSaveSlotVolumes = 1672;

// Filled by position, so the order must match the fields of SoundPlayer. Several entries share a
// signature (stop, pause, resume and clear_end, or fade and fade_stop), and swapping two of those
// would still compile.
constexpr SoundPlayer kStreamPlayer{
    dsound_init,     stream_create,   stream_create_pair, stream_queue_next, stream_fade,
    stream_fade_stop, stream_set_volume, stream_stop,     stream_status,     stream_clear_end,
    stream_pause,    stream_resume,   stream_set_pan,     stream_set_frequency,
    stream_next_fast_voice, stream_next_pan, stream_stop_all};

// Stream ids have a meaning only to the player that made them; the calls below reach it through
// this pointer.
const SoundPlayer* P = &kStreamPlayer;

// Indexed like slots[]; the name under which a slot reports a missing file.
const char* const kSlotNames[SOUND_SLOTS] = {"sound", "sound2", "sound3", "sound4"};

// The music loops once by default.
TSoundSlot music = [] {
  TSoundSlot s;
  s.loop = 1;
  return s;
}();
TSoundSlot voice;
TSoundSlot slots[SOUND_SLOTS];
TSoundSlot voice_chs[SOUND_CHANNELS];
TSoundSlot sound_chs[SOUND_CHANNELS];
// One waiting level for all voice channels together, and below it one for all sound channels.
// sound_ch_vol on channel 3 with 500 therefore also sets the level of a sound started next on
// channel 0. channel_start puts it back to 1000.
int32_t voice_ch_next_volume = 1000;
int32_t sound_ch_next_volume = 1000;
// Shared by the sound channels, whereas voice channels keep a pending pan of their own in their
// TSoundSlot.
int32_t sound_ch_pending_pan = 0;
// Spent by the next sound_reset_all, which then returns without stopping or clearing anything.
bool keep_next_reset = false;

// What music_push remembers.
struct MusicMemory {
  // Holds one entry, not a stack: a second push overwrites the first, and a pop leaves it in
  // place, so the same music can be popped again.
  char file[STREAM_NAME_MAX] = {};
  char loop_file[STREAM_NAME_MAX] = {};
  int32_t loop = 0;
} pushed;

int32_t level(int64_t a, int64_t b) {
  // Both factors come from 32-bit values, so the product fits in 64 bits; only the quotient can
  // exceed 32 bits and is clamped. A script level of 333 under a setting of 800 gives 266400 /
  // 1000 = 266.
  int64_t v = a * b / 1000;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A fade-out ends at once while skipping.
int32_t fade_ms(int32_t ms) { return skip_active() ? 0 : ms; }

// Copies a name into a channel field; a name that does not fit leaves the field empty.
bool copy_name(char* dst, const char* src, size_t size) {
  // size counts the terminator, so the longest name that fits has size - 1 bytes.
  size_t n = std::strlen(src);
  if (n >= size) {
    dst[0] = 0;
    return false;
  }
  std::memcpy(dst, src, n + 1);
  return true;
}

void forget_names(TSoundSlot& s) {
  s.file[0] = 0;
  s.loop_file[0] = 0;
}

// The usual ending of a built-in: one value pushed and 0 returned, meaning finished. The waits
// return 1 and push nothing, because they run again and push their value on the last run.
int push0() {
  stack_push_int(0);
  return 0;
}

int push_int(int32_t v) {
  stack_push_int(v);
  return 0;
}

// The "device" rule: true when the device is down (the built-in then only pushes 0).
bool device_down() { return P->device_init() != 0; }

// Resolves file and, when not empty, loop_file; a missing one is reported under `who` with the
// name the script gave.
bool resolve_pair(const char* who, const char* file, const char* loop_file, char* f, char* lf) {
  // Set before the first lookup so that "no loop file" reaches the caller as an empty string. When
  // false is returned f may already hold a found name, so callers must not use either buffer then.
  lf[0] = 0;
  if (!sound_find_file(file, f)) {
    sound_report_missing(who, file);
    return false;
  }
  if (loop_file[0] && !sound_find_file(loop_file, lf)) {
    sound_report_missing(who, loop_file);
    return false;
  }
  return true;
}

// ---- music

void music_forget() {
  // The player ignores id 0, so this needs no test for music that never started. The loop value
  // and cur_volume stay as they were.
  P->stop(music.stream_id);
  music.stream_id = 0;
  music.next_volume = 1000;
  forget_names(music);
}

void music_start(const char* file, const char* loop_file, int32_t loop) {
  if (!file[0]) {
    music_forget();
    return;
  }
  char f[STREAM_NAME_MAX], lf[STREAM_NAME_MAX];
  // A missing file leaves the music now playing, its names and the waiting level untouched,
  // because nothing has been changed yet.
  if (!resolve_pair("music", file, loop_file, f, lf)) return;
  // The same music (in any letter case) goes on with its loop value and levels.
  if (P->status(music.stream_id) != 0 && cp932_casecmp(f, music.file) == 0 &&
      cp932_casecmp(lf, music.loop_file) == 0)
    return;
  // The resolved names are stored even if no stream is made below. sound_enable_apply can then
  // start the music from them, and a save still contains it.
  std::strcpy(music.file, f);
  std::strcpy(music.loop_file, lf);
  music.loop = loop;
  P->stop(music.stream_id);
  music.stream_id = 0;
  // Made also while music is off (at level 0), so that switching it on is only a volume change.
  if (!skip_to_choice_active())
    music.stream_id = P->create_pair(f, lf, level(cfg_music_volume(), music.next_volume), loop);
  // cur_volume keeps the script's level without the user's setting; music_vol_apply multiplies it
  // by a new setting later. The waiting level is used up by this start.
  music.cur_volume = music.next_volume;
  music.next_volume = 1000;
}

void music_replace(const char* file, const char* loop_file, int32_t loop) {
  char f[STREAM_NAME_MAX], lf[STREAM_NAME_MAX];
  // The playing stream is not stopped: the new file takes over at the end of its current pass, at
  // the stream's present level. With no stream alive only the names and loop value are recorded.
  if (!resolve_pair("music_replace", file, loop_file, f, lf)) return;
  std::strcpy(music.file, f);
  std::strcpy(music.loop_file, lf);
  music.loop = loop;
  if (!skip_to_choice_active()) P->queue_next(music.stream_id, f, lf, loop);
}

void music_fadeout(int32_t ms) {
  // The stream goes on fading and ends by itself in the player. Dropping its id at once frees the
  // channel, so new music can start over the fading tail, and music_stat answers 0 from here on.
  P->fade_stop(music.stream_id, 0, fade_ms(ms));
  music.stream_id = 0;
  music.cur_volume = 0;
  music.next_volume = 1000;
  forget_names(music);
}

int bi_music(int argc) {
  music_start(arg_str(argc, 1), "", argc >= 2 ? arg_int(argc, 2) : 1);
  return push0();
}
int bi_music_ex(int argc) {
  music_start(arg_str(argc, 1), arg_str(argc, 2), 1);
  return push0();
}
int bi_music_replace(int argc) {
  music_replace(arg_str(argc, 1), "", argc >= 2 ? arg_int(argc, 2) : 1);
  return push0();
}
int bi_music_replace_ex(int argc) {
  music_replace(arg_str(argc, 1), arg_str(argc, 2), 1);
  return push0();
}
int bi_music_stop(int) {
  music_forget();
  return push0();
}
int bi_music_pause(int) {
  P->pause(music.stream_id);
  return push0();
}
int bi_music_resume(int) {
  P->resume(music.stream_id);
  return push0();
}

// The volume built-ins of the music, voice and slots: a playing stream changes at once, else
// the level waits for the next start.
void set_volume(TSoundSlot& s, int32_t v, int cfg) {
  // A status of -1, a loop that has been heard once, also counts as playing. Level 500 under a
  // setting of 800 sends 400 to the stream, while cur_volume keeps 500.
  if (P->status(s.stream_id) != 0) {
    s.cur_volume = v;
    P->set_volume(s.stream_id, level(v, cfg));
  } else {
    s.next_volume = v;
  }
}

int bi_music_vol(int argc) {
  set_volume(music, arg_int(argc, 1), cfg_music_volume());
  return push0();
}
int bi_music_fade(int argc) {
  int32_t vol = arg_int(argc, 1);
  // The target is recorded at the start of the fade, so a save made halfway stores the final level
  // and not a passing one.
  music.cur_volume = vol;
  P->fade(music.stream_id, level(vol, cfg_music_volume()), arg_int(argc, 2));
  return push0();
}
int bi_music_fadeout(int argc) {
  music_fadeout(arg_int(argc, 1));
  return push0();
}

// Runs repeatedly in one call frame. The first run starts the fade and stores the deadline in
// wake_time; later runs find it non-zero and only compare it with vm_time. With 10 ms left the
// call returns 1, with 0 left it pushes its result.
int bi_music_fadeout_wait(int argc) {
  TCallFrame* f = current_frame;
  int32_t ms = fade_ms(arg_int(argc, 1));
  if (f->wake_time != 0) {
    // A deadline more than twelve hours ahead counts as passed (a clock jump or a huge fade).
    int32_t ahead = vm_time_diff(static_cast<uint32_t>(f->wake_time), vm_time);
    if (ahead > 0 && ahead <= kTwelveHours) return 1;
    // Zero is the "not started" mark: a value left here would make the next music_fadeout_wait in
    // this frame take its own first run for a later one and start no fade.
    f->wake_time = 0;
    return push0();
  }
  music_fadeout(ms);
  // While skipping, ms is 0 and the stream has been stopped at once, so there is no deadline to
  // wait for.
  if (ms <= 0) return push0();
  f->wake_time = vm_wake_time(vm_time + static_cast<uint32_t>(ms));
  return 1;
}

int bi_music_stat(int) { return push_int(P->status(music.stream_id)); }

// The wait of one channel: skipping stops it, a playing stream keeps the thread waiting.
int wait_for(int32_t& id) {
  // id is a reference to the channel's own field, so that a stop through skipping also clears it
  // there. Only status 1 waits: an endless loop turns to -1 after its first pass, which lets the
  // script go on instead of waiting forever.
  TCallFrame* f = current_frame;
  int32_t status = P->status(id);
  if (skip_active()) {
    P->stop(id);
    id = 0;
  } else if (status == 1) {
    // Looks again after about 10 ms; the built-in is run anew and asks the player for the status
    // each time.
    f->wake_time = vm_wake_time(vm_time + 10);
    return 1;
  }
  f->wake_time = 0;
  return push0();
}

int bi_music_wait(int) { return wait_for(music.stream_id); }
int bi_music_end_clear(int) {
  P->clear_end(music.stream_id);
  return push0();
}
int bi_music_frequency(int argc) {
  P->set_frequency(music.stream_id, arg_int(argc, 1));
  return push0();
}
int bi_music_push(int) {
  std::strcpy(pushed.file, music.file);
  std::strcpy(pushed.loop_file, music.loop_file);
  pushed.loop = music.loop;
  return push0();
}
int bi_music_pop(int) {
  // Identical music is left running. An empty memory differs from any named music, so a pop
  // without a push stops what plays.
  if (cp932_casecmp(pushed.file, music.file) == 0 && cp932_casecmp(pushed.loop_file, music.loop_file) == 0 &&
      pushed.loop == music.loop)
    return push0();
  if (pushed.file[0]) {
    // music_start may change the memory's source fields; start from a copy.
    MusicMemory m = pushed;
    music_start(m.file, m.loop_file, m.loop);
  } else {
    music_forget();
  }
  return push0();
}

// ---- voice

int bi_voice(int argc) {
  if (device_down()) return push0();
  const char* file = arg_str(argc, 1);
  int32_t loop = argc >= 2 ? arg_int(argc, 2) : 0;
  // Keeps the name as the script gave it, not the resolved file, and also when the file turns out
  // to be missing; voice_get_fn$ answers this text.
  copy_name(voice.file, file, sizeof voice.file);
  // The message layer reads the one character after "v" as the loop digit: a value above 9
  // puts its other digits in front of the name.
  std::string record = "v" + std::to_string(loop) + file;
  text_hooks().run_record(record.c_str(), 0);
  return push0();
}
int bi_voice_force(int argc) {
  if (device_down()) return push0();
  const char* file = arg_str(argc, 1);
  copy_name(voice.file, file, sizeof voice.file);
  // forced = 1 passes over the talk switches and the test for a voice volume of 0. Skipping still
  // suppresses a voice that does not loop.
  voice_start(file, argc >= 2 ? arg_int(argc, 2) : 0, 1, 0, 0);
  return push0();
}
int bi_voice_stop(int) {
  P->stop(voice.stream_id);
  voice.stream_id = 0;
  voice.next_volume = 1000;
  return push0();
}
int bi_voice_vol(int argc) {
  if (device_down()) return push0();
  set_volume(voice, arg_int(argc, 1), cfg_voice_volume());
  return push0();
}
int bi_voice_pan(int argc) {
  if (device_down()) return push0();
  int32_t pan = arg_int(argc, 1);
  if (voice.stream_id)
    P->set_pan(voice.stream_id, pan);
  else
    voice.pending_pan = pan;
  return push0();
}
int bi_voice_fade(int argc) {
  P->fade(voice.stream_id, level(arg_int(argc, 1), cfg_voice_volume()), arg_int(argc, 2));
  return push0();
}

// The fade-out of the voice and the slots: the stream fades and stops, the channel is free.
void fadeout(TSoundSlot& s, int32_t ms) {
  // Unlike music_fadeout this keeps the names. Slots therefore test the stream id before answering
  // a name, and the save asks the player for the status.
  P->fade_stop(s.stream_id, 0, fade_ms(ms));
  s.stream_id = 0;
  s.cur_volume = 0;
  s.next_volume = 1000;
}

int bi_voice_fadeout(int argc) {
  fadeout(voice, arg_int(argc, 1));
  return push0();
}
int bi_voice_stat(int) {
  if (device_down()) return push0();
  return push_int(P->status(voice.stream_id));
}
int bi_voice_wait(int) { return wait_for(voice.stream_id); }
int bi_voice_get_fn(int) {
  stack_push_string(voice.file);
  return 0;
}

// ---- the effect slots

void slot_start(int n, const char* file, const char* loop_file, int32_t loop) {
  TSoundSlot& s = slots[n];
  // The old sound ends before the new name is looked up, so a missing file leaves the slot silent,
  // unlike music. file and loop_file must not point into this slot, because its names are cleared
  // before they are read.
  P->stop(s.stream_id);
  s.stream_id = 0;
  s.loop = loop;
  forget_names(s);
  char f[STREAM_NAME_MAX], lf[STREAM_NAME_MAX];
  // On a missing file the waiting level and pan are kept for the slot's next start.
  if (!resolve_pair(kSlotNames[n], file, loop_file, f, lf)) return;
  std::strcpy(s.file, f);
  std::strcpy(s.loop_file, lf);
  if (cfg_sound_on()) {
    if (!skip_to_choice_active())
      s.stream_id = P->create_pair(f, lf, level(cfg_sound_volume(), s.next_volume), loop);
    // Pan 0 is the centre, where a new stream already is, so it needs no call. If skipping kept
    // the stream from being made, the id is 0 and the player ignores the call.
    if (s.pending_pan) P->set_pan(s.stream_id, s.pending_pan);
  }
  s.cur_volume = s.next_volume;
  s.next_volume = 1000;
  s.pending_pan = 0;
}

template <int N>
int bi_slot(int argc) {
  if (device_down()) return push0();
  slot_start(N, arg_str(argc, 1), "", argc >= 2 ? arg_int(argc, 2) : 0);
  return push0();
}
template <int N>
int bi_slot_ex(int argc) {
  if (device_down()) return push0();
  slot_start(N, arg_str(argc, 1), arg_str(argc, 2), 1);
  return push0();
}
template <int N>
int bi_slot_stop(int) {
  P->stop(slots[N].stream_id);
  slots[N].stream_id = 0;
  slots[N].next_volume = 1000;
  return push0();
}
template <int N>
int bi_slot_vol(int argc) {
  set_volume(slots[N], arg_int(argc, 1), cfg_sound_volume());
  return push0();
}
template <int N>
int bi_slot_pan(int argc) {
  int32_t pan = arg_int(argc, 1);
  // Stored as well as applied: the pan changes the sound now playing and is used once more by the
  // slot's next start, which clears it.
  slots[N].pending_pan = pan;
  P->set_pan(slots[N].stream_id, pan);
  return push0();
}
template <int N>
int bi_slot_fade(int argc) {
  int32_t vol = arg_int(argc, 1);
  slots[N].cur_volume = vol;
  P->fade(slots[N].stream_id, level(vol, cfg_sound_volume()), arg_int(argc, 2));
  return push0();
}
template <int N>
int bi_slot_fadeout(int argc) {
  fadeout(slots[N], arg_int(argc, 1));
  return push0();
}
template <int N>
int bi_slot_stat(int) {
  return push_int(P->status(slots[N].stream_id));
}
template <int N>
int bi_slot_wait(int) {
  return wait_for(slots[N].stream_id);
}
// The name only while the first pass plays: a looping sound heard once answers "".
template <int N>
int bi_slot_get_fn(int) {
  const TSoundSlot& s = slots[N];
  // Status -1 means heard to the end at least once, so an endless loop loses its name here while
  // it still sounds.
  stack_push_string(s.stream_id && P->status(s.stream_id) == 1 ? s.file : "");
  return 0;
}
template <int N>
int bi_slot_get_loop(int) {
  return push_int(slots[N].stream_id ? slots[N].loop : 0);
}

// ---- voice and sound channels

// The channel of a channel built-in, or null after the range message of `who`.
TSoundSlot* channel(bool voice_kind, int32_t ch, const char* who) {
  // Valid channels are 0 to SOUND_CHANNELS - 1. Callers must handle null; they then push a neutral
  // result so that the stack still gets its one value.
  if (ch < 0 || ch >= SOUND_CHANNELS) {
    vm_builtin_error(who, "chは0～%dです", SOUND_CHANNELS);
    return nullptr;
  }
  return voice_kind ? &voice_chs[ch] : &sound_chs[ch];
}

void channel_start(bool voice_kind, TSoundSlot& c, const char* file, int32_t loop) {
  P->stop(c.stream_id);
  c.stream_id = 0;
  char f[STREAM_NAME_MAX];
  // c.file takes the script's own spelling, and keeps it when no file is found. A name too long
  // for the field becomes empty and is reported as missing without a lookup.
  bool found = copy_name(c.file, file, sizeof c.file) && sound_find_file(file, f);
  if (!found) {
    sound_report_missing(voice_kind ? "voice_ch" : "sound_ch", file);
  } else if (voice_kind) {
    // Skipping drops a voice that plays once but not a looping one. Sound channels below test only
    // the skip to a choice.
    if (cfg_talk_female_on() && (loop != 0 || !skip_active())) {
      // next_pan is a one-time setting taken by the next stream created, so it has to come
      // directly before create; the sound then starts at its pan instead of moving there.
      if (c.pending_pan) P->next_pan(c.pending_pan);
      c.stream_id = P->create(f, level(cfg_voice_volume(), voice_ch_next_volume), loop);
      if (c.pending_pan) P->set_pan(c.stream_id, c.pending_pan);
    }
  } else if (cfg_sound_on()) {
    if (!skip_to_choice_active())
      c.stream_id = P->create(f, level(cfg_sound_volume(), sound_ch_next_volume), loop);
    if (sound_ch_pending_pan) P->set_pan(c.stream_id, sound_ch_pending_pan);
  }
  // Reset whether or not a stream was made, so that a missing or suppressed sound does not pass
  // its level and pan on to a later one. The slots differ here: they keep both after a missing
  // file.
  if (voice_kind) {
    c.pending_pan = 0;
    voice_ch_next_volume = 1000;
  } else {
    sound_ch_next_volume = 1000;
    sound_ch_pending_pan = 0;
  }
}

int32_t& shared_next_volume(bool voice_kind) { return voice_kind ? voice_ch_next_volume : sound_ch_next_volume; }
int ch_cfg_volume(bool voice_kind) { return voice_kind ? cfg_voice_volume() : cfg_sound_volume(); }

template <bool V>
int bi_ch(int argc) {
  if (device_down()) return push0();
  if (TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch" : "sound_ch"))
    channel_start(V, *c, arg_str(argc, 2), argc >= 3 ? arg_int(argc, 3) : 0);
  return push0();
}
template <bool V>
int bi_ch_stop(int argc) {
  if (TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_stop" : "sound_ch_stop")) {
    P->stop(c->stream_id);
    c->stream_id = 0;
    shared_next_volume(V) = 1000;
  }
  return push0();
}
template <bool V>
int bi_ch_vol(int argc) {
  if (device_down()) return push0();
  if (TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_vol" : "sound_ch_vol")) {
    int32_t v = arg_int(argc, 2);
    // Written even while the channel plays: the level changes the running stream and also waits
    // for the next start on any channel of this kind.
    shared_next_volume(V) = v;
    P->set_volume(c->stream_id, level(v, ch_cfg_volume(V)));
  }
  return push0();
}
int bi_voice_ch_pan(int argc) {
  if (TSoundSlot* c = channel(true, arg_int(argc, 1), "voice_ch_pan")) {
    int32_t pan = arg_int(argc, 2);
    // A pan goes either to the current stream or to the next start, not to both. sound_ch_pan does
    // both.
    if (c->stream_id)
      P->set_pan(c->stream_id, pan);
    else
      c->pending_pan = pan;
  }
  return push0();
}
int bi_sound_ch_pan(int argc) {
  if (TSoundSlot* c = channel(false, arg_int(argc, 1), "sound_ch_pan")) {
    int32_t pan = arg_int(argc, 2);
    sound_ch_pending_pan = pan;
    P->set_pan(c->stream_id, pan);
  }
  return push0();
}
template <bool V>
int bi_ch_fade(int argc) {
  if (TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_fade" : "sound_ch_fade"))
    P->fade(c->stream_id, level(arg_int(argc, 2), ch_cfg_volume(V)), arg_int(argc, 3));
  return push0();
}
template <bool V>
int bi_ch_fadeout(int argc) {
  if (TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_fadeout" : "sound_ch_fadeout")) {
    P->fade_stop(c->stream_id, 0, fade_ms(arg_int(argc, 2)));
    c->stream_id = 0;
    shared_next_volume(V) = 1000;
  }
  return push0();
}
template <bool V>
int bi_ch_stat(int argc) {
  if (device_down()) return push0();
  TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_stat" : "sound_ch_stat");
  return push_int(c ? P->status(c->stream_id) : 0);
}
template <bool V>
int bi_ch_wait(int argc) {
  TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_wait" : "sound_ch_wait");
  if (!c) {
    // With a bad channel number the script goes on after the message; clearing the wake time makes
    // sure that no earlier wait is carried into the next one.
    current_frame->wake_time = 0;
    return push0();
  }
  return wait_for(c->stream_id);
}
template <bool V>
int bi_ch_get_fn(int argc) {
  TSoundSlot* c = channel(V, arg_int(argc, 1), V ? "voice_ch_get_fn" : "sound_ch_get_fn");
  stack_push_string(c ? c->file : "");
  return 0;
}

int bi_sound_exists(int argc) {
  char f[STREAM_NAME_MAX];
  return push_int(sound_find_file(arg_str(argc, 1), f) ? 1 : 0);
}

// ---- the save block

// Copies a name into its save field; a name that does not fit is not saved (a cut name could
// start another file) and false is answered.
bool put_name(uint8_t* field, int size, const char* name) {
  size_t n = std::strlen(name);
  if (n >= static_cast<size_t>(size)) {
    sound_log_fault(name, "the name is too long for the save file; the sound is not saved");
    return false;
  }
  // Copies no terminator: the rest of the field is already zero because sound_save_state clears
  // the block first.
  std::memcpy(field, name, n);
  return true;
}

// A name field of a loaded block, terminated inside the field whatever the file holds.
void get_name(char* out, const uint8_t* field, int size) {
  std::memcpy(out, field, static_cast<size_t>(size - 1));
  out[size - 1] = 0;
}

void init_state() {
  music = TSoundSlot{};
  music.loop = 1;
  voice = TSoundSlot{};
  for (TSoundSlot& s : slots) s = TSoundSlot{};
  for (TSoundSlot& s : voice_chs) s = TSoundSlot{};
  for (TSoundSlot& s : sound_chs) s = TSoundSlot{};
  voice_ch_next_volume = 1000;
  sound_ch_next_volume = 1000;
  sound_ch_pending_pan = 0;
  keep_next_reset = false;
  pushed = MusicMemory{};
}

}  // namespace

// Answers the bare file name with .wav or .ogg, trying .wav first whatever extension was given:
// "se/hit.ogg" finds hit.wav if that exists. Text after the last dot is always taken as an
// extension, so "hit.01" looks for hit.wav and hit.ogg. out needs room for STREAM_NAME_MAX bytes
// and is empty on failure.
bool sound_find_file(const char* name, char* out) {
  out[0] = 0;
  if (std::strlen(name) >= STREAM_NAME_MAX) return false;
  // The file-name part: no folder, no extension.
  const char* base = name;
  // The cp932 search is needed because the second byte of a double-byte character can equal a
  // backslash; a plain byte search could cut inside a character. Searching for the slash in what
  // remains handles names that mix both separators.
  for (int sep : {'\\', '/'})
    if (const char* p = cp932_strrchr(base, sep)) base = p + 1;
  const char* dot = cp932_strrchr(base, '.');
  size_t stem = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  // Four bytes of extension plus the terminator must fit, which is why the copy below takes 5
  // bytes.
  if (stem + 4 >= STREAM_NAME_MAX) return false;
  for (const char* ext : {".wav", ".ogg"}) {
    std::memcpy(out, base, stem);
    std::memcpy(out + stem, ext, 5);
    if (fs_exists(out)) return true;
  }
  out[0] = 0;
  return false;
}

void sound_report_missing(const char* who, const char* name) {
  // The message and the log line depend on separate settings, so either can appear without the
  // other.
  if (cfg_report_no_voice()) vm_builtin_error(who, kFileMissingText, name);
  if (cfg_log_no_voice()) {
    std::string text = cp932_text(kFileMissingText);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    debug_log((std::string(who) + " : " + text).c_str());
  }
}

// The old voice stops even when the new one is missing or not allowed to sound. The lookup comes
// before the permission test, so a missing file is reported also for a voice that is switched off.
// The waiting pan and level are used up in those cases too; only the "no voice" mark keeps them.
void voice_start(const char* file, int loop, int forced, int male, int muted) {
  bool allowed = !muted;
  if (!forced && !muted)
    allowed = (male ? cfg_talk_male_on() : cfg_talk_female_on()) != 0 && cfg_voice_volume() != 0;
  // The "no voice" mark leaves the playing voice alone.
  if (cp932_casecmp(file, "##nw##") == 0) return;
  P->stop(voice.stream_id);
  voice.stream_id = 0;
  char f[STREAM_NAME_MAX];
  if (!sound_find_file(file, f)) {
    sound_report_missing("voice", file);
  } else if (allowed && (loop != 0 || !skip_active())) {
    // Both next_ calls set one-time options that the following create takes, so no other stream
    // may be made between them and it.
    if (cfg_fast_voice_play()) P->next_fast_voice();
    if (voice.pending_pan) P->next_pan(voice.pending_pan);
    voice.stream_id = P->create(f, level(cfg_voice_volume(), voice.next_volume), loop);
    if (voice.pending_pan) P->set_pan(voice.stream_id, voice.pending_pan);
  }
  voice.pending_pan = 0;
  voice.cur_volume = voice.next_volume;
  voice.next_volume = 1000;
}

void sound_reset_all() {
  if (keep_next_reset) {
    keep_next_reset = false;
    return;
  }
  // Waits until the player has freed its streams, so the ids cleared below refer to nothing any
  // more. cur_volume and the loop values are not reset.
  P->stop_all();
  auto clear = [](TSoundSlot& s) {
    s.stream_id = 0;
    s.next_volume = 1000;
    s.pending_pan = 0;
    forget_names(s);
  };
  clear(music);
  clear(voice);
  for (TSoundSlot& s : slots) clear(s);
  for (TSoundSlot& s : voice_chs) clear(s);
  for (TSoundSlot& s : sound_chs) clear(s);
  voice_ch_next_volume = 1000;
  sound_ch_next_volume = 1000;
  sound_ch_pending_pan = 0;
  pushed = MusicMemory{};
}

void sound_keep_next_reset() { keep_next_reset = true; }

void sound_save_state(uint8_t* block) {
  std::memset(block, 0, SAVE_SOUND_BLOCK_SIZE);
  // A file and its loop file are saved together or not at all: if the second name does not fit,
  // the first is wiped again, since the sound would otherwise come back without its loop part.
  if (music.file[0] && put_name(block, kSaveMusicName, music.file) &&
      !put_name(block + kSaveMusicName, kSaveMusicName, music.loop_file))
    std::memset(block, 0, kSaveMusicName);
  for (int n = 0; n < SOUND_SLOTS; n++) {
    const TSoundSlot& s = slots[n];
    uint8_t* field = block + kSaveSlotNames + n * 2 * kSaveSlotName;
    // Only an endless loop that still plays comes back with the game.
    if (s.loop == 0 || (s.loop & kLoopCounted) || P->status(s.stream_id) == 0) continue;
    if (put_name(field, kSaveSlotName, s.file) && !put_name(field + kSaveSlotName, kSaveSlotName, s.loop_file))
      std::memset(field, 0, kSaveSlotName);
  }
  bytes_wr32(block + kSaveMusicVolume, static_cast<uint32_t>(music.cur_volume));
  bytes_wr32(block + kSaveMusicLoop, static_cast<uint32_t>(music.loop));
  bytes_wr32(block + kSaveVoiceVolume, static_cast<uint32_t>(voice.cur_volume));
  for (int n = 0; n < SOUND_SLOTS; n++)
    bytes_wr32(block + kSaveSlotVolumes + 4 * n, static_cast<uint32_t>(slots[n].cur_volume));
}

void sound_load_state(const uint8_t* block) {
  char file[kSaveMusicName], loop_file[kSaveMusicName];
  get_name(file, block, kSaveMusicName);
  get_name(loop_file, block + kSaveMusicName, kSaveMusicName);
  // Must be set before music_start, which takes its level from next_volume. An empty saved name
  // makes that call stop the current music.
  music.next_volume = bytes_rdi32(block + kSaveMusicVolume);
  music_start(file, loop_file, bytes_rdi32(block + kSaveMusicLoop));
  for (int n = 0; n < SOUND_SLOTS; n++) {
    const uint8_t* field = block + kSaveSlotNames + n * 2 * kSaveSlotName;
    get_name(file, field, kSaveSlotName);
    // A slot saved without a name is left as it is, not stopped.
    if (!file[0]) continue;
    get_name(loop_file, field + kSaveSlotName, kSaveSlotName);
    slots[n].next_volume = bytes_rdi32(block + kSaveSlotVolumes + 4 * n);
    // Loop 1 is endless, the only kind of slot sound that a save contains.
    slot_start(n, file, loop_file, 1);
  }
}

// Rescales the running stream from the kept script level: cur_volume 500 under a new setting of
// 600 gives 300. The player ends a running fade when a volume is set.
void music_vol_apply(int cfg) { P->set_volume(music.stream_id, level(cfg, music.cur_volume)); }
void voice_vol_apply(int cfg) { P->set_volume(voice.stream_id, level(cfg, voice.cur_volume)); }
void sound_vol_apply(int cfg) {
  for (const TSoundSlot& s : slots) P->set_volume(s.stream_id, level(cfg, s.cur_volume));
}

void sound_enable_apply() {
  // Starts music that has a name but no live stream, such as music named during a skip to a
  // choice. The stored names are already resolved, so no lookup is needed.
  if (P->status(music.stream_id) == 0 && music.file[0]) {
    int32_t vol = level(cfg_music_volume(), music.cur_volume);
    music.stream_id = music.loop_file[0] ? P->create_pair(music.file, music.loop_file, vol, music.loop)
                                         : P->create(music.file, vol, music.loop);
  }
  // Switching sound off silences the slots; switching it on again does not restart them.
  if (!cfg_sound_on()) {
    for (TSoundSlot& s : slots) {
      P->stop(s.stream_id);
      s.stream_id = 0;
    }
  }
}

const TSoundSlot& sound_slot(SoundKind kind, int index) {
  switch (kind) {
    case SoundKind::music: return music;
    case SoundKind::voice: return voice;
    // The mask matches four slots, so index 5 reads slot 1. The channel cases go through unsigned,
    // which keeps a negative index inside the array.
    case SoundKind::slot: return slots[index & 3];
    case SoundKind::voice_ch: return voice_chs[static_cast<unsigned>(index) % SOUND_CHANNELS];
    case SoundKind::sound_ch: break;
  }
  return sound_chs[static_cast<unsigned>(index) % SOUND_CHANNELS];
}

int32_t sound_ch_shared_next_volume(bool voice_kind) { return shared_next_volume(voice_kind); }
int32_t sound_ch_shared_pending_pan() { return sound_ch_pending_pan; }
void sound_state_init() { init_state(); }
// Null brings the stream player back. Only the pointer is kept, so the table must outlive its use,
// and ids held from the former player would be passed to the new one.
void sound_player_set(const SoundPlayer* player) { P = player ? player : &kStreamPlayer; }

std::span<const BuiltinBinding> sound_builtins() {
  // Static, so the returned span stays valid. The macros join neighbouring string literals
  // ("sound2" "_vol" gives "sound2_vol"), so NAME has to be a literal. Names ending in $ belong to
  // the built-ins that push a string.
  static const BuiltinBinding table[] = {
      {"music", bi_music}, {"music_ex", bi_music_ex}, {"music_replace", bi_music_replace},
      {"music_replace_ex", bi_music_replace_ex}, {"music_stop", bi_music_stop},
      {"music_pause", bi_music_pause}, {"music_resume", bi_music_resume}, {"music_vol", bi_music_vol},
      {"music_fade", bi_music_fade}, {"music_fadeout", bi_music_fadeout},
      {"music_fadeout_wait", bi_music_fadeout_wait}, {"music_stat", bi_music_stat},
      {"music_wait", bi_music_wait}, {"music_end_clear", bi_music_end_clear},
      {"music_frequency", bi_music_frequency}, {"music_push", bi_music_push}, {"music_pop", bi_music_pop},

      {"voice", bi_voice}, {"voice_force", bi_voice_force}, {"voice_stop", bi_voice_stop},
      {"voice_vol", bi_voice_vol}, {"voice_pan", bi_voice_pan}, {"voice_fade", bi_voice_fade},
      {"voice_fadeout", bi_voice_fadeout}, {"voice_stat", bi_voice_stat}, {"voice_wait", bi_voice_wait},
      {"voice_get_fn$", bi_voice_get_fn},

#define SLOT(NAME, N)                                                                            \
  {NAME, bi_slot<N>}, {NAME "_ex", bi_slot_ex<N>}, {NAME "_stop", bi_slot_stop<N>},              \
      {NAME "_vol", bi_slot_vol<N>}, {NAME "_pan", bi_slot_pan<N>}, {NAME "_fade", bi_slot_fade<N>}, \
      {NAME "_fadeout", bi_slot_fadeout<N>}, {NAME "_stat", bi_slot_stat<N>},                    \
      {NAME "_wait", bi_slot_wait<N>}, {NAME "_get_fn$", bi_slot_get_fn<N>},                     \
      {NAME "_get_loop", bi_slot_get_loop<N>}
      SLOT("sound", 0), SLOT("sound2", 1), SLOT("sound3", 2), SLOT("sound4", 3),
#undef SLOT

#define CHANNEL(NAME, V)                                                                         \
  {NAME, bi_ch<V>}, {NAME "_stop", bi_ch_stop<V>}, {NAME "_vol", bi_ch_vol<V>},                  \
      {NAME "_fade", bi_ch_fade<V>}, {NAME "_fadeout", bi_ch_fadeout<V>},                        \
      {NAME "_stat", bi_ch_stat<V>}, {NAME "_wait", bi_ch_wait<V>}, {NAME "_get_fn$", bi_ch_get_fn<V>}
      CHANNEL("voice_ch", true), CHANNEL("sound_ch", false),
#undef CHANNEL
      {"voice_ch_pan", bi_voice_ch_pan}, {"sound_ch_pan", bi_sound_ch_pan},

      {"sound_exists", bi_sound_exists}, {"sound_file_exists", bi_sound_exists},
  };
  return table;
}
