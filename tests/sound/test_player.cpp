// The stream player on the test clock: the worker's passes run from the test, and the mixer
// plays the rings for as long as the clock moves, so cursors, refills, end and stop times go
// as they do on a sound card.
#include <cmath>
#include <string>

#include "host/audio.h"
#include "host/clock.h"
#include "host/cp932.h"
#include "host/msgbox.h"
#include "platform/wnd.h"
#include "sound/device.h"
#include "sound/player.h"
#include "sound_fixture.h"
#include "support/window_fixture.h"

namespace {

// The mixed output the test heard.
std::vector<int16_t> heard;

// Plays ms of sound (the mixer takes the frames of that time), moves the clock on and lets the
// worker run its pass.
void tick(int ms = 100) {
  std::vector<int16_t> out(size_t(2 * HOST_AUDIO_RATE * ms / 1000));
  host_audio_mix(out.data(), int(out.size() / 2));
  heard.insert(heard.end(), out.begin(), out.end());
  host_clock_advance(uint32_t(ms));
  stream_worker_pass();
}

// Ticks until the stream's status changes from `from` or ms have passed; the time it took.
int run_while(int32_t id, int32_t from, int ms) {
  int t = 0;
  while (t < ms && stream_status(id) == from) {
    tick();
    t += 100;
  }
  return t;
}

class PlayerTest : public SoundFilesTest {
 protected:
  void SetUp() override {
    SoundFilesTest::SetUp();
    host_message_box_clear_presets();
    dsound_forget_failure();
    ASSERT_EQ(dsound_init(), 0);
    host_audio_hold_callback(true);
    // Each test starts an hour after the last one, so the worker's pass spacing holds.
    static uint32_t start = 0x20000000;
    start += 3600000;
    host_clock_use_test(true);
    host_clock_set(start);
    stream_set_manual_worker(true);
    stream_stop_all();
    heard.clear();
  }
  void TearDown() override {
    stream_stop_all();
    stream_set_manual_worker(false);
    host_clock_use_test(false);
    host_audio_hold_callback(false);
    SoundFilesTest::TearDown();
  }

  // A 16-bit mono WAV of ms at 44,100 Hz, every sample 1..period (never silent).
  void wav(const std::string& name, int ms, int period = 300) {
    std::vector<int16_t> s(size_t(44100 * ms / 1000));
    for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(i % size_t(period) + 1);
    put(name, wav_pcm(1, 44100, 16, pcm_bytes(s)));
  }
  TStream* rec(int32_t id) { return stream_find(id); }
};

TEST_F(PlayerTest, IdsAreNeverReusedAndAStreamStoppedBeforeItsVisitIsNotOpened) {
  int32_t a = stream_create("gone.wav", 1000, 0);
  int32_t b = stream_create("Gone2.WAV", 1000, 0);
  EXPECT_GT(a, 0);
  EXPECT_EQ(b, a + 1);
  EXPECT_STREQ(rec(b)->pass.file, "gone2.wav");
  stream_stop(a);
  stream_stop(b);
  EXPECT_EQ(stream_status(a), 0);
  int boxes = host_message_box_count();
  tick();
  EXPECT_EQ(stream_count(), 0u);
  EXPECT_EQ(host_message_box_count(), boxes);  // neither file was looked for
  EXPECT_EQ(stream_create("x.wav", 1000, 0), b + 1);
  EXPECT_EQ(stream_create(std::string(260, 'x').c_str(), 1000, 0), 0);
  EXPECT_EQ(stream_status(0), 0);
}

TEST_F(PlayerTest, OneShotStreamEndsWhenItsLastDataHasBeenHeard) {
  wav("one.wav", 1500);
  int32_t id = stream_create("one.wav", 1000, 0);
  tick();
  ASSERT_NE(rec(id), nullptr);
  ASSERT_NE(rec(id)->buffer, nullptr);
  EXPECT_EQ(stream_status(id), 1);
  // End and stop times come from the same write: the status goes from 1 straight to 0.
  EXPECT_EQ(rec(id)->end_time, rec(id)->stop_time);
  int t = run_while(id, 1, 5000);
  EXPECT_EQ(stream_status(id), 0);
  EXPECT_GE(t, 1400);
  EXPECT_LE(t, 1700);
  tick();
  EXPECT_EQ(stream_count(), 0u);
}

TEST_F(PlayerTest, CountedLoopPlaysTwiceAndStops) {
  wav("two.wav", 700);
  int32_t id = stream_create("two.wav", 1000, int32_t(STREAM_LOOP_COUNTED + 2));
  tick();
  int t = run_while(id, 1, 5000);
  EXPECT_EQ(stream_status(id), 0);
  EXPECT_GE(t, 1300);
  EXPECT_LE(t, 1600);
}

TEST_F(PlayerTest, LoopingStreamSignalsItsEndAndPlaysOn) {
  wav("loop.wav", 800);
  int32_t id = stream_create("loop.wav", 1000, 1);
  tick();
  int t = run_while(id, 1, 5000);
  // Heard when everything written with the pass end has played: the first fill holds two
  // chunks (1.6 s here), which run on across the end of the pass.
  EXPECT_EQ(stream_status(id), -1);
  EXPECT_GE(t, 700);
  EXPECT_LE(t, 1700);
  // Clearing the flag only: the end time stays past, so the next visit sets it again.
  stream_clear_end(id);
  EXPECT_EQ(stream_status(id), 1);
  tick();
  EXPECT_EQ(stream_status(id), -1);
  // Queueing clears both and rearms the signal for the switch.
  wav("next.wav", 800);
  stream_queue_next(id, "next.wav", "", 0);
  EXPECT_EQ(stream_status(id), 1);
  EXPECT_EQ(rec(id)->pass.loop, 1);
  run_while(id, 1, 6000);
  EXPECT_EQ(stream_status(id), -1);
  for (int i = 0; i < 40 && stream_status(id) != 0; i++) tick();
  EXPECT_EQ(stream_status(id), 0);
}

// A file queued before the worker's first visit takes over at the end of the first pass, for an
// Ogg stream (whose reader is made at that visit) as for a WAV one.
TEST_F(PlayerTest, FileQueuedBeforeTheFirstVisitTakesOver) {
  const std::vector<float> tone = tone_floats(test_tone(44100 * 3 / 10, 1));
  for (const char* ext : {"wav", "ogg"}) {
    SCOPED_TRACE(ext);
    const std::string first = std::string("first.") + ext, next = std::string("next.") + ext;
    if (std::string(ext) == "wav") {
      wav(first, 300);
      wav(next, 300);
    } else {
      put(first, ogg_vorbis_file(1, 44100, tone));
      put(next, ogg_vorbis_file(1, 44100, tone));
    }
    int32_t id = stream_create(first.c_str(), 1000, 0);
    stream_queue_next(id, next.c_str(), "", 0);
    tick();
    ASSERT_NE(rec(id), nullptr);
    const SoundPass& pass = rec(id)->ogg_reader ? rec(id)->ogg_reader->pass : rec(id)->pass;
    EXPECT_STREQ(pass.file, next.c_str());  // the first pass ended inside the first fill
    // The queued file plays once (its loop value 0) and the stream stops.
    run_while(id, 1, 3000);
    for (int i = 0; i < 30 && stream_status(id) != 0; i++) tick();
    EXPECT_EQ(stream_status(id), 0);
    tick();
  }
}

TEST_F(PlayerTest, ShortLoopingWavPlaysWithoutAGap) {
  wav("short.wav", 7, 300);  // 308 frames, far shorter than one chunk
  int32_t id = stream_create("short.wav", 1000, 1);
  for (int i = 0; i < 40; i++) tick();
  EXPECT_EQ(stream_status(id), -1);
  // From the first sound on, the left channel is the file over and over.
  size_t start = 0;
  while (start < heard.size() && heard[start] == 0) start += 2;
  ASSERT_LT(start, heard.size());
  const size_t frames = 44100 * 7 / 1000;
  size_t wrong = 0;
  for (size_t i = start, f = 0; i < heard.size(); i += 2, f++)
    wrong += heard[i] != int16_t(f % frames % 300 + 1);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(heard.size() - start, 2u * 44100 * 3);
}

TEST_F(PlayerTest, FadesReachTheirTargetAndAStoppingFadeStops) {
  wav("f.wav", 3000);
  int32_t id = stream_create("f.wav", 1000, 1);
  tick();
  stream_fade(id, 0, 400);
  tick();
  int32_t mid = rec(id)->volume;
  EXPECT_LT(mid, 1000);
  EXPECT_GT(mid, 0);
  for (int i = 0; i < 5; i++) tick();
  EXPECT_EQ(rec(id)->volume, 0);
  EXPECT_EQ(rec(id)->fade_start, 0);
  EXPECT_LE(rec(id)->buffer->last_volume, -9999);
  // A fade of 0 ms reaches its target at the next visit.
  stream_fade(id, 500, 0);
  tick();
  EXPECT_EQ(rec(id)->volume, 500);
  stream_set_volume(id, 800);
  tick();
  EXPECT_EQ(rec(id)->buffer->last_volume, volume_to_db(800, 1000));
  stream_fade_stop(id, 0, 300);
  EXPECT_EQ(stream_status(id), 1);
  for (int i = 0; i < 4; i++) tick();
  EXPECT_EQ(stream_status(id), 0);
  // With 0 ms, or before the first visit, the stop is at once.
  int32_t b = stream_create("f.wav", 1000, 1);
  stream_fade_stop(b, 0, 1000);
  EXPECT_EQ(stream_status(b), 0);
}

TEST_F(PlayerTest, PauseHoldsTheCursorButNotTheStopTime) {
  wav("p.wav", 1000);
  int32_t id = stream_create("p.wav", 1000, 0);
  tick();
  tick();
  stream_pause(id);
  tick();
  EXPECT_EQ(rec(id)->pause_state, -1);
  EXPECT_FALSE(host_audio_playing(rec(id)->buffer->buffer));
  uint32_t cursor = host_audio_position(rec(id)->buffer->buffer);
  tick();
  EXPECT_EQ(host_audio_position(rec(id)->buffer->buffer), cursor);
  stream_resume(id);
  tick();
  EXPECT_EQ(rec(id)->pause_state, 0);
  EXPECT_TRUE(host_audio_playing(rec(id)->buffer->buffer));
  stream_pause(id);
  int t = run_while(id, 1, 3000);
  EXPECT_EQ(stream_status(id), 0);
  EXPECT_LE(t, 1200);
}

TEST_F(PlayerTest, PanAndFrequencyAreAppliedAtTheVisit) {
  wav("pf.wav", 2000);
  stream_next_pan(0);  // the centre: nothing to apply
  int32_t a = stream_create("pf.wav", 1000, 1);
  EXPECT_EQ(rec(a)->pan_dirty, 0);
  stream_next_pan(-3000);
  stream_next_fast_voice();
  int32_t b = stream_create("pf.wav", 1000, 1);
  EXPECT_EQ(rec(b)->pan_dirty, 1);
  EXPECT_EQ(rec(b)->fast_voice, 1);
  int32_t c = stream_create("pf.wav", 1000, 1);
  EXPECT_EQ(rec(c)->pan_dirty, 0);  // the options go with the one next stream
  EXPECT_EQ(rec(c)->fast_voice, 0);
  stream_set_frequency(a, 88200);
  tick();
  EXPECT_EQ(rec(a)->freq_dirty, 0);
  EXPECT_EQ(rec(b)->pan_dirty, 0);
  // Twice the frequency: the cursor moves twice as fast as the other stream's.
  uint32_t pa = host_audio_position(rec(a)->buffer->buffer), pc = host_audio_position(rec(c)->buffer->buffer);
  tick();
  uint32_t da = host_audio_position(rec(a)->buffer->buffer) - pa, dc = host_audio_position(rec(c)->buffer->buffer) - pc;
  EXPECT_EQ(da, 2 * dc);
}

TEST_F(PlayerTest, FirstVisitFailuresFreeTheRecord) {
  put("deep.wav", wav_pcm(1, 44100, 32, std::string(4000, '\1')));  // no buffer for 32-bit PCM
  int32_t a = stream_create("deep.wav", 1000, 0);
  int32_t b = stream_create("gone.ogg", 1000, 0);
  int boxes = host_message_box_count();
  tick();
  EXPECT_EQ(stream_status(a), 0);
  EXPECT_EQ(stream_status(b), 0);
  EXPECT_EQ(stream_count(), 0u);
  EXPECT_EQ(host_message_box_count(), boxes + 1);  // no window: the box is shown at once
  EXPECT_STREQ(host_message_box_last_text(), utf8_to_cp932("ファイル[gone.ogg]が発見できませんでした。").c_str());
}

TEST_F(PlayerTest, DeviceShutDownUnderLiveStreamsFreesThem) {
  wav("d.wav", 2000);
  int32_t a = stream_create("d.wav", 1000, 1);
  int32_t b = stream_create("d.wav", 1000, 1);
  tick();
  ASSERT_NE(rec(a)->buffer, nullptr);
  dsound_shutdown();
  EXPECT_EQ(stream_count(), 0u);
  EXPECT_EQ(stream_status(b), 0);
  EXPECT_EQ(dsound_buffer_head(), nullptr);
  tick();  // the worker idles while the device is down
  ASSERT_EQ(dsound_init(), 0);
  int32_t c = stream_create("d.wav", 1000, 1);
  EXPECT_EQ(c, b + 1);
  tick();
  EXPECT_EQ(stream_status(c), 1);
  // A device that cannot start makes no streams.
  dsound_shutdown();
  dsound_fail_next_start();
  EXPECT_EQ(stream_create("d.wav", 1000, 1), 0);
  EXPECT_EQ(stream_create("d.wav", 1000, 1), 0);
  dsound_forget_failure();
  ASSERT_EQ(dsound_init(), 0);
}

TEST(FastVoice, DropsEverySecondSegmentCutAtAFallingCrossing) {
  EXPECT_TRUE(stream_fast_voice(std::vector<int16_t>(511, 5).data(), 511).empty());
  // Without a falling crossing every segment is 256 samples.
  std::vector<int16_t> flat(2000);
  for (size_t i = 0; i < flat.size(); i++) flat[i] = int16_t(i);
  std::vector<int16_t> out = stream_fast_voice(flat.data(), flat.size());
  ASSERT_EQ(out.size(), 3u * 256);
  EXPECT_EQ(out[0], 256);
  EXPECT_EQ(out[256], 768);
  // A wave of period 300 falls through zero at 300k + 150: the steepest crossing in reach.
  std::vector<int16_t> wave(3000);
  for (size_t i = 0; i < wave.size(); i++) wave[i] = int16_t(10000 * std::sin(2 * M_PI * (double(i) - 150) / 300 + M_PI));
  out = stream_fast_voice(wave.data(), wave.size());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.size() % 300, 0u);
  EXPECT_LT(out.size(), wave.size() / 2 + 300);
}

class PlayerBoxTest : public WindowTest {};

TEST_F(PlayerBoxTest, MissingFileBoxIsShownByTheWindowWhileStopAllDoesNotWait) {
  ASSERT_EQ(dsound_init(), 0);
  host_clock_use_test(true);
  stream_set_manual_worker(true);
  stream_stop_all();
  int32_t id = stream_create("vanished.wav", 1000, 0);
  int boxes = host_message_box_count();
  host_clock_advance(200);
  stream_worker_pass();
  EXPECT_EQ(stream_status(id), 0);
  EXPECT_EQ(host_message_box_count(), boxes);  // posted, not shown by the worker
  stream_stop_all();                           // returns: the worker waits for no box
  wnd_pump_messages();
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_STREQ(host_message_box_last_text(), utf8_to_cp932("ファイル[vanished.wav]が発見できませんでした。").c_str());
  stream_set_manual_worker(false);
}

}  // namespace

namespace {

// The worker thread and the device's own callback on the real clock: a one-shot stream plays
// to its end and is freed.
TEST_F(SoundFilesTest, WorkerThreadPlaysAStreamToItsEndOnTheRealClock) {
  ASSERT_EQ(dsound_init(), 0);
  stream_set_manual_worker(false);
  stream_stop_all();
  std::vector<int16_t> s(44100 * 3 / 10, 1000);
  put("real.wav", wav_pcm(1, 44100, 16, pcm_bytes(s)));
  int32_t id = stream_create("real.wav", 1000, 0);
  int seen_playing = 0;
  for (int i = 0; i < 200 && stream_status(id) != 0; i++) {
    seen_playing += stream_status(id) == 1;
    host_sleep_ms(50);
  }
  EXPECT_GT(seen_playing, 0);
  EXPECT_EQ(stream_status(id), 0);
  stream_stop_all();
  EXPECT_EQ(stream_count(), 0u);
}

}  // namespace
