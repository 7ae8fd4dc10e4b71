// Control records: field reading, each letter's effect, the 0x842 templates, the pending text
// and the message built-ins, through small assembled scripts.
#include "message_fixture.h"

namespace {

// The record entry at the end of the backlog ("" when the last entry is not a record).
std::string last_record() {
  const uint8_t* b = backlog_buffer();
  // The last two bytes hold the length of the newest entry, low byte first, and it counts the
  // whole entry. For "\w" it is 5, so the entry starts 5 bytes before the end and "w" is returned.
  int len = b[BACKLOG_SIZE - 2] | b[BACKLOG_SIZE - 1] << 8;
  // The backslash, the NUL and the two length bytes already make 4. An empty backlog reads as
  // length 0 and ends here too.
  if (len < 4) return "";
  const char* p = reinterpret_cast<const char*>(b + BACKLOG_SIZE - len);
  return p[0] == '\\' ? std::string(p + 1) : "";
}

using Records = MessageTest;

TEST_F(Records, FieldsReadEitherCaseMissingAndBadDigitsAsZero) {
  struct Case {
    const char* record;
    int32_t x, y;
  } cases[] = {
      {"l0x000000FF0x000000ff", 255, 255},
      {"l0xFFFFFFFF0xffffffff", -1, -1},
      {"l0x7fffffff0x80000000", 0x7fffffff, INT32_MIN},
      {"l0x0000001G0x00000010", 16, 16},   // a non-hex digit counts 0
      {"l0x0000001", 16, 0},               // digits past the end count 0; the second field is missing
      {"l", 0, 0},
  };
  for (const Case& c : cases) {
    // A value that no case expects, so a coordinate the record failed to write can't pass for a
    // parsed one.
    ms().x = ms().y = 12345;
    message_run_record(c.record, 1);
    EXPECT_EQ(ms().x, c.x) << c.record;
    EXPECT_EQ(ms().y, c.y) << c.record;
    // The log keeps the record as it was given, bad digits and missing fields included.
    EXPECT_EQ(last_record(), c.record);
  }
}

// The fields are size, width, pitch, proportional flag and then the face. A width of -1 isn't kept
// but derived as half the size, so 24 gives 12 in place of the fixture's 10. The pitch, the flag
// and an absent face keep their values.
TEST_F(Records, FontRecordKeepsWhatItLeavesAtMinusOne) {
  ms().pitch = 31;
  ms().proportional = 1;
  std::strcpy(ms().face, "abc");
  message_run_record("f0x000000180xffffffff0xffffffff0xffffffff", 1);
  EXPECT_EQ(ms().size, 24);
  EXPECT_EQ(ms().width, 12);
  EXPECT_EQ(ms().pitch, 31);
  EXPECT_EQ(ms().proportional, 1);
  EXPECT_STREQ(ms().face, "abc");

  std::string rec = "f0x000000100x000000070x000000140x00000000" + sj("ＭＳ 明朝");
  message_run_record(rec.c_str(), 1);
  EXPECT_EQ(ms().size, 16);
  EXPECT_EQ(ms().width, 7);
  EXPECT_EQ(ms().pitch, 20);
  EXPECT_EQ(ms().proportional, 0);
  EXPECT_EQ(std::string(ms().face), sj("ＭＳ 明朝"));
  // The flag isn't a field of the record; it follows from the face name.
  EXPECT_EQ(ms().mincho, 1);
}

TEST_F(Records, EventsTakeTheirFieldsAndStrings) {
  // 0xffffff9d is -99, which marks an argument as left out. It is dropped even between two others,
  // so 5, -99, 7 arrives as 5, 7. A field missing from the record's text counts as 0 instead and
  // is passed on.
  message_run_record("g0x000000050xffffff9d0x000000070xffffff9d0xffffff9d0xffffff9d", 1);
  message_run_record("xnext_scene", 1);
  message_run_record("p", 1);
  ASSERT_EQ(raised.size(), 3u);
  EXPECT_EQ(raised[0].key, EV_G);
  EXPECT_EQ(raised[0].ints, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(raised[1].key, EV_X);
  EXPECT_EQ(raised[1].text, "next_scene");
  EXPECT_EQ(raised[2].key, EV_PAGE_WAIT);
}

// A newline goes to the area's left edge plus the indent, 10 + 30 = 40, and down by the pitch, 20
// + 25 = 45.
TEST_F(Records, NewlineClearAndRuby) {
  area(10, 20, 200, 100);
  ms().indent = 30;
  message_run_record("n", 1);
  EXPECT_EQ(ms().x, 40);
  EXPECT_EQ(ms().y, 45);
  message_run_record("o0x000000050xfffffff6", 1);   // ruby: the cursor moves by (5, -10)
  EXPECT_EQ(ms().x, 45);
  EXPECT_EQ(ms().y, 35);
  // Changed while the ruby is open, to show that "r" brings back the saved speed and not just the
  // cursor.
  message_run_record("s0x00000004", 1);
  message_run_record("r", 1);   // back to the state before the ruby, speed included
  EXPECT_EQ(ms().x, 40);
  EXPECT_EQ(ms().speed, -1);
  message_run_record("s0x00000004", 1);
  // Sets no_wait, which the "w" after it has to clear along with the indent and the speed.
  message_run_record("z", 1);
  message_run_record("w", 1);
  EXPECT_EQ(ms().x, 10);
  EXPECT_EQ(ms().y, 20);
  EXPECT_EQ(ms().indent, 0);
  EXPECT_EQ(ms().speed, -1);
  EXPECT_EQ(ms().no_wait, 0);
  // Just the newline and the clear raise events; the ruby, speed and "z" records change the state
  // silently.
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0].key, EV_NEWLINE);
  EXPECT_EQ(raised[1].key, EV_CLEAR);
}

TEST_F(Records, WaitUnlessNoWait) {
  TScriptThread* t = thread_create(0);
  thread_switch(t);
  // The wait is added to the current time: 0x1f4 is 500, so the frame wakes at 5000 + 500.
  vm_time = 5000;
  message_run_record("t0x000001f4", 1);
  EXPECT_EQ(current_frame->wake_time, 5500);
  // Cleared so that a second write to the wake time would be seen.
  current_frame->wake_time = 0;
  ms().no_wait = 1;
  message_run_record("t0x000001f4", 1);
  EXPECT_EQ(current_frame->wake_time, 0);
}

TEST_F(Records, SkipTopNewlineIsOneShotAtTheOrigin) {
  call_text("bcalld message_skip_top_newline 0\nctrl \"n\"\n");
  EXPECT_EQ(ms().y, 0);
  EXPECT_TRUE(of(EV_NEWLINE).empty());
  EXPECT_EQ(last_record(), "");   // neither applied nor logged

  // The cursor is still at the origin, but the speed record uses up the request, so the newline
  // behind it is carried out and logged.
  call_text("bcalld message_skip_top_newline 0\npush.i 3\nctrl \"s\"\nctrl \"n\"\n");
  EXPECT_EQ(ms().y, 25);
  EXPECT_EQ(last_record(), "n");
}

TEST_F(Records, ReplayIgnoresScriptRecordsButNotTheColourCall) {
  message_replaying_set(1);
  // message_locate has no effect during a replay, so x stays 0 and not 6 or 7, whereas the colour
  // is set. The effect keeps its -1, and neither call is logged.
  call_text("push.i 7\npush.i 6\nbcalld message_locate 2\npush.i 255\nbcalld message_color 1\n");
  EXPECT_EQ(ms().x, 0);
  EXPECT_EQ(ms().colour, 255u);
  EXPECT_EQ(ms().effect, -1);
  EXPECT_EQ(last_record(), "");
  message_replaying_set(0);
}

// Without this, a script that ended in the middle of a replay would leave the following records
// ignored and the waits switched off.
TEST_F(Records, ResetEndsAReplayThatItCutOff) {
  message_replaying_set(1);
  ms().no_wait = 1;
  message_reset();
  EXPECT_EQ(message_replaying(), 0);
  EXPECT_EQ(ms().no_wait, 0);
  message_run_record("l0x000000010x00000002", 1);
  EXPECT_EQ(ms().x, 1);
}

TEST_F(Records, InstructionTemplatesTakeTheirValues) {
  // A single letter takes its fields from the stack in the order they were pushed and writes each
  // as eight hex digits. The finished record is both run and logged.
  call_text("push.i 0x123\npush.i 0x1000005\nctrl \"c\"\n");
  EXPECT_EQ(ms().colour, 0x123u);
  EXPECT_EQ(ms().effect, 0x1000005);
  EXPECT_EQ(last_record(), "c0x000001230x01000005");

  // The face is pushed before the proportional flag although it stands last in the record.
  call_text("push.i 24\npush.i -1\npush.i 30\npush.s \"face\"\npush.i 1\nctrl \"f\"\n");
  EXPECT_EQ(last_record(), "f0x000000180xffffffff0x0000001e0x00000001face");
  EXPECT_EQ(ms().width, 12);
  EXPECT_EQ(ms().proportional, 1);

  call_text("push.i 1\npush.i 2\npush.i 3\npush.i 4\npush.i 5\npush.i 6\nctrl \"g\"\n");
  EXPECT_EQ(of(EV_G).at(0).ints, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  // "zq" is longer than one letter, so it isn't filled in from the stack but runs as it stands.
  call_text("push.s \"go\"\nctrl \"x\"\nctrl \"zq\"\n");
  EXPECT_EQ(of(EV_X).at(0).text, "go");
  EXPECT_EQ(last_record(), "zq");
  EXPECT_EQ(ms().no_wait, 1);
}

TEST_F(Records, TextAndValuesJoinInOnePendingSlot) {
  make_array("@arr", VT_INT_ARRAY, 1, 1, 2);
  // Each "d" appends the value on the stack as text: -5, then 1.5 with six decimals, then the
  // string. The array adds nothing.
  call_text("text \"ab\"\ntext \"cd\"\npush.i -5\nctrl \"d\"\npush.f 1.5\nctrl \"d\"\n"
            "push.s \"z\"\nctrl \"d\"\nload.ia @arr\nctrl \"d\"\n");
  EXPECT_EQ(std::string(message_pending_text()), "abcd-51.500000z");
  EXPECT_EQ(last_record(), "");   // "d" is no record
}

TEST_F(Records, LongTextIsCutAtACharacterBoundary) {
  // One byte short of the limit, so half of the two-byte character would still fit; it is left out
  // whole.
  std::string big(1022, 'a');
  call_text("text \"" + big + "\"\ntext \"ポ\"\n");
  EXPECT_EQ(std::string(message_pending_text()), big);   // the double-byte character is not split
}

TEST_F(Records, WindowBuiltinsRaiseTheirEventsOnce) {
  // The value pushed last is the first argument, hence 1, 2 in the event. The second close finds
  // the window shut and raises nothing, and an open without arguments reports two zeros.
  call_text("push.i 2\npush.i 1\nbcalld message_window_close 2\nbcalld message_window_close 0\n"
            "bcall message_window_state 0\nsetd.i @closed\n"
            "bcalld message_window_open 0\nbcalld message_window_open 0\n"
            "bcall message_window_state 0\nsetd.i @opened\n");
  EXPECT_EQ(geti("@closed"), 0);
  EXPECT_EQ(geti("@opened"), 1);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0].key, EV_CLOSE);
  EXPECT_EQ(raised[0].ints, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(raised[1].key, EV_OPEN);
  EXPECT_EQ(raised[1].ints, (std::vector<int32_t>{0, 0}));
}

TEST_F(Records, CursorAndAreaBuiltins) {
  std::string page = std::to_string(screen->handle);
  // Popped as page, x 30, y 40, width 300 and height 50. The cursor is then set to (70, 20) on the
  // page.
  call_text("push.i 50\npush.i 300\npush.i 40\npush.i 30\npush.i " + page + "\nbcalld console_set 5\n"
            "push.i 20\npush.i 70\nbcalld message_cursor_set 2\n"
            "bcall message_pos_x 0\nsetd.i @px\nbcall message_pos_y 0\nsetd.i @py\n"
            "bcall message_cursor_x 0\nsetd.i @cx\nbcall message_font_size 0\nsetd.i @fs\n");
  EXPECT_EQ(ms().area_w, 300);
  EXPECT_EQ(ms().area_h, 50);
  // The position is relative to the area: 70 - 30 = 40 and 20 - 40 = -20, so it can be negative.
  // message_cursor_x gives the page coordinate.
  EXPECT_EQ(geti("@px"), 40);
  EXPECT_EQ(geti("@py"), -20);
  EXPECT_EQ(geti("@cx"), 70);
  EXPECT_EQ(geti("@fs"), 20);

  expect_reports(1);
  // No page has this handle. The check comes before any change, so the four 1s don't reach the
  // area either.
  call_text("push.i 1\npush.i 1\npush.i 1\npush.i 1\npush.i 99999\nbcalld console_set 5\n");
  EXPECT_EQ(boxes(), 1);
  EXPECT_EQ(ms().page, screen->handle);
  EXPECT_EQ(ms().area_w, 300);   // the area is kept
}

}  // namespace
