// The sound device and the mixer under it: volume levels, the volume rule, bringing the device
// up and down, and the mix of constant buffers (volume, pans, frequency, loops, cursor).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/audio.h"
#include "host/msgbox.h"
#include "sound/device.h"

namespace {

// The expected values follow 2000 x log10(level / full), cut toward zero: 900 of 1000 gives about
// -91.5, hence -91. Results stay between -10000 and 0, so a level of zero or below takes the floor
// and a level above full takes 0. A full of 0 answers 0 as well.
TEST(VolumeToDb, LevelsBecomeHundredthsOfADecibel) {
  const struct {
    int level, full, db;
  } cases[] = {{1000, 1000, 0},   {500, 1000, -602}, {100, 1000, -2000}, {1, 1000, -6000},  {0, 1000, -10000},
               {-5, 1000, -10000}, {1500, 1000, 0},  {1, 100000, -10000}, {500, 0, 0},      {900, 1000, -91}};
  for (const auto& c : cases) EXPECT_EQ(volume_to_db(c.level, c.full), c.db) << c.level << "/" << c.full;
}

class DeviceTest : public testing::Test {
 protected:
  // A remembered start failure makes dsound_init answer -1, so it is forgotten before the init.
  // TearDown leaves the device up, so a test may start with it already running; init then answers
  // 0 and keeps it.
  void SetUp() override {
    host_message_box_clear_presets();
    dsound_forget_failure();
    ASSERT_EQ(dsound_init(), 0);
    // With the device's own callback held, the tests drive the mixer through host_audio_mix and
    // can check samples and cursors exactly.
    host_audio_hold_callback(true);
  }
  void TearDown() override { host_audio_hold_callback(false); }
};

TEST_F(DeviceTest, SameVolumeTwiceIsSentOneStepApart) {
  std::vector<uint8_t> data(400, 0);
  TSoundBuffer* b = dsbuf_create(data.data(), 400, wave_pcm16(2, 44100));
  ASSERT_NE(b, nullptr);
  // What counts is the value last sent, not the one last asked for: the third -500 goes out
  // unchanged because -501 went before it. The step is one down, except at the floor, where -10000
  // becomes -9999 to stay in range. The first row fits a new buffer that already counts as set to
  // 0.
  const struct {
    int set, sent;
  } steps[] = {{0, -1}, {-500, -500}, {-500, -501}, {-500, -500}, {-10000, -10000}, {-10000, -9999}, {-10000, -10000}};
  for (const auto& s : steps) {
    dsbuf_set_volume(b, s.set);
    EXPECT_EQ(b->last_volume, s.sent) << s.set;
  }
  dsbuf_release(b);
}

TEST_F(DeviceTest, InitTwiceKeepsTheDeviceAndShutdownBringsANewKeepAlive) {
  TSoundBuffer* keep = dsound_keepalive();
  ASSERT_NE(keep, nullptr);
  EXPECT_TRUE(host_audio_playing(keep->buffer));
  EXPECT_EQ(host_audio_buffer_bytes(keep->buffer), DSOUND_KEEPALIVE_BYTES);
  EXPECT_EQ(dsound_init(), 0);
  EXPECT_EQ(dsound_keepalive(), keep);
  EXPECT_EQ(dsound_buffer_head(), keep);
  // After this the old keep-alive is out of the buffer list, so the test asks for it again instead
  // of using the earlier pointer.
  dsound_shutdown();
  EXPECT_EQ(dsound_is_active(), 0);
  EXPECT_EQ(dsound_buffer_head(), nullptr);
  EXPECT_FALSE(host_audio_is_open());
  EXPECT_EQ(dsound_init(), 0);
  EXPECT_EQ(dsound_is_active(), 1);
  EXPECT_NE(dsound_keepalive(), nullptr);
  EXPECT_STRNE(host_audio_driver(), "");
}

TEST_F(DeviceTest, AFailedStartWarnsOnceThenAnswersMinusOne) {
  // SetUp has started the device, and init on a running device answers 0 without a new start, so
  // the forced failure would not be reached without this shutdown.
  dsound_shutdown();
  dsound_fail_next_start();
  int boxes = host_message_box_count();
  EXPECT_EQ(dsound_init(), 1);
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  // The mask 0xF0 picks the icon bits out of the message box flags, leaving buttons and other
  // options out of the comparison.
  EXPECT_EQ(host_message_box_last_flags() & 0xF0, unsigned(MB_ICONWARNING));
  EXPECT_EQ(dsound_init(), -1);
  EXPECT_EQ(dsound_init(), -1);
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_EQ(dsound_is_active(), 0);
  dsound_forget_failure();
  EXPECT_EQ(dsound_init(), 0);
}

TEST_F(DeviceTest, BuffersLockTwoRegionsAcrossTheWrap) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
  TSoundBuffer* b = dsbuf_create(data.data(), 1000, wave_pcm16(1, 22050));
  ASSERT_NE(b, nullptr);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  // 900 + 300 runs 200 bytes past the end of the 1000-byte ring: the first region takes the last
  // 100 bytes and the second restarts at byte 0. Without a wrap the second pointer is null.
  ASSERT_TRUE(dsbuf_lock(b, 900, 300, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  EXPECT_EQ(p1[0], uint8_t(900));
  EXPECT_EQ(p2[0], 0);
  EXPECT_TRUE(dsbuf_unlock(b));
  ASSERT_TRUE(dsbuf_lock(b, 0, 10, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_TRUE(dsbuf_unlock(b));
  // The offset must lie below the buffer size, and the length may not exceed it; both refusals are
  // one past the limit.
  EXPECT_FALSE(dsbuf_lock(b, 1000, 10, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(dsbuf_lock(b, 0, 1001, &p1, &n1, &p2, &n2));
  EXPECT_EQ(dsbuf_create(data.data(), 1000, WaveFormat{}), nullptr);  // no channels
  dsbuf_release(b);
}

// A buffer of `frames` frames, every frame the same bytes.
HostAudioBuffer* constant_buffer(const HostAudioFormat& f, uint32_t frames, const std::vector<uint8_t>& frame) {
  HostAudioBuffer* b = host_audio_buffer_create(f, frames * uint32_t(frame.size()));
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  // Locking from 0 for the whole size cannot wrap, so filling the first region fills the buffer.
  // The frame must hold one sample for each channel of the format, and the caller releases the
  // buffer.
  host_audio_lock(b, 0, host_audio_buffer_bytes(b), &p1, &n1, &p2, &n2);
  for (uint32_t i = 0; i < n1; i++) p1[i] = frame[i % frame.size()];
  host_audio_unlock(b);
  return b;
}

// Low byte first, as the mixer's 16-bit buffers expect. Negative values keep their two's
// complement bits: -20000 becomes E0 B1.
std::vector<uint8_t> s16(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) {
    out.push_back(uint8_t(x & 0xFF));
    out.push_back(uint8_t((x >> 8) & 0xFF));
  }
  return out;
}

struct MixCase {
  const char* what;
  HostAudioFormat format;
  std::vector<uint8_t> frame;
  int volume, pan, copies;
  int left, right;
};

TEST_F(DeviceTest, MixerAppliesVolumePanAndSaturates) {
  // Pan and volume are hundredths of a decibel, so a pan of 2000 takes 20 dB off the far side:
  // 10000 becomes 1000. The 8-bit value 0xC0 is 64 above the middle 0x80, and 64 x 256 = 16384.
  // The 24-bit samples are 4096 and -4096, which lose their low byte. Four channels are averaged
  // in pairs: (1000 + 3000) / 2 = 2000.
  const MixCase cases[] = {
      {"mono to both sides", {44100, 1, 16}, s16({10000}), 0, 0, 1, 10000, 10000},
      {"-6.02 dB halves", {44100, 1, 16}, s16({10000}), -602, 0, 1, 5000, 5000},
      {"silent at -10000", {44100, 1, 16}, s16({10000}), -10000, 0, 1, 0, 0},
      {"pan right attenuates the left only", {44100, 2, 16}, s16({10000, 10000}), 0, 2000, 1, 1000, 10000},
      {"pan left attenuates the right only", {44100, 2, 16}, s16({10000, 10000}), 0, -2000, 1, 10000, 1000},
      {"full pan", {44100, 2, 16}, s16({10000, 10000}), 0, 10000, 1, 0, 10000},
      {"8-bit is unsigned", {22050, 1, 8}, {0xC0}, 0, 0, 1, 16384, 16384},
      {"24-bit", {48000, 2, 24}, {0x00, 0x10, 0x00, 0x00, 0xF0, 0xFF}, 0, 0, 1, 16, -16},
      {"four channels: even left, odd right", {44100, 4, 16}, s16({1000, 2000, 3000, 4000}), 0, 0, 1, 2000, 3000},
      {"sums saturate", {44100, 2, 16}, s16({20000, -20000}), 0, 0, 2, 32767, -32768},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HostAudioBuffer*> bufs;
    for (int i = 0; i < c.copies; i++) {
      HostAudioBuffer* b = constant_buffer(c.format, 4000, c.frame);
      host_audio_set_volume(b, c.volume);
      host_audio_set_pan(b, c.pan);
      host_audio_play(b, true);
      bufs.push_back(b);
    }
    std::vector<int16_t> out(2 * 256);
    host_audio_mix(out.data(), 256);
    // The output is interleaved stereo, so 200 and 201 are the left and right samples of frame
    // 100.
    EXPECT_EQ(out[200], c.left);
    EXPECT_EQ(out[201], c.right);
    // A buffer left playing would be added to the next case's mix.
    for (HostAudioBuffer* b : bufs) host_audio_buffer_release(b);
  }
}

TEST_F(DeviceTest, MixerFrequencyInterpolatesAndMovesTheCursor) {
  // A ramp of 100 frames at 22,050 Hz: every second output frame lies halfway between two.
  HostAudioBuffer* b = host_audio_buffer_create({22050, 1, 16}, 200);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  host_audio_lock(b, 0, 200, &p1, &n1, &p2, &n2);
  for (int i = 0; i < 100; i++) std::memcpy(p1 + 2 * i, s16({i * 100}).data(), 2);
  host_audio_unlock(b);
  host_audio_play(b, true);
  std::vector<int16_t> out(2 * 10);
  host_audio_mix(out.data(), 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(out[2 * i], i * 50) << i;
  EXPECT_EQ(host_audio_position(b), 10u);  // five frames on: the next byte mixed
  // Four times its rate: two frames per output frame; the loop wraps to the start.
  EXPECT_TRUE(host_audio_set_frequency(b, 88200));
  // The refused values leave the rate at 88,200: the mix below still moves two frames per output
  // frame.
  EXPECT_FALSE(host_audio_set_frequency(b, 99));
  EXPECT_FALSE(host_audio_set_frequency(b, 200001));
  std::vector<int16_t> more(2 * 100);
  host_audio_mix(more.data(), 100);
  // The first mix left the cursor at frame 5. 100 output frames add 200, and 205 wraps to frame 5,
  // which is byte 10.
  EXPECT_EQ(host_audio_position(b), 2u * ((5 + 200) % 100));
  EXPECT_EQ(more[0], 500);
  EXPECT_EQ(more[2 * 47], 9900);  // frame 99
  EXPECT_EQ(more[2 * 48], 100);   // frame 101 wraps to frame 1
  // Played once, the buffer stops at its end and mixes silence after it.
  host_audio_set_frequency(b, 0);
  // The position is in bytes: 180 is frame 90. Frequency 0 brought back the buffer's own 22,050
  // Hz, so output frame 19 falls at 99.5. Frame 99 is held there; blending with frame 0 would give
  // 4950.
  host_audio_set_position(b, 180);
  host_audio_play(b, false);
  host_audio_mix(more.data(), 100);
  EXPECT_EQ(more[2 * 19], 9900);  // frame 99 at the half step
  EXPECT_EQ(more[2 * 25], 0);
  EXPECT_FALSE(host_audio_playing(b));
  host_audio_buffer_release(b);
}

}  // namespace
