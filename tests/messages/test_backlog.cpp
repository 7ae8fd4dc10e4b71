// The backlog: entry bytes, page walks in both modes, cutting the last screen, the replay with
// its voice-line table, and damaged backlogs.
#include "message_fixture.h"

namespace {

// Voice starts are recorded instead of played. Each is kept as file/loop/forced, with /male and
// /muted added only when those flags are set, so a looped, unforced start of extra.ogg reads
// "extra.ogg/1/0".
struct Backlog : MessageTest {
  // Static because the sound hook is a lambda without captures and can't reach a test instance. It
  // outlives each test, so SetUp empties it.
  static std::vector<std::string> voices;

  void SetUp() override {
    MessageTest::SetUp();
    voices.clear();
    SoundHooks h{};
    h.voice_start = [](const char* file, int loop, int forced, int male, int muted) {
      std::string v = std::string(file) + "/" + std::to_string(loop) + "/" + std::to_string(forced);
      if (male) v += "/male";
      if (muted) v += "/muted";
      voices.push_back(v);
    };
    hooks_set_sound(h);
  }
  void TearDown() override {
    hooks_reset_all();
    MessageTest::TearDown();
  }
  // Appends entries: "\x" for a record x, anything else a text.
  static void log(std::initializer_list<std::string> entries) {
    // The backslash is cut off before the call because backlog_append_record writes it itself.
    for (const std::string& e : entries) {
      if (e[0] == '\\') backlog_append_record(e.c_str() + 1);
      else backlog_append_text(e.c_str());
    }
  }
  // Entries sit against the end of the buffer, so the newest are its last bytes. The string gets
  // an explicit length because NULs are part of an entry.
  static std::string tail(size_t n) {
    return std::string(reinterpret_cast<const char*>(backlog_buffer()) + BACKLOG_SIZE - n, n);
  }
  // Replays from position pos in a script; its result.
  int replay(int pos, const char* builtin = "message_replay") {
    call_text("push.i " + std::to_string(pos) + "\nbcall " + builtin + " 1\nsetd.i @r\n");
    return geti("@r");
  }
};
std::vector<std::string> Backlog::voices;

// An entry is its bytes, a NUL and a 16-bit length, low byte first, that counts the whole entry:
// "\w" takes 2 + 1 + 2 = 5, and so does one double-byte character. With the length last, the
// buffer can be walked backwards.
TEST_F(Backlog, EntryBytes) {
  backlog_append_record("w");
  EXPECT_EQ(tail(5), std::string("\\w\0\x05\0", 5));
  backlog_append_text(sj("ポ").c_str());
  EXPECT_EQ(tail(10), std::string("\\w\0\x05\0\x83\x7c\0\x05\0", 10));
  EXPECT_EQ(backlog_buffer()[BACKLOG_SIZE - 11], 0);
}

// A screen takes 5 bytes for "\w" and 997 + 1 + 2 = 1000 for its text. Appending pushes older
// bytes out at the front without regard to entry limits, so the whole screens that remain fill 39
// x 1005 = 39195 bytes.
TEST_F(Backlog, OldestBytesFallOffTheFront) {
  std::string text(997, 'a');
  for (int i = 0; i < 41; i++) log({"\\w", text});   // 41 x 1005 bytes
  EXPECT_EQ(tail(5 + 1000).substr(0, 5), std::string("\\w\0\x05\0", 5));
  // The walk stops at the entry whose front fell off: 39 screens remain whole.
  EXPECT_EQ(backlog_screen_count(), 39);
}

// With no entry to find, the walks answer BACKLOG_SIZE, the position just past the last byte, and
// both counts still give 1.
TEST_F(Backlog, EmptyBacklog) {
  EXPECT_EQ(backlog_prev_page(-1), BACKLOG_SIZE);
  EXPECT_EQ(backlog_screen_count(), 1);
  EXPECT_EQ(backlog_page_count(), 1);
  EXPECT_EQ(backlog_next_page(-1), BACKLOG_SIZE);
}

TEST_F(Backlog, ScreenAndParagraphStarts) {
  log({"\\w", "A", "\\p", "\\n", "B"});
  // The five entries take 5 + 4 + 5 + 5 + 4 = 23 bytes. The second page starts at the "\n" behind
  // the "\p", not at the "\p" itself, which leaves 5 + 4 = 9 bytes from there to the end.
  const int w = BACKLOG_SIZE - 23, n = BACKLOG_SIZE - 9;
  EXPECT_EQ(backlog_prev_page(-2), n);
  EXPECT_EQ(backlog_prev_page(n), w);
  EXPECT_EQ(backlog_prev_page(w), w);
  EXPECT_EQ(backlog_page_count(), 2);
  // The walks share a mode that outlasts a call: the same question about w is answered with n
  // here, and with w once the search from -1 and the screen count have run.
  EXPECT_EQ(backlog_next_page(w), n);
  EXPECT_EQ(backlog_next_page(n), n);   // the last start answers itself
  EXPECT_EQ(backlog_prev_page(-1), w);
  EXPECT_EQ(backlog_screen_count(), 1);
  EXPECT_EQ(backlog_next_page(w), w);   // screen mode now: no later "\w"

  // The built-ins pick the mode by themselves, so the same w gives two different answers although
  // the calls follow each other directly.
  call_text("push.i 2\nbcall backlog_page_from_end 1\nsetd.i @p2\n"
            "push.i " + std::to_string(w) + "\nbcall backlog_page_next 1\nsetd.i @pn\n"
            "push.i " + std::to_string(w) + "\nbcall backlog_screen_next 1\nsetd.i @sn\n");
  EXPECT_EQ(geti("@p2"), w);
  EXPECT_EQ(geti("@pn"), n);
  EXPECT_EQ(geti("@sn"), w);
}

TEST_F(Backlog, NextPageTakesTheLastOfARunOfStarts) {
  log({"\\w", "A", "\\w", "\\s0x00000001", "\\w", "B"});
  // Counted from the end: "B" 4, "\w" 5, the speed record 15, "\w" 5, "A" 4, "\w" 5. The middle
  // "\w" at 29 from the end is passed over, since only a record and no text lies between it and
  // the last one.
  const int first = BACKLOG_SIZE - 4 - 5 - 15 - 5 - 4 - 5;
  EXPECT_EQ(backlog_next_page(first), BACKLOG_SIZE - 4 - 5);
}

TEST_F(Backlog, DropLastCutsBackToTheScreenBefore) {
  backlog_drop_last();   // no screen at all: nothing moves
  EXPECT_EQ(backlog_buffer()[BACKLOG_SIZE - 2], 0);

  // Of the 27 bytes, the last 13 go: the text "B", the third "\w" and "C". The "\w" of B's screen
  // stays, so two screens are still counted, and the remaining 14 bytes move up to the end with
  // zeros in front.
  log({"\\w", "A", "\\w", "B", "\\w", "C"});
  backlog_drop_last();
  EXPECT_EQ(tail(14), std::string("\\w\0\x05\0" "A\0\x04\0" "\\w\0\x05\0", 14));
  EXPECT_EQ(backlog_buffer()[BACKLOG_SIZE - 15], 0);
  EXPECT_EQ(backlog_screen_count(), 2);
}

TEST_F(Backlog, ReplayOfVoicedQuotesFillsTheVoiceLines) {
  // Seven lines of pitch 25 need 175 pixels, more than the fixture's area of 100 holds; an
  // overflow would send the later quotes back to the top and spoil the positions checked below.
  area(0, 0, 400, 400);
  log({"\\w"});
  for (int i = 0; i < 5; i++) {
    std::string v = "vv" + std::to_string(i) + ".ogg";
    // Builds records such as "\v0v3.ogg": the digit behind the letter is the loop flag and the
    // rest is the file name.
    log({"\\" + std::string("v0") + v.substr(1), sj("「あ」"), "\\n"});
  }
  log({"\\v1extra.ogg", sj("「い"), "\\n", "\\v0more.ogg", "\\v0more2.ogg", sj("う」")});
  area(0, 0, 400, 400);
  EXPECT_EQ(replay(-1), 0);
  EXPECT_EQ(message_replaying(), 0);
  EXPECT_TRUE(of(EV_OPEN).empty());
  ASSERT_EQ(voiceline_count(), 6);
  call_text("push.i 4\nbcall message_voiceline_top 1\nsetd.i @t4\n"
            "push.i 4\nbcall message_voiceline_height 1\nsetd.i @h4\n"
            "push.i 4\nbcall message_voiceline_voice 1\nsetd.s @v4\n"
            "push.i 5\nbcall message_voiceline_voices 1\nsetd.s @m5\n"
            "push.i 5\nbcall message_voiceline_height 1\nsetd.i @h5\n"
            "push.i 20\nbcall message_voiceline_voice 1\nsetd.s @bad\n"
            "push.i -1\nbcall message_voiceline_top 1\nsetd.i @badt\n");
  // Quote 4 is the fifth line, so its top is 4 x 25 = 100.
  EXPECT_EQ(geti("@t4"), 100);
  EXPECT_EQ(geti("@h4"), 25);
  EXPECT_EQ(gets("@v4"), "v4.ogg");
  // The looped extra.ogg is played but isn't listed among the voices of its quote.
  EXPECT_EQ(gets("@m5"), "more.ogg,more2.ogg");
  EXPECT_EQ(geti("@h5"), 50);   // the quote ran over two lines
  EXPECT_EQ(gets("@bad"), "");
  EXPECT_EQ(geti("@badt"), 0);
  EXPECT_EQ(voices.size(), 8u);
  EXPECT_EQ(voices[5], "extra.ogg/1/0");
  EXPECT_EQ(of(EV_DRAWN).size(), 7u);
}

// The voice-line table is filled even though no voice starts, and the no_wait state used for the
// replay is gone afterwards.
TEST_F(Backlog, ReplayWithoutWaitPlaysNoVoice) {
  log({"\\w", "\\v0a.ogg", sj("「あ」")});
  EXPECT_EQ(replay(-1, "message_replay_nowait"), 0);
  EXPECT_TRUE(voices.empty());
  EXPECT_EQ(voiceline_count(), 1);
  EXPECT_EQ(ms().no_wait, 0);
}

TEST_F(Backlog, ReplayStopsAtTheNextPageAndSkipsColours) {
  log({"\\w", "A", "\\c0x000000ff0xffffffff", "\\p", "B", "\\n", "C", "\\w", "D"});
  // The first step finds the "\w" before D, the second the one before A.
  int w = backlog_prev_page(backlog_prev_page(-1));
  // A marker value: the colour record in the log would turn it into 255 if the replay ran it.
  ms().colour = 7;
  EXPECT_EQ(replay(w), 0);
  // Paragraph mode: the page wait became the replay's own, and the "\n" after it ended the page.
  EXPECT_EQ(of(EV_REPLAY_WAIT).size(), 1u);
  EXPECT_TRUE(of(EV_PAGE_WAIT).empty());
  // Only A and B; the replay ended before C and D.
  EXPECT_EQ(of(EV_DRAWN).size(), 2u);
  EXPECT_EQ(ms().colour, 7u);
  EXPECT_EQ(backlog_screen_count(), 2);   // nothing was logged
}

TEST_F(Backlog, DamagedBacklogEndsWalksAndReplay) {
  struct Case {
    const char* what;
    void (*make)(uint8_t* b);
  } cases[] = {
      {"length beyond the position", [](uint8_t* b) { b[BACKLOG_SIZE - 1] = 0xff; }},
      {"length below 3", [](uint8_t* b) { b[BACKLOG_SIZE - 2] = 2; b[BACKLOG_SIZE - 1] = 0; }},
      {"no NUL to the end", [](uint8_t* b) { std::memset(b, '\\', BACKLOG_SIZE); }},
  };
  for (const Case& c : cases) {
    // Each case starts from an intact two-entry backlog, so that damage doesn't add up.
    std::memset(backlog_buffer(), 0, BACKLOG_SIZE);
    log({"\\w", "A"});
    c.make(backlog_buffer());
    SCOPED_TRACE(c.what);
    // No exact count is expected from damaged bytes, only that the walk ends and keeps to the
    // minimum of 1. The two calls below likewise only have to return.
    EXPECT_GE(backlog_screen_count(), 1);
    EXPECT_GE(backlog_page_count(), 1);
    backlog_next_page(0);
    backlog_drop_last();
    EXPECT_EQ(replay(0), 0);
    EXPECT_EQ(replay(-2), 0);
    EXPECT_EQ(message_replaying(), 0);
  }
}

TEST_F(Backlog, ShortRecordsReplayedReadMissingFieldsAsZero) {
  log({"\\w", "\\l0x00000010", "\\g0x0000000"});
  // Set away from 0 so that the missing second field of the "l" record shows as a write of 0.
  ms().y = 50;
  EXPECT_EQ(replay(-1), 0);
  EXPECT_EQ(ms().x, 16);
  EXPECT_EQ(ms().y, 0);
  EXPECT_EQ(of(EV_G).at(0).ints, (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(Backlog, VoiceRecordsTakeTheOneShotFlags) {
  configure("VOICESKIPDEF 0\n");
  // Both flags are spent on the first voice, so the second starts plain. The log keeps the
  // record's text without them.
  call_text("bcalld message_voice_male 0\nbcalld message_voice_skip 0\nctrl \"v1a.ogg\"\nctrl \"v0b.ogg\"\n");
  EXPECT_EQ(voices, (std::vector<std::string>{"a.ogg/1/1/male/muted", "b.ogg/0/1"}));
  EXPECT_EQ(tail(11), std::string("\\v0b.ogg\0\x0b\0", 11));
}

TEST_F(Backlog, SuppressAndClear) {
  // Only the "w" falls between the two calls, so the "p" is the sole entry and the byte before it
  // is still 0.
  call_text("bcalld backlog_suppress_inc 0\nctrl \"w\"\nbcalld backlog_suppress_dec 0\nctrl \"p\"\n");
  EXPECT_EQ(tail(5), std::string("\\p\0\x05\0", 5));
  EXPECT_EQ(backlog_buffer()[BACKLOG_SIZE - 6], 0);
  call_text("bcalld backlog_clear 0\n");
  EXPECT_EQ(tail(5), std::string(5, '\0'));
}

}  // namespace
