// The line layout of instruction 0x841: speaker names, line breaking in the three kinsoku
// types, the hanging indent, the area's edges and overflow, on the font double (double-byte
// characters 20 pixels wide, single-byte 10) in an area 200 wide and 100 high.
#include "message_fixture.h"
#include "support/event_name.h"

namespace {

struct Layout : MessageTest {
  // Shows the text (UTF-8 in the script) and returns each drawn line as (x, y, w).
  std::vector<std::vector<int32_t>> show(const std::string& text) {
    raised.clear();
    call_text("text \"" + text + "\"\nshow\n");
    std::vector<std::vector<int32_t>> out;
    for (const RaisedEvent& e : of(EV_DRAWN)) out.push_back({e.ints[1], e.ints[2], e.ints[3]});
    return out;
  }
  using Lines = std::vector<std::vector<int32_t>>;
};

TEST_F(Layout, SpeakerNameComesFirstWithNamePopup) {
  configure("NAMEPOPUP 1\n");
  Lines lines = show("名前「はい」");
  ASSERT_EQ(of(EV_NAME).size(), 1u);
  EXPECT_EQ(of(EV_NAME)[0].text, sj("名前"));
  EXPECT_EQ(lines, (Lines{{0, 0, 80}}));
  EXPECT_EQ(raised[0].key, EV_NAME);

  configure("NAMEPOPUP 0\n");
  EXPECT_EQ(show("名前「はい」"), (Lines{{0, 0, 120}}));
  EXPECT_TRUE(of(EV_NAME).empty());
}

TEST_F(Layout, HandlersRunBetweenTheLinesAndTheTextGoesOn) {
  configure("NAMEPOPUP 1\n");
  auto key = [](const char* f) { return std::to_string(int32_t(crc32_string(f))); };
  call_text("push.i " + key("$on_name@GLOBAL") + "\npush.s " + asm_quoted(event_name_for(EV_NAME)) +
            "\nbcalld hook_add 2\n"
            "push.i " + key("$on_drawn@GLOBAL") + "\npush.s " + asm_quoted(event_name_for(EV_DRAWN)) +
            "\nbcalld hook_add 2\n"
            "text \"名前「ああああああああああ」\"\nshow\npush.i 1\nsetd.i @after\nret\n"
            ".func $on_name@GLOBAL\nload.s local -2\nsetd.s @name\nret\n"
            ".func $on_drawn@GLOBAL\nload.i @lines pre++\npop\nload.i local -3\nsetd.i @lastx\nret\n");
  EXPECT_EQ(gets("@name"), sj("名前"));
  EXPECT_EQ(geti("@lines"), 2);
  EXPECT_EQ(geti("@lastx"), 20);   // the second line hangs under the quote
  EXPECT_EQ(geti("@after"), 1);
  hook_clear_all();
}

TEST_F(Layout, LineBreakingByKinsokuType) {
  struct Case {
    const char* config;
    const char* text;
    Lines lines;
  } cases[] = {
      // "。" may not begin a line: the character before it goes along.
      {"KINSOKU_TYPE 0\n", "ああああああああああ。", {{0, 0, 180}, {0, 25, 40}}},
      // ... unless that one follows "「", which may not end a line: nothing moves.
      {"KINSOKU_TYPE 0\n", "ああああああああ「あ。", {{0, 0, 200}, {0, 25, 20}}},
      // An ordinary break in type 0 takes the line to the edge.
      {"KINSOKU_TYPE 0\n", "ああああああああああい", {{0, 0, 200}, {0, 25, 20}}},
      // Type 1 carries the last character back when the line is within two half widths.
      {"KINSOKU_TYPE 1\n", "ああああああああああい", {{0, 0, 180}, {0, 25, 40}}},
      // Type 2 breaks once W passes R - 40, at the first character that may begin a line.
      {"KINSOKU_TYPE 2\n", "ああああああああああ", {{0, 0, 160}, {0, 25, 40}}},
      {"KINSOKU_TYPE 2\n", "ああああああああ、、い", {{0, 0, 200}, {0, 25, 20}}},
  };
  for (const Case& c : cases) {
    configure(std::string("NAMEPOPUP 0\nSPACEINDENT 0\n") + c.config);
    EXPECT_EQ(show(c.text), c.lines) << c.config << c.text;
  }
}

TEST_F(Layout, HangingIndentAfterTheOpeningQuote) {
  configure("NAMEPOPUP 0\n");
  // "「" at W = 40: wrapped lines start at 40, and the wide blank that begins one is dropped.
  EXPECT_EQ(show("あ「いいいいいいいい　う」え"), (Lines{{0, 0, 200}, {40, 25, 60}}));
  EXPECT_EQ(ms().indent, 0);   // "」" ended it

  configure("NAMEPOPUP 0\nINDENTOFFSET 10\n");
  show("「いいいいいいいいいいう");
  EXPECT_EQ(ms().indent, 30);
  EXPECT_EQ(ms().x, 70);   // "いう" on the second line, from 30
}

TEST_F(Layout, BracketMarkersIndentAndLoseTheirQuotes) {
  configure("NAMEPOPUP 1\n");
  // "（" indents like "「"; the closing bracket ends the indent even on the text's last line.
  EXPECT_EQ(show("「（あいうえおかきくけこさ）」"), (Lines{{0, 0, 200}, {20, 25, 60}}));
  EXPECT_EQ(ms().indent, 0);
  call_text("bcall message_page_text 0\nsetd.s @pt\n");
  EXPECT_EQ(gets("@pt"), sj("（あいうえおかきくけこさ）"));
}

TEST_F(Layout, TextEndingOnTheEdge) {
  configure("NAMEPOPUP 0\n");
  EXPECT_EQ(show("ああああああああああ"), (Lines{{0, 0, 200}}));
  EXPECT_EQ(ms().x, 200);
  EXPECT_EQ(ms().y, 0);
  EXPECT_EQ(show("い"), (Lines{{0, 25, 20}}));
}

TEST_F(Layout, OverflowReportsAndStartsAgainAtTheTop) {
  for (int hamideout : {1, 0}) {
    configure("HAMIDEOUT " + std::to_string(hamideout) + "\n");
    ms().y = 90;
    if (hamideout) expect_reports(1);
    int before = boxes();
    EXPECT_EQ(show("あ"), (Lines{{0, 0, 20}}));
    EXPECT_EQ(boxes() - before, hamideout);
    EXPECT_EQ(of(EV_CLEAR).size(), 1u);
  }
}

TEST_F(Layout, ClosedWindowOpensFirst) {
  call_text("bcalld message_window_close 0\n");
  EXPECT_EQ(show("あ"), (Lines{{0, 0, 20}}));
  ASSERT_GE(raised.size(), 2u);
  EXPECT_EQ(raised[0].key, EV_OPEN);
  EXPECT_EQ(raised[1].key, EV_DRAWN);
  EXPECT_EQ(message_window_is_open(), 1);
}

TEST_F(Layout, BarAndPerMilleAtCharacterBoundaries) {
  show("ポ|‰a");
  call_text("bcall message_page_text 0\nsetd.s @pt\n");
  EXPECT_EQ(gets("@pt"), std::string("\x83\x7c \x81\x40" "a"));   // the trail byte 7C of "ポ" stays
}

TEST_F(Layout, TooSmallAreasStillShowTheirText) {
  configure("KINSOKU_TYPE 2\nHAMIDEOUT 0\n");
  area(0, 0, 15, 400);   // narrower than a character and than the early-break margin
  EXPECT_EQ(show("あい"), (Lines{{0, 0, 20}, {0, 25, 20}}));
  area(0, 0, 200, 10);   // lower than a line: the top line shows, the next one starts again
  EXPECT_EQ(show("ああああああああああい"), (Lines{{0, 0, 160}, {0, 0, 60}}));
  EXPECT_EQ(of(EV_CLEAR).size(), 1u);
}

TEST_F(Layout, TextIsLoggedOncePerInstruction) {
  show("ああああああああああああ");
  EXPECT_EQ(of(EV_DRAWN).size(), 2u);
  std::string entry = sj("ああああああああああああ");
  const char* end = reinterpret_cast<const char*>(backlog_buffer()) + BACKLOG_SIZE;
  EXPECT_EQ(std::string(end - entry.size() - 3, entry.size()), entry);
  EXPECT_EQ(backlog_buffer()[BACKLOG_SIZE - entry.size() - 4], 0);
}

TEST_F(Layout, SkippingToTheChoiceDrawsNothing) {
  skip_set_mode(6);
  EXPECT_TRUE(show("あ").empty());
  EXPECT_EQ(of(EV_HIDDEN).size(), 1u);
  skip_set_mode(0);
}

}  // namespace
