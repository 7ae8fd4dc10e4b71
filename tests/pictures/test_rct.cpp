// .rct and .rc8: the writer's byte forms, round trips, every kind of damage, scrambled
// pictures, the header cache and alfa names.
#include <vector>

#include "host/fs.h"
#include "pic_fixture.h"

namespace {

std::vector<uint8_t> encode(const std::string& bgr_px, int w, int h) {
  std::vector<uint8_t> out;
  rct_encode((const uint8_t*)bgr_px.data(), w, h, out);
  return out;
}

std::string repeat(const std::string& px, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += px;
  return s;
}

// w pixels that share no byte with any pixel up to 255 places away.
std::string distinct(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += bgr((uint8_t)i, (uint8_t)(i >> 8), (uint8_t)(0x55 + i));
  return s;
}

using Pictures = PicTest;

TEST_F(Pictures, WriterByteForms) {
  // 1 x 1: the first pixel alone.
  EXPECT_EQ(encode(bgr(1, 2, 3), 1, 1), (std::vector<uint8_t>{1, 2, 3}));
  // A flat row: one entry-0 reference over the rest; exactly 4 pixels take the long form.
  EXPECT_EQ(encode(repeat(bgr(9, 9, 9), 5), 5, 1), (std::vector<uint8_t>{9, 9, 9, 0x83, 0, 0}));
  EXPECT_EQ(encode(repeat(bgr(9, 9, 9), 4), 4, 1), (std::vector<uint8_t>{9, 9, 9, 0x82}));
  // 200 pixels that match nothing: 127, u16 72, 600 bytes.
  const std::string d = distinct(201);
  std::vector<uint8_t> out = encode(d, 201, 1);
  ASSERT_EQ(out.size(), 3u + 3 + 600);
  EXPECT_EQ(out[3], 127);
  EXPECT_EQ(out[4], 72);
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(std::string(out.begin() + 6, out.end()), d.substr(3));
  // A long flat run: references of at most 21,845 pixels (65,536 bytes / 3).
  out = encode(repeat(bgr(7, 7, 7), 30001), 30001, 1);
  ASSERT_EQ(out.size(), 3u + 3 + 3);
  EXPECT_EQ(out[3], 0x83);
  EXPECT_EQ(out[4] | out[5] << 8, 21845 - 4);
  EXPECT_EQ(out[6], 0x83);
  EXPECT_EQ(out[7] | out[8] << 8, 30000 - 21845 - 4);
}

TEST_F(Pictures, WriterPrefersEarlierEntryOnTies) {
  // Width 4, two equal rows: at row 2 "one row up" (entry 9) and "same row, 4 left" (entry 3)
  // are the same offset; the earlier entry wins.
  std::string px = distinct(4);
  std::vector<uint8_t> out = encode(px + px, 4, 2);
  ASSERT_EQ(out.size(), 3u + 1 + 9 + 3);
  EXPECT_EQ(out[13], 0x80 + 3 * 4 + 3);
  EXPECT_EQ(out[14], 0);
}

TEST_F(Pictures, SaveAndLoadRoundTripAtSmallWidths) {
  for (int w = 1; w <= 9; w++) {
    for (int h : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      const std::string src = test_bgr(w, h, (uint32_t)(w * 31 + h));
      TPage* p24 = page_new24(w, h, 0);
      ASSERT_NE(p24, nullptr);
      for (int y = 0; y < h; y++) std::memcpy(page_row(p24, y), &src[(size_t)y * w * 3], (size_t)w * 3);
      const std::string name = dir.engine() + "/rt.rct";
      ASSERT_EQ(rct_save(name.c_str(), p24), 0);
      TPage* p = rct_load("rt.rct");
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(p->depth, 32);
      ASSERT_EQ(p->width, w);
      ASSERT_EQ(p->height, h);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const uint8_t* s = (const uint8_t*)&src[((size_t)y * w + x) * 3];
          ASSERT_EQ(px(p, x, y), (uint32_t)s[2] << 16 | s[1] << 8 | s[0]) << x << "," << y;
          ASSERT_EQ(page_row(p, y)[4 * x + 3], 0);
        }
      page_free_all();
    }
  }
}

TEST_F(Pictures, Rc8RoundTripKeepsPaletteAndPadsRows) {
  std::string pal;
  for (int i = 0; i < 256; i++) pal += bgr((uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 3));
  for (int w = 1; w <= 9; w++) {
    SCOPED_TRACE(w);
    const int h = 4;
    std::string idx;
    for (int i = 0; i < w * h; i++) idx.push_back((char)(i % 3 == 0 ? 7 : i * 37));
    file("a.rc8", rc8_file(w, h, pal, rc8_pack(idx, w, h)));
    TPage* p = rc8_load("a.rc8");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->depth, 8);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) ASSERT_EQ(px(p, x, y), (uint8_t)idx[(size_t)(y * w + x)]);
      for (int x = w; x < p->stride; x++) ASSERT_EQ(page_row(p, y)[x], 0);  // w 5: 3 bytes
    }
    EXPECT_EQ(p->palette[4 * 10 + 0], 10);
    EXPECT_EQ(p->palette[4 * 10 + 1], 245);
    EXPECT_EQ(p->palette[4 * 10 + 2], 30);
    EXPECT_EQ(p->palette[4 * 10 + 3], 0);
    EXPECT_EQ(std::string(rct_base_name()), "");
    page_free_all();
  }
}

TEST_F(Pictures, DecodersFollowEveryCodeForm) {
  // .rct 4 x 3: raw first pixel, a literal, short and long references, references one and two
  // rows up.
  const std::string a = bgr(1, 2, 3), b = bgr(4, 5, 6), c = bgr(7, 8, 9);
  const std::string stream = pic_stream({op_raw(a), op_lit(b + c), op_ref(1, 2), op_ref(9, 4),
                                         op_ref(16, 3)});
  std::vector<uint8_t> out(4 * 12);
  ASSERT_EQ(rct_decode((const uint8_t*)stream.data(), stream.size(), out.data(), 4, 3), RCT_OK);
  // a b c b | c b c b  (entry 1 = 2 left, overlapping) -> row 1 = row 0 shifted
  auto at = [&](int i) { return (uint32_t)out[4 * i + 2] << 16 | out[4 * i + 1] << 8 | out[4 * i]; };
  EXPECT_EQ(at(0), 0x030201u);
  EXPECT_EQ(at(1), 0x060504u);
  EXPECT_EQ(at(2), 0x090807u);
  EXPECT_EQ(at(3), 0x060504u);  // entry 1: two to the left
  EXPECT_EQ(at(4), 0x090807u);
  for (int i = 5; i < 9; i++) EXPECT_EQ(at(i), at(i - 4));  // entry 9: one row up, long form
  for (int i = 9; i < 12; i++) EXPECT_EQ(at(i), at(i - 8)); // entry 16: two rows up

  // .rc8: a long literal (u16 form) and a long reference (u16 + 10).
  std::string lit(200, '\0');
  for (int i = 0; i < 200; i++) lit[(size_t)i] = (char)i;
  const std::string s8 = pic_stream({op_raw("\x05"), op_lit(lit), op_ref(0, 99)}, true);
  std::vector<uint8_t> o8(300);
  ASSERT_EQ(rc8_decode((const uint8_t*)s8.data(), s8.size(), o8.data(), 300, 1), RCT_OK);
  EXPECT_EQ(o8[0], 5);
  EXPECT_EQ(o8[1], 0);
  EXPECT_EQ(o8[200], 199);
  for (int i = 201; i < 300; i++) ASSERT_EQ(o8[(size_t)i], 199);
}

TEST_F(Pictures, DamagedStreamsGiveClearedPagesNeverReadsOutside) {
  struct Case {
    const char* what;
    int w, h;
    std::string stream;
    int64_t packed;
    int status;
  };
  const std::string p = bgr(9, 8, 7);
  const std::vector<Case> cases = {
      {"reference before the first pixel", 4, 1, pic_stream({op_raw(p), op_ref(2, 1)}), -1, RCT_BEFORE_START},
      {"offset below 1 at width 2", 2, 3, pic_stream({op_raw(p), op_lit(p + p), op_ref(6, 1)}), -1,
       RCT_BAD_OFFSET},
      {"literal past the picture", 2, 1, pic_stream({op_raw(p), op_lit(p + p)}), -1, RCT_OVERRUN},
      {"reference past the picture", 3, 1, pic_stream({op_raw(p), op_ref(0, 3)}), -1, RCT_OVERRUN},
      {"stream ends inside a long code", 300, 1, pic_stream({op_raw(p)}) + "\x7f\x01", -1, RCT_TRUNCATED},
      {"stream ends inside a literal", 4, 1, pic_stream({op_raw(p)}) + "\x02" + p, -1, RCT_TRUNCATED},
      {"stream ends before the picture", 4, 1, pic_stream({op_raw(p), op_ref(0, 1)}), -1, RCT_TRUNCATED},
      {"packed size beyond the file", 2, 1, pic_stream({op_raw(p), op_ref(0, 1)}), 1000, -1},
      {"negative packed size", 2, 1, pic_stream({op_raw(p), op_ref(0, 1)}), -5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.status >= 0) {
      // The decoder alone, on a buffer of exactly the stream's size.
      std::vector<uint8_t> src(c.stream.begin(), c.stream.end());
      std::vector<uint8_t> dst((size_t)(4 * c.w * c.h));
      EXPECT_EQ(rct_decode(src.data(), src.size(), dst.data(), c.w, c.h), c.status);
    }
    file("d.rct", rct_file("TC00", c.w, c.h, c.stream, "", c.packed));
    TPage* pg = rct_load("d.rct");
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->width, c.w);
    EXPECT_EQ(pg->height, c.h);
    EXPECT_TRUE(all_zero(pg));
    page_free_all();
  }
  // The same faults in the .rc8 forms.
  const std::vector<Case> cases8 = {
      {"reference before the first pixel", 8, 1, pic_stream({op_raw("a"), op_ref(1, 3)}, true), -1, RCT_BEFORE_START},
      {"offset below 1 at width 1", 1, 9, pic_stream({op_raw("a"), op_lit("bcdef"), op_ref(4, 3)}, true), -1,
       RCT_BAD_OFFSET},
      {"reference past the picture", 4, 1, pic_stream({op_raw("a"), op_ref(0, 4)}, true), -1, RCT_OVERRUN},
      {"stream ends inside a long reference", 40, 1, pic_stream({op_raw("a")}, true) + "\x87\x01", -1,
       RCT_TRUNCATED},
  };
  for (const Case& c : cases8) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> src(c.stream.begin(), c.stream.end());
    std::vector<uint8_t> dst((size_t)(c.w * c.h));
    EXPECT_EQ(rc8_decode(src.data(), src.size(), dst.data(), c.w, c.h), c.status);
    file("d.rc8", rc8_file(c.w, c.h, "", c.stream));
    TPage* pg = rc8_load("d.rc8");
    ASSERT_NE(pg, nullptr);
    EXPECT_TRUE(all_zero(pg));
    page_free_all();
  }
}

TEST_F(Pictures, FilesThatAreNoPictureGiveNoPage) {
  const std::string ok = rct_file("TC00", 1, 1, bgr(1, 2, 3));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"header cut short", ok.substr(0, 12)},
      {"wrong signature", "XXXXTC00" + ok.substr(8)},
      {"an .rc8 signature", rc8_file(1, 1, "", "a")},
      {"zero width", rct_file("TC00", 0, 1, "")},
      {"huge height", rct_file("TC00", 1, 1 << 30, bgr(1, 2, 3))},
      {"base name cut short", rct_file("TC01", 1, 1, bgr(1, 2, 3), "base.rct").substr(0, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file("x.rct", c.bytes);
    EXPECT_EQ(rct_load("x.rct"), nullptr);
  }
  EXPECT_EQ(rct_load("missing.rct"), nullptr);
  file("x.rc8", ok);
  EXPECT_EQ(rc8_load("x.rc8"), nullptr);
  EXPECT_EQ(page_count(), 0);
}

TEST_F(Pictures, ScrambledPicturesNeedTheKeyAndTheTag) {
  const std::string px4 = distinct(4);
  const std::string stream = rct_pack(px4, 2, 2);
  pic_set_key("secret");
  file("s.rct", rct_file("TS01", 2, 2, stream, "bg.rct"));
  file("t.rct", rct_file("TS00", 2, 2, stream, "", -1, 0x1234));  // another tag
  TPage* p = rct_load("s.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(px(p, 1, 1), (uint32_t)(uint8_t)px4[11] << 16 | (uint8_t)px4[10] << 8 | (uint8_t)px4[9]);
  EXPECT_EQ(std::string(rct_base_name()), "bg.rct");
  EXPECT_TRUE(all_zero(rct_load("t.rct")));
  EXPECT_EQ(std::string(rct_base_name()), "");
  // An empty key string keeps the table; another key leaves nothing decoded.
  pic_set_key("");
  EXPECT_FALSE(all_zero(rct_load("s.rct")));
  pic_set_key("other");
  EXPECT_TRUE(all_zero(rct_load("s.rct")));
  // The tag is a setting shared with the writer.
  rct_set_check_tag(0x1234);
  pic_set_key("secret");
  EXPECT_FALSE(all_zero(rct_load("t.rct")));
  // A scrambled stream too short to hold the tag.
  file("u.rct", rct_file("TC00", 2, 2, "x").replace(4, 4, "TS00"));
  TPage* u = rct_load("u.rct");
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(all_zero(u));
}

TEST_F(Pictures, HeaderCacheAnswersSizesWithoutDecoding) {
  file("a.rct", rct_file("TC01", 640, 480, "", "base.rct"));
  file("b.rc8", rc8_file(33, 7, "", ""));
  file("c.png", "\x89PNG\r\n\x1a\n");
  rct_read_header("a.rct");
  EXPECT_EQ(rct_header_width(), 640);
  EXPECT_EQ(rct_header_height(), 480);
  rct_read_header("b.rc8");
  EXPECT_EQ(rct_header_width(), 33);
  EXPECT_EQ(rct_header_height(), 7);
  // The same name answers from the cache, even when the file changed.
  file("b.rc8", rc8_file(1, 1, "", ""));
  rct_read_header("b.rc8");
  EXPECT_EQ(rct_header_width(), 33);
  rct_read_header("c.png");
  EXPECT_EQ(rct_header_width(), 0);
  EXPECT_EQ(rct_header_height(), 0);
  rct_read_header("missing.rct");
  EXPECT_EQ(rct_header_width(), 0);
}

TEST_F(Pictures, SaveFailureKeepsTheOldFileAndSaysSo) {
  TPage* p = page_new24(3, 3, 0);
  const std::string name = dir.engine() + "/keep.rct";
  ASSERT_EQ(rct_save(name.c_str(), p), 0);
  file("keep.rct", "old");  // known content
  const int boxes = host_message_box_count();
  hostfs_fail_next_write_after(5);
  host_message_box_preset(IDRETRY);  // Cancel would end the program
  EXPECT_EQ(rct_save(name.c_str(), p), -1);
  EXPECT_EQ(host_message_box_count(), boxes + 1);
  EXPECT_EQ(std::string(host_message_box_last_text()), utf8_to_cp932("ファイルの書き込みに失敗しました"));
  FILE* f = std::fopen((dir.path() + "/keep.rct").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  EXPECT_EQ(std::string(buf), "old");
  EXPECT_EQ(rct_save(name.c_str(), p), 0);
  rct_read_header("keep.rct");
  EXPECT_EQ(rct_header_width(), 3);
}

TEST_F(Pictures, AlfaNamesAreMultibyteAware) {
  struct Case {
    std::string name;
    int want;
  } cases[] = {
      {"bg_", 1}, {"bg_.png", 1}, {"bg", 0}, {"b_g", 0}, {"a_.b", 1},
      {"\x83\x5f", 0},        // a katakana whose trail byte is "_"
      {"\x83\x5f.png", 0},
      {"\x83\x5f_", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(is_alfa_name(c.name.c_str()), c.want) << c.name;
}

}  // namespace
