// The sound channels and their built-ins, run as small scripts against a recording double of
// the stream player (every call with its level, in order), and a few runs on the real player.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/audio.h"
#include "interp/harness.h"
#include "platform/settings.h"
#include "platform/shellvalues.h"
#include "script/hooks.h"
#include "sound/device.h"
#include "sound/player.h"
#include "sound/sound.h"
#include "support/sound_writer.h"

namespace {

// ---- the recording player

std::vector<std::string> calls;
std::map<int32_t, int32_t> statuses;  // status of each made stream (1 until a test changes it)
// Ids count up from 1, which leaves 0 to mean "no stream" throughout the expected calls.
int32_t next_id = 0;
// What the double's first function answers; a nonzero value plays the part of a device that cannot
// be used.
int device_rc = 0;

void rec(const std::string& s) { calls.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }

// Logs a creation with its new id after "->". No other entry contains that arrow, so a test can
// search for it to tell whether a stream was made.
int32_t made(const std::string& what) {
  rec(what + " -> " + n(++next_id));
  statuses[next_id] = 1;
  return next_id;
}

// The lambdas fill the player's fields by position. Several share a signature, such as fade and
// fade_stop or pause and resume, so swapping two of them would still compile and only show up as
// wrong entries in the log.
const SoundPlayer kRecorder{
    [] { return device_rc; },
    [](const char* f, int32_t v, int32_t l) { return made("create " + std::string(f) + " " + n(v) + " " + n(l)); },
    [](const char* f, const char* lf, int32_t v, int32_t l) {
      return made("pair " + std::string(f) + "|" + lf + " " + n(v) + " " + n(l));
    },
    [](int32_t id, const char* f, const char* lf, int32_t l) {
      rec("queue " + n(id) + " " + f + "|" + lf + " " + n(l));
    },
    [](int32_t id, int32_t v, int32_t ms) { rec("fade " + n(id) + " " + n(v) + " " + n(ms)); },
    [](int32_t id, int32_t v, int32_t ms) {
      rec("fade_stop " + n(id) + " " + n(v) + " " + n(ms));
      // The id is forgotten at once, so its status reads 0 directly after the call and not after
      // the fade time.
      statuses.erase(id);
    },
    [](int32_t id, int32_t v) { rec("volume " + n(id) + " " + n(v)); },
    [](int32_t id) {
      // A stop of id 0 is left out of the log, while volume, pan and queue calls on id 0 are
      // logged. That is why "pan 0 200" appears in the expected lists but "stop 0" does not.
      if (id) rec("stop " + n(id));
      statuses.erase(id);
    },
    [](int32_t id) {
      auto it = statuses.find(id);
      return it == statuses.end() ? 0 : it->second;
    },
    [](int32_t id) { rec("clear_end " + n(id)); },
    [](int32_t id) { rec("pause " + n(id)); },
    [](int32_t id) { rec("resume " + n(id)); },
    [](int32_t id, int32_t pan) { rec("pan " + n(id) + " " + n(pan)); },
    [](int32_t id, int32_t hz) { rec("frequency " + n(id) + " " + n(hz)); },
    [] { rec("next_fast_voice"); },
    [](int32_t pan) { rec("next_pan " + n(pan)); },
    [] {
      rec("stop_all");
      statuses.clear();
    },
};

// The message layer's part of `voice`: the one character after "v" is the loop digit.
void voice_record(const char* r, int script) {
  if (r[0] != 'v' || !r[1]) return;
  // For "v12v001" the digit gives loop 1 and the name is "2v001". The `script` flag goes into the
  // place that the gating test below calls `forced`; the speaker is not male and not muted.
  voice_start(r + 2, r[1] - '0', script, 0, 0);
}

// In order: music, voice and sound level, then the switches for male voices, female voices and
// sounds. Levels are parts of 1000, and a script's own level is multiplied in: 500 on a sound
// gives 500 * 600 / 1000 = 300.
constexpr SoundSettingsValues kSettings{500, 800, 600, 1, 1, 1};

// Each test plays against the recorder, with fixed settings, an empty log and ids from 1, so
// expected calls can be written out in full. The tear-down puts back the player, settings and
// hooks, because the real-player tests further down run in the same process.
struct SoundScript : InterpTest {
  int objects = 0;

  void SetUp() override {
    InterpTest::SetUp();
    TextHooks t{};
    t.run_record = voice_record;
    hooks_set_text(t);
    calls.clear();
    statuses.clear();
    next_id = 0;
    device_rc = 0;
    sound_player_set(&kRecorder);
    sound_state_init();
    settings_sound_override(&kSettings);
    cfg_report_no_voice_set(0);
    cfg_log_no_voice_set(0);
    cfg_fast_voice_play_set(0);
    // The content is irrelevant since the recorder opens nothing; only the names have to exist.
    // "bgm" comes with both extensions to show which is preferred, and "2v001.wav" serves the case
    // of a two-digit loop value.
    for (const char* f : {"bgm.wav", "bgm.ogg", "loop.ogg", "se.wav", "se2.ogg", "v001.wav", "2v001.wav"})
      std::ofstream(root / f) << "x";
  }
  void TearDown() override {
    sound_player_set(nullptr);
    settings_sound_override(nullptr);
    sound_state_init();
    cfg_report_no_voice_set(0);
    hooks_reset_all();
    bind_all();
    InterpTest::TearDown();
  }
  void settings(SoundSettingsValues v) { settings_sound_override(&v); }
  // Passes 16 ms apart on the test clock; the pass's result, 0 when none ended the loop.
  int ticks(int limit) {
    for (int i = 0; i < limit; i++) {
      // The clock moves before the pass, so 20 ticks let the script see 320 ms go by.
      host_clock_advance(16);
      if (int r = vm_pass()) return r;
    }
    return 0;
  }

  // Runs the lines as the entry of a fresh object; the calls they made, from `from` on.
  std::vector<std::string> script(const std::string& body) {
    // Calls logged earlier are cut off by position, so a test can run several scripts without
    // clearing the log between them.
    size_t from = calls.size();
    start(".entry\n" + body + "\nret\n", "s" + std::to_string(objects++));
    EXPECT_EQ(run(), VM_RESTART) << body;
    return {calls.begin() + static_cast<long>(from), calls.end()};
  }
  // The result of one built-in call stored in @r (type "i" or "s").
  std::string result(const std::string& call, const char* type) {
    script(call + "\nsetd." + type + " @r");
    std::string r = type[0] == 's' ? gets("@r") : std::to_string(geti("@r"));
    // Clears all saved variables, not just @r, so the next result cannot be read from a value left
    // behind by this one.
    var_table_clear(var_table(SCOPE_SAVED));
    return r;
  }
};

using V = std::vector<std::string>;

TEST_F(SoundScript, MusicResolvesKeepsTheSameMusicAndScalesIn64Bits) {
  // Folder and extension are dropped, and the .wav is taken ahead of the .ogg. The script's own
  // spelling of the name is kept.
  EXPECT_EQ(script("push.s \"data\\\\BGM.ogg\"\nbcalld music 1"), V{"pair BGM.wav| 500 1 -> 1"});
  // The same music from another folder, extension and letter case goes on with its loop value.
  EXPECT_EQ(script("push.i 5\npush.s \"Bgm\"\nbcalld music 2"), V{});
  EXPECT_EQ(sound_slot(SoundKind::music).loop, 1);
  // 10000000 * 500 is 5000000000, too much for 32 bits, and only the division by 1000 brings it
  // back to 5000000. The fade takes its level first and its time second, since arguments are
  // pushed last to first: 400 becomes 200 over 100 ms.
  EXPECT_EQ(script("push.i 10000000\nbcalld music_vol 1\npush.i 100\npush.i 400\nbcalld music_fade 2"),
            (V{"volume 1 5000000", "fade 1 200 100"}));
  // The new start is at 500 again, so the level of 400 reached by the fade is not carried into the
  // next music.
  EXPECT_EQ(script("push.s \"loop\"\npush.s \"se\"\nbcalld music_ex 2"), (V{"stop 1", "pair se.wav|loop.ogg 500 1 -> 2"}));
  EXPECT_EQ(script("push.s \"\"\nbcalld music 1"), V{"stop 2"});
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "");
  // While not playing the level waits for the next start; music off still makes the stream.
  settings({0, 800, 600, 1, 1, 1});
  // Music set to 0 still gets its stream, started at 300 * 0 / 1000 = 0. The waiting level of 300
  // becomes the current one, and the level for the next start returns to 1000.
  EXPECT_EQ(script("push.i 300\nbcalld music_vol 1\npush.s \"bgm\"\nbcalld music 1"), V{"pair bgm.wav| 0 1 -> 3"});
  EXPECT_EQ(sound_slot(SoundKind::music).cur_volume, 300);
  EXPECT_EQ(sound_slot(SoundKind::music).next_volume, 1000);
  EXPECT_EQ(script("push.i 700\nbcalld music_fadeout 1"), V{"fade_stop 3 0 700"});
  skip_set_mode(6);
  // In this skip mode no stream is made, yet the resolved name is stored as if the music were on.
  EXPECT_EQ(script("push.s \"bgm\"\nbcalld music 1"), V{});
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "bgm.wav");
  skip_clear();
}

TEST_F(SoundScript, MusicReplacePushAndPop) {
  // No music: the names and loop are stored, nothing plays; pop can start them later.
  EXPECT_EQ(script("push.i 3\npush.s \"bgm\"\nbcalld music_replace 2\nbcalld music_push 0"), V{"queue 0 bgm.wav| 3"});
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "bgm.wav");
  // The push kept "bgm.wav" with loop 3 although it was not playing. The pop stops the current
  // music and starts the kept one with that loop value, not with the default of 1.
  EXPECT_EQ(script("push.s \"se\"\nbcalld music 1\nbcalld music_pop 0"),
            (V{"pair se.wav| 500 1 -> 1", "stop 1", "pair bgm.wav| 500 3 -> 2"}));
  // Replacing music that plays neither stops nor creates anything; the pair of names is queued on
  // the running stream 2.
  EXPECT_EQ(script("push.s \"loop\"\npush.s \"se\"\nbcalld music_replace_ex 2"), V{"queue 2 se.wav|loop.ogg 1"});
  // Push while no music plays, then pop, stops the music.
  sound_state_init();
  EXPECT_EQ(script("bcalld music_push 0\npush.s \"bgm\"\nbcalld music 1\nbcalld music_pop 0"),
            (V{"pair bgm.wav| 500 1 -> 3", "stop 3"}));
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "");
}

TEST_F(SoundScript, VoiceStartGating) {
  // The rows fix which rule wins. Muted beats forced; forced beats both the speaker switches and a
  // voice level of 0; skipping blocks a voice unless it loops. A speaker who is not male goes by
  // the female switch.
  struct Case {
    const char* what;
    int forced, male, muted, male_on, female_on, voice_vol, skip, loop;
    bool plays;
  } cases[] = {
      {"female speaker", 0, 0, 0, 0, 1, 800, 0, 0, true},
      {"female off", 0, 0, 0, 1, 0, 800, 0, 0, false},
      {"male speaker", 0, 1, 0, 1, 0, 800, 0, 0, true},
      {"male off", 0, 1, 0, 0, 1, 800, 0, 0, false},
      {"voice volume 0", 0, 0, 0, 1, 1, 0, 0, 0, false},
      {"forced over the switches", 1, 1, 0, 0, 0, 0, 0, 0, true},
      {"muted", 1, 0, 1, 1, 1, 800, 0, 0, false},
      {"skipping", 0, 0, 0, 1, 1, 800, 1, 0, false},
      {"skipping a looping voice", 0, 0, 0, 1, 1, 800, 1, 1, true},
  };
  for (const Case& c : cases) {
    calls.clear();
    settings({500, c.voice_vol, 600, c.male_on, c.female_on, 1});
    if (c.skip) skip_set_mode(4);
    voice_start("v001", c.loop, c.forced, c.male, c.muted);
    skip_clear();
    // Looks at the last call only, and only at how it begins, because a voice still playing from
    // an earlier row is stopped first and puts a "stop" ahead of the creation.
    bool created = !calls.empty() && calls.back().rfind("create v001.wav", 0) == 0;
    EXPECT_EQ(created, c.plays) << c.what;
  }
  // The "no voice" mark leaves the playing voice alone; a new voice stops the old one.
  settings(kSettings);
  voice_start("v001", 0, 1, 0, 0);
  calls.clear();
  voice_start("##NW##", 0, 1, 0, 0);
  EXPECT_EQ(script("push.s \"##nw##\"\nbcalld voice_force 1\npush.s \"##nw##\"\nbcalld voice 1"), V{});
  EXPECT_EQ(calls, V{});
  // Fast voice and the pending pan go through the next-create options, then the pan is spent.
  cfg_fast_voice_play_set(1);
  const int32_t id = next_id;  // the playing voice
  // Pan and level set while nothing plays cause no call here. The first start uses both: 500 gives
  // 800 * 500 / 1000 = 400, and -300 goes out before the creation and again on the new id. The
  // second start is back at 800 and has no pan, whereas the fast voice option is asked for each
  // time.
  V got = script("bcalld voice_stop 0\npush.i -300\nbcalld voice_pan 1\npush.i 500\nbcalld voice_vol 1\n"
                 "push.s \"v001\"\nbcalld voice_force 1\npush.s \"v001\"\nbcalld voice_force 1");
  EXPECT_EQ(got, (V{"stop " + n(id), "next_fast_voice", "next_pan -300", "create v001.wav 400 0 -> " + n(id + 1),
                    "pan " + n(id + 1) + " -300", "stop " + n(id + 1), "next_fast_voice",
                    "create v001.wav 800 0 -> " + n(id + 2)}));
}

TEST_F(SoundScript, VoiceRecordCarriesOneLoopDigit) {
  for (int loop : {0, 3, 9}) {
    calls.clear();
    script("push.i " + n(loop) + "\npush.s \"v001\"\nbcalld voice 2");
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().find("create v001.wav 800 " + n(loop)), std::string::npos) << loop;
  }
  // 12: "1" is the digit, "2" joins the name.
  V got = script("push.i 12\npush.s \"v001\"\nbcalld voice 2");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "create 2v001.wav 800 1 -> " + n(next_id));
  // The name reported is the one the script passed, although the file played was "2v001.wav".
  EXPECT_EQ(result("bcall voice_get_fn$ 0", "s"), "v001");
  device_rc = 1;
  EXPECT_EQ(script("push.s \"other\"\nbcalld voice 1"), V{});
  // The recorder still has the last voice at status 1, since no stop was logged. The 0 therefore
  // does not come from the stream's status.
  EXPECT_EQ(result("bcall voice_stat 0", "i"), "0");
  EXPECT_EQ(result("bcall voice_get_fn$ 0", "s"), "v001");
}

TEST_F(SoundScript, SlotsLevelsPanLoopAndNames) {
  // The level waits for the start, the pan is handed to it; both are spent by it.
  EXPECT_EQ(script("push.i 500\nbcalld sound2_vol 1\npush.i 200\nbcalld sound2_pan 1\n"
                   "push.i -1\npush.s \"x\\\\se2.wav\"\nbcalld sound2 2\npush.s \"se\"\nbcalld sound2 1"),
            (V{"pan 0 200", "pair se2.ogg| 300 -1 -> 1", "pan 1 200", "stop 1", "pair se.wav| 600 0 -> 2"}));
  EXPECT_EQ(result("bcall sound2_get_loop 0", "i"), "0");
  EXPECT_EQ(result("bcall sound2_get_fn$ 0", "s"), "se.wav");
  // After a natural end the name is no longer reported, but the status is passed on as -1 and not
  // turned into 0.
  statuses[2] = -1;  // heard once to its end
  EXPECT_EQ(result("bcall sound2_get_fn$ 0", "s"), "");
  EXPECT_EQ(result("bcall sound2_stat 0", "i"), "-1");
  EXPECT_EQ(script("push.s \"loop\"\npush.s \"se\"\nbcalld sound4_ex 2"), V{"pair se.wav|loop.ogg 600 1 -> 3"});
  EXPECT_EQ(result("bcall sound4_get_loop 0", "i"), "1");
  // 2000 is not capped at 1000: 2000 * 600 / 1000 = 1200. The fade to 50 becomes 30 over 10 ms,
  // and the fade-out leaves the channel's own level at 0.
  EXPECT_EQ(script("push.i 2000\nbcalld sound4_vol 1\npush.i 10\npush.i 50\nbcalld sound4_fade 2\npush.i 90\nbcalld sound4_fadeout 1"),
            (V{"volume 3 1200", "fade 3 30 10", "fade_stop 3 0 90"}));
  EXPECT_EQ(sound_slot(SoundKind::slot, 3).cur_volume, 0);
  // Sounds off: the names are kept, nothing plays.
  settings({500, 800, 600, 1, 1, 0});
  // Unlike music at level 0, which runs silently, a sound that is switched off gets no stream at
  // all.
  EXPECT_EQ(script("push.s \"se\"\nbcalld sound3 1"), V{});
  EXPECT_STREQ(sound_slot(SoundKind::slot, 2).file, "se.wav");
}

TEST_F(SoundScript, MissingFilesAreReportedUnderTheirOwnNames) {
  cfg_report_no_voice_set(1);
  struct Case { const char* body; const char* text; } cases[] = {
      {"push.s \"nope\"\npush.s \"se\"\nbcalld sound_ex 2", "sound : ファイル[nope]が存在しません"},
      {"push.s \"gone\"\nbcalld music 1", "music : ファイル[gone]が存在しません"},
      {"push.s \"gone\"\nbcalld music_replace 1", "music_replace : ファイル[gone]が存在しません"},
      {"push.s \"gone\"\nbcalld voice_force 1", "voice : ファイル[gone]が存在しません"},
      {"push.s \"gone\"\npush.i 4\nbcalld sound_ch 2", "sound_ch : ファイル[gone]が存在しません"},
      {"push.s \"gone\"\nbcalld sound4 1", "sound4 : ファイル[gone]が存在しません"},
  };
  for (const Case& c : cases) {
    calls.clear();
    expect_reports(1);
    int before = boxes();
    script(c.body);
    EXPECT_EQ(boxes(), before + 1) << c.body;
    EXPECT_TRUE(last_box_has(c.text)) << c.text;
    // Other calls are allowed, but none may be a creation.
    for (const std::string& call : calls) EXPECT_EQ(call.find("->"), std::string::npos) << c.body;
  }
  // A name longer than a channel can hold is missing too.
  std::string long_name(300, 'a');
  expect_reports(1);
  // The name must be refused as a whole. Cutting it to fit would look for a different file.
  EXPECT_EQ(script("push.s \"" + long_name + "\"\nbcalld sound 1"), V{});
  // The existence check drops folder and extension as playing does, so "bgm.mp3" is found as
  // bgm.wav.
  EXPECT_EQ(result("push.s \"x\\\\bgm.mp3\"\nbcall sound_exists 1", "i"), "1");
  EXPECT_EQ(result("push.s \"se2\"\nbcall sound_file_exists 1", "i"), "1");
  EXPECT_EQ(result("push.s \"none\"\nbcall sound_file_exists 1", "i"), "0");
}

TEST_F(SoundScript, ChannelsCheckTheirRangeAndShareLevels) {
  // One number just past each end: channels start at 0, and 19, the highest one used below, is
  // still accepted.
  for (int ch : {20, -1}) {
    for (const char* bi : {"voice_ch", "sound_ch"}) {
      expect_reports(1);
      int before = boxes();
      EXPECT_EQ(result("push.s \"se\"\npush.i " + n(ch) + "\nbcall " + bi + " 2", "i"), "0");
      EXPECT_EQ(boxes(), before + 1);
      EXPECT_TRUE(last_box_has((std::string(bi) + " : chは0～20です").c_str())) << bi;
    }
  }
  expect_reports(2);
  EXPECT_EQ(result("push.i 20\nbcall sound_ch_get_fn$ 1", "s"), "");
  script("push.i 5\npush.i 20\nbcalld voice_ch_pan 2");
  EXPECT_TRUE(last_box_has("voice_ch_pan : chは0～20です"));
  // None of the refused calls above may have reached the player.
  EXPECT_EQ(calls, V{});

  // The level is shared by all voice channels: set through channel 7, it is used up by the start
  // on channel 3 as 400, and channel 4 begins at 800 again. The pan was given to channel 3 itself
  // and waits there without a call.
  EXPECT_EQ(script("push.i 250\npush.i 3\nbcalld voice_ch_pan 2\npush.i 500\npush.i 7\nbcalld voice_ch_vol 2\n"
                   "push.s \"v001\"\npush.i 3\nbcalld voice_ch 2\npush.s \"v001\"\npush.i 4\nbcalld voice_ch 2"),
            (V{"volume 0 400", "next_pan 250", "create v001.wav 400 0 -> 1", "pan 1 250", "create v001.wav 800 0 -> 2"}));
  EXPECT_EQ(sound_slot(SoundKind::voice_ch, 3).pending_pan, 0);
  // For sound channels the pan is shared as well: set through channel 1, it goes to the next
  // start, on channel 2, and is gone for channel 19.
  EXPECT_EQ(script("push.i -40\npush.i 1\nbcalld sound_ch_pan 2\npush.s \"se\"\npush.i 2\nbcalld sound_ch 2\n"
                   "push.i 9\npush.s \"se\"\npush.i 19\nbcalld sound_ch 3"),
            (V{"pan 0 -40", "create se.wav 600 0 -> 3", "pan 3 -40", "create se.wav 600 9 -> 4"}));
  // Here the name comes back without its extension, while sound2_get_fn$ answers "se.wav".
  EXPECT_EQ(result("push.i 19\nbcall sound_ch_get_fn$ 1", "s"), "se");
  // Voice channels play by the female switch; skipping leaves out all but looping ones.
  settings({500, 800, 600, 1, 0, 1});
  EXPECT_EQ(script("push.s \"v001\"\npush.i 0\nbcalld voice_ch 2"), V{});
  settings(kSettings);
  skip_set_mode(4);
  EXPECT_EQ(script("push.s \"v001\"\npush.i 0\nbcalld voice_ch 2"), V{});
  skip_clear();
  // The fade-out already lets go of the stream, so the stop that follows leaves nothing in the
  // log.
  EXPECT_EQ(script("push.i 30\npush.i 19\nbcalld sound_ch_fadeout 2\npush.i 19\nbcalld sound_ch_stop 1"),
            V{"fade_stop 4 0 30"});
}

TEST_F(SoundScript, WaitsFollowTheStreamAndSkipping) {
  script("push.s \"se\"\nbcalld sound3 1");
  start(".entry\nbcalld sound3_wait 0\npush.i 1\nsetd.i @done\nret\n", "w");
  // The test decides when the stream ends. As long as its status is 1 the script stays inside the
  // wait, which the unset @done confirms.
  EXPECT_EQ(ticks(5), 0);
  EXPECT_EQ(var("@done"), nullptr);
  statuses[1] = -1;
  EXPECT_EQ(ticks(5), VM_RESTART);
  EXPECT_EQ(geti("@done"), 1);
  // Skipping stops the stream and ends the wait.
  script("push.s \"bgm\"\nbcalld music 1");
  calls.clear();
  start(".entry\nbcalld music_wait 0\nret\n", "w2");
  EXPECT_EQ(ticks(3), 0);
  skip_set_mode(4);
  EXPECT_EQ(ticks(3), VM_RESTART);
  skip_clear();
  EXPECT_EQ(calls, V{"stop 2"});
  // A channel out of range ends its wait at once after the message.
  expect_reports(1);
  EXPECT_EQ(script("push.i 99\nbcalld sound_ch_wait 1"), V{});
}

TEST_F(SoundScript, FadeoutWaitEndsAfterItsFadeOrPastTwelveHours) {
  script("push.s \"bgm\"\nbcalld music 1");
  start(".entry\npush.i 500\nbcalld music_fadeout_wait 1\npush.i 1\nsetd.i @done\nret\n", "f1");
  // 20 ticks are 320 ms, short of the 500 ms fade; the next 30 reach past it. The wait goes by the
  // time, since the recorder drops the stream at the start of the fade.
  EXPECT_EQ(ticks(20), 0);
  EXPECT_EQ(var("@done"), nullptr);
  EXPECT_EQ(ticks(30), VM_RESTART);
  EXPECT_EQ(calls.back(), "fade_stop 1 0 500");
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "");
  // Longer than twelve hours: the second run ends it.
  var_table_clear(var_table(SCOPE_SAVED));
  // 50000000 ms is almost 14 hours, beyond the limit of 43200000 ms. It ends within a few passes
  // and not on the first one.
  start(".entry\npush.i 50000000\nbcalld music_fadeout_wait 1\npush.i 1\nsetd.i @done\nret\n", "f2");
  EXPECT_EQ(ticks(1), 0);
  EXPECT_EQ(var("@done"), nullptr);
  EXPECT_EQ(ticks(2), VM_RESTART);
}

TEST_F(SoundScript, ResetForgetsUnlessARestartKeepsTheSounds) {
  // Fills one of each kind of state: playing music, pushed music, a looping voice channel and a
  // level waiting for its start.
  script("push.i 3\npush.s \"bgm\"\nbcalld music 2\nbcalld music_push 0\npush.i 5\npush.s \"v001\"\npush.i 2\nbcalld voice_ch 3"
         "\npush.i 444\nbcalld sound_vol 1");
  calls.clear();
  // script_restart(-1) keeps the music over the next reset only.
  script("push.i -1\nbcalld script_restart 1");
  sound_reset_all();
  EXPECT_EQ(calls, V{});
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "bgm.wav");
  sound_reset_all();
  EXPECT_EQ(calls, V{"stop_all"});
  EXPECT_STREQ(sound_slot(SoundKind::music).file, "");
  EXPECT_STREQ(sound_slot(SoundKind::voice_ch, 2).file, "");
  EXPECT_EQ(sound_slot(SoundKind::slot, 0).next_volume, 1000);
  // The loop value outlives the reset while name and level do not, so it says nothing about
  // whether music is set.
  EXPECT_EQ(sound_slot(SoundKind::music).loop, 3);
  // The push memory was emptied with the rest: pop now changes nothing.
  EXPECT_EQ(script("bcalld music_pop 0"), V{});
}

TEST_F(SoundScript, SettingsChangesReachThePlayingStreams) {
  script("push.s \"bgm\"\nbcalld music 1\npush.i -1\npush.s \"se\"\nbcalld sound 2\npush.i 500\nbcalld sound_vol 1");
  calls.clear();
  music_vol_apply(900);
  sound_vol_apply(100);
  // The playing slot gets its own level applied, 500 * 100 / 1000 = 50. The three idle slots are
  // sent the plain 100 on id 0.
  EXPECT_EQ(calls, (V{"volume 1 900", "volume 2 50", "volume 0 100", "volume 0 100", "volume 0 100"}));
  calls.clear();
  statuses.erase(1);  // the music stream ended
  settings({500, 800, 600, 1, 1, 0});
  sound_enable_apply();
  // Music whose stream is gone is started again from its stored name and loop value. With sounds
  // now off, the playing slot is stopped and its id cleared.
  EXPECT_EQ(calls, (V{"create bgm.wav 500 1 -> 3", "stop 2"}));
  EXPECT_EQ(sound_slot(SoundKind::slot, 0).stream_id, 0);
}

// The block as the save file holds it: names at their offsets, levels at theirs, zero elsewhere.
TEST_F(SoundScript, SaveBlockRoundTripsLoopingSlotsOnly) {
  // Each channel covers one case. The first and fourth slot loop and are saved with their names;
  // the third does not loop; the second has the nonzero loop value 1073741827 and its name must
  // stay out too. Of the voice only the level is saved.
  script("push.i 250\nbcalld music_vol 1\npush.s \"loop\"\npush.s \"bgm\"\nbcalld music_ex 2\n"
         "push.i 700\nbcalld sound_vol 1\npush.i 1\npush.s \"se\"\nbcalld sound 2\n"
         "push.i 1073741827\npush.s \"se2\"\nbcalld sound2 2\n"
         "push.s \"se\"\nbcalld sound3 1\n"
         "push.i 300\nbcalld sound4_vol 1\npush.s \"loop\"\npush.s \"se2\"\nbcalld sound4_ex 2\n"
         "push.i 640\nbcalld voice_vol 1\npush.s \"v001\"\nbcalld voice_force 1");
  // Filled with a nonzero byte so that a part of the block the save fails to write shows up in the
  // comparison.
  std::vector<uint8_t> block(SAVE_SOUND_BLOCK_SIZE, 0xEE);
  sound_save_state(block.data());
  std::vector<uint8_t> want(SAVE_SOUND_BLOCK_SIZE, 0);
  auto name = [&](int at, const char* s) { std::memcpy(&want[size_t(at)], s, std::strlen(s)); };
  auto i32 = [&](int at, int32_t v) { std::memcpy(&want[size_t(at)], &v, 4); };
  name(0, "bgm.wav");
  name(256, "loop.ogg");
  name(512, "se.wav");
  // Each slot has 256 bytes for names from 512 on, 128 for the main file and 128 for the loop
  // part. The fourth slot is therefore at 512 + 3 * 256 = 1280, with its loop part at 1408.
  name(1280, "se2.ogg");
  name(1408, "loop.ogg");
  i32(1536, 250);
  i32(1544, 1);
  i32(1568, 640);
  i32(1672, 700);
  // Levels are written for all four slots, including those whose names are left out.
  i32(1676, 1000);
  i32(1680, 1000);
  i32(1684, 300);
  EXPECT_EQ(block, want);

  sound_reset_all();
  calls.clear();
  sound_load_state(block.data());
  // Six streams were made before, so the ids go on from 7. The levels are scaled again by the
  // settings: 250 gives 125, 700 gives 420 and 300 gives 180.
  EXPECT_EQ(calls, (V{"pair bgm.wav|loop.ogg 125 1 -> 7", "pair se.wav| 420 1 -> 8", "pair se2.ogg|loop.ogg 180 1 -> 9"}));
  EXPECT_EQ(sound_slot(SoundKind::slot, 0).loop, 1);
  EXPECT_EQ(sound_slot(SoundKind::slot, 0).cur_volume, 700);

  // A name too long for its field is not saved; loaded names end inside their fields.
  sound_state_init();
  std::string long_name(130, 'q');
  // The file exists, so the sound really plays; its name fits the channel but not the 128 bytes of
  // the save field.
  std::ofstream(root / (long_name + ".wav")) << "x";
  script("push.i 1\npush.s \"" + long_name + "\"\nbcalld sound 2");
  sound_save_state(block.data());
  EXPECT_EQ(block[512], 0);
  // Fills the field to its last byte, leaving no terminating zero. The load has to end the name
  // itself and not read on into the loop part's field.
  std::memset(block.data() + 512, 'q', 128);
  calls.clear();
  sound_load_state(block.data());
  EXPECT_EQ(calls, V{"stop " + n(next_id)});  // "qqq...q" (127 bytes) names no file
}

// ---- on the real player with the dummy audio driver

struct RealPlayer : InterpTest {
  void SetUp() override {
    InterpTest::SetUp();
    sound_state_init();
    settings_sound_override(&kSettings);
    dsound_forget_failure();
    ASSERT_EQ(dsound_init(), 0);
    stream_set_manual_worker(true);
    stream_stop_all();
    std::string tone = wav_pcm(2, 44100, 16, pcm_bytes(test_tone(44100, 2)));
    std::ofstream(root / "tone.wav", std::ios::binary) << tone;
  }
  void TearDown() override {
    sound_reset_all();
    stream_set_manual_worker(false);
    settings_sound_override(nullptr);
    InterpTest::TearDown();
  }
};

TEST_F(RealPlayer, MusicAndSlotsPlayAndStop) {
  // The sound is given a loop value because a slot is only saved when it loops. "tone.ogg" is
  // found as tone.wav.
  start(".entry\npush.s \"tone\"\nbcalld music 1\npush.i 1\npush.s \"tone.ogg\"\nbcalld sound2 2\nret\n", "r1");
  EXPECT_EQ(run(), VM_RESTART);
  stream_worker_pass();
  int32_t music_id = sound_slot(SoundKind::music).stream_id;
  ASSERT_NE(music_id, 0);
  EXPECT_EQ(stream_status(music_id), 1);
  TStream* s = stream_find(music_id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->volume, 500);
  EXPECT_EQ(stream_status(sound_slot(SoundKind::slot, 1).stream_id), 1);
  std::vector<uint8_t> block(SAVE_SOUND_BLOCK_SIZE);
  sound_save_state(block.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[768]), "tone.wav");
  sound_reset_all();
  // No worker pass comes between the reset and this check, so the streams have to be gone when the
  // reset returns.
  EXPECT_EQ(stream_count(), 0u);
  sound_load_state(block.data());
  // Both the music and the second slot come back from the block alone.
  EXPECT_EQ(stream_count(), 2u);
}

}  // namespace
