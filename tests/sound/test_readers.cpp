// The WAV, MS ADPCM and Ogg Vorbis readers: chunk sizes and damaged files, the ADPCM decoder on
// hand-built blocks, Ogg against the reference decoder, and the pass logic for both readers.
#include <cmath>
#include <limits>

#include "sound_fixture.h"

namespace {

// Writes a little-endian field into a copy of the format bytes; `at` + 1 must lie inside them. The
// offsets used here are 0 for the tag, 2 for the channels, 4 and 6 for the two halves of the rate
// and 12 for the block align.
std::string with_u16(std::string fmt, size_t at, uint16_t v) {
  fmt[at] = char(v & 0xFF);
  fmt[at + 1] = char(v >> 8);
  return fmt;
}

struct ChunkCase {
  const char* what;
  std::string fmt;
  int32_t chunk_in, chunk_out;
  uint16_t out_bits, out_align;
  int32_t data_size;  // of a 100-byte payload
};

TEST_F(SoundFilesTest, ChunkSizesFollowTheFormat) {
  // Chunks and payloads are cut down to whole blocks. With a block align of 1,024, 70560 holds 68
  // blocks, hence 69632; with 12, a 100-byte payload keeps 96 bytes, and a payload shorter than
  // one block counts as 0. ADPCM reads 16384 bytes but sets aside four times that for output,
  // since its 4-bit codes become 16-bit samples.
  const ChunkCase cases[] = {
      {"16-bit stereo PCM", wav_fmt_pcm(2, 44100, 16), 70560, 70560, 16, 4, 100},
      {"24-bit 4-channel PCM", wav_fmt_pcm(4, 48000, 24), 70560, 70560, 24, 12, 96},
      {"PCM block align 1,024", with_u16(wav_fmt_pcm(8, 8000, 8), 12, 1024), 69632, 69632, 8, 1024, 0},
      {"ADPCM block align 2,048", wav_fmt_adpcm(2, 44100, 2048, 2036), 16384, 65536, 16, 4, 0},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.what);
    put("s.wav", wav_file({{"fmt ", c.fmt}, {"data", std::string(100, '\0')}}));
    TStream s;
    // The upper-case name has to find the file stored in lower case.
    ASSERT_EQ(open_stream(s, "S.WAV"), 0);
    EXPECT_EQ(s.chunk_in, c.chunk_in);
    EXPECT_EQ(s.chunk_out, c.chunk_out);
    EXPECT_EQ(s.out_format.bits, c.out_bits);
    EXPECT_EQ(s.out_format.block_align, c.out_align);
    EXPECT_EQ(s.data_size, c.data_size);
  }
}

TEST_F(SoundFilesTest, ChunkWalkSkipsOtherChunksWithoutPadByte) {
  std::string data = pcm_bytes({1, 2, 3, 4, 5});
  // An odd "LIST" chunk followed at once by the next header opens; with a pad byte it does not.
  put("nopad.wav", wav_file({{"LIST", "abc"}, {"fmt ", wav_fmt_pcm(1, 22050, 16)}, {"data", data}}));
  // The third value declares 3 bytes while 4 are written. The walk goes on right after the
  // declared size, so it takes the pad byte as the first letter of the next chunk's name and does
  // not find the format.
  put("pad.wav", wav_file({{"LIST", std::string("abc\0", 4), 3}, {"fmt ", wav_fmt_pcm(1, 22050, 16)}, {"data", data}}));
  TStream a, b;
  EXPECT_EQ(open_stream(a, "nopad.wav"), 0);
  EXPECT_EQ(a.data_size, 10);
  EXPECT_EQ(open_stream(b, "pad.wav"), 1);
  // The payload's place is its offset in the real path.
  std::string file = wav_file({{"LIST", "abc"}, {"fmt ", wav_fmt_pcm(1, 22050, 16)}, {"data", data}});
  // The data chunk comes last, so its payload starts at the file size less the payload size.
  EXPECT_EQ(a.data_offset, int32_t(file.size() - data.size()));
  EXPECT_NE(std::string(a.pass.file_path).find("nopad.wav"), std::string::npos);
}

struct DamageCase {
  const char* what;
  std::string file;
  int open_rc;        // answer of the open
  bool plays_to_end;  // when it opens: the stream's data ends (else it never ends)
  size_t bytes;       // when it opens: bytes of one chunk's data
};

TEST_F(SoundFilesTest, DamagedFilesAreRefusedOrSilentNeverAHang) {
  std::string tone = pcm_bytes(test_tone(50, 1));
  std::string fmt = wav_fmt_pcm(1, 22050, 16);
  std::string adpcm = wav_fmt_adpcm(1, 22050, 256, msadpcm_frames_per_block(1, 256));
  // Predictor 9 is beyond the seven coefficient pairs, and the 7-byte header plus 249 code bytes
  // make one full block of 256. The format is valid, so the damage shows at the first read and not
  // at the open.
  std::string bad_block = msadpcm_block({{9, 16, 0, 0}}, std::string(249, '\x11'));
  // A format is refused when its fields cannot be used: the ADPCM align of 20000 exceeds the
  // 16384-byte chunk, 20 bytes end before the count of pairs, and 30 bytes end inside the pairs.
  // Wrong data sizes are mended instead: a size past the end shrinks to what is there, and 98
  // bytes of 4-byte blocks become 96.
  const DamageCase cases[] = {
      {"RIFF header short", "RIFF", 1, false, 0},
      {"no format before data", wav_file({{"data", tone}, {"fmt ", fmt}}), 1, false, 0},
      {"no data chunk", wav_file({{"fmt ", fmt}}), 1, false, 0},
      {"format of 14 bytes", wav_file({{"fmt ", fmt.substr(0, 14)}, {"data", tone}}), 1, false, 0},
      {"0 channels", wav_file({{"fmt ", with_u16(fmt, 2, 0)}, {"data", tone}}), 1, false, 0},
      {"9 channels", wav_file({{"fmt ", with_u16(fmt, 2, 9)}, {"data", tone}}), 1, false, 0},
      {"rate 0", wav_file({{"fmt ", with_u16(with_u16(fmt, 4, 0), 6, 0)}, {"data", tone}}), 1, false, 0},
      {"block align 0", wav_file({{"fmt ", with_u16(fmt, 12, 0)}, {"data", tone}}), 1, false, 0},
      {"ADPCM block align over a chunk", wav_file({{"fmt ", with_u16(adpcm, 12, 20000)}, {"data", tone}}), 1, false, 0},
      {"ADPCM format of 20 bytes", wav_file({{"fmt ", adpcm.substr(0, 20)}, {"data", tone}}), 1, false, 0},
      {"ADPCM pairs outside the chunk", wav_file({{"fmt ", adpcm.substr(0, 30)}, {"data", tone}}), 1, false, 0},
      {"format size past the end", wav_file({{"fmt ", fmt, 5000}}), 1, false, 0},
      {"data size past the end", wav_file({{"fmt ", fmt}, {"data", tone, 1000000}}), 0, true, tone.size()},
      {"data size not whole blocks", wav_file({{"fmt ", wav_fmt_pcm(2, 22050, 16)}, {"data", tone.substr(0, 98)}}), 0, true, 96},
      {"zero byte rate (taken as rate x block align)", wav_file({{"fmt ", wav_fmt_pcm(1, 22050, 16, 0)}, {"data", tone}}), 0, true, tone.size()},
      {"empty data", wav_file({{"fmt ", fmt}, {"data", ""}}), 0, true, 0},
      {"unknown format tag", wav_file({{"fmt ", with_u16(fmt, 0, 3)}, {"data", tone}}), 0, false, 70560},
      {"ADPCM predictor outside", wav_file({{"fmt ", adpcm}, {"data", bad_block}}), 0, true, 17408},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    put("d.wav", c.file);
    TStream s;
    ASSERT_EQ(open_stream(s, "d.wav"), c.open_rc);
    if (c.open_rc != 0) continue;
    // The byte rate is worked out from rate and block align, so the file with a zero byte rate
    // gets a usable one too.
    EXPECT_EQ(s.out_format.avg_bytes, s.out_format.rate * s.out_format.block_align);
    StreamFillEvents ev;
    std::vector<uint8_t> data = stream_read_chunks(s, 1, ev);
    EXPECT_EQ(data.size(), c.bytes);
    EXPECT_EQ(ev.last_data, c.plays_to_end);
    if (!c.plays_to_end) {
      // A stream that does not end must go on giving full chunks, so a second read is checked as
      // well.
      EXPECT_EQ(stream_read_chunks(s, 1, ev).size(), c.bytes);
    }
  }
}

TEST_F(SoundFilesTest, OpenRefusesOtherNamesAndMissingFiles) {
  put("x.ogg", wav_pcm(1, 22050, 16, "ab"));
  TStream s;
  // The answer -1 means that the name does not belong to this reader, whatever the file holds:
  // x.ogg has WAV contents here. The answer 1 means that the name fits but the file is missing or
  // unreadable.
  EXPECT_EQ(stream_open_wav(s, "x.ogg", s.pass.file_path), -1);
  EXPECT_EQ(stream_open_wav(s, "gone.wav", s.pass.file_path), 1);
  // stream_open_ogg takes its name from the stream's pass, not from an argument, so the name is
  // put there before the call.
  stream_copy_lower(s.pass.file, "gone.wav");
  EXPECT_EQ(stream_open_ogg(s), -1);
  stream_copy_lower(s.pass.file, "gone.ogg");
  EXPECT_EQ(stream_open_ogg(s), 1);
  // Here the name fits the Ogg reader and the contents do not, which gives 1 and not -1.
  put("w.ogg", wav_pcm(1, 22050, 16, "ab"));
  stream_copy_lower(s.pass.file, "w.ogg");
  EXPECT_EQ(stream_open_ogg(s), 1);
}

struct AdpcmCase {
  const char* what;
  int channels, block_align, per_block, pairs;
  std::string input;
  std::vector<int16_t> expect;  // empty: the call answers 0
};

TEST(MsAdpcm, DecodesHandBuiltBlocks) {
  // A block header holds the predictor, the step size (delta), the newest sample and the one
  // before it; the older sample is put out first. A code adds its signed value times delta to the
  // prediction. In "delta raised to 16", code 1 gives 16, then 230 x 16 >> 8 = 14 is lifted to 16,
  // so the next code 1 gives 16 again. One bad predictor, even in the second block, makes the
  // whole call answer 0.
  const AdpcmCase cases[] = {
      {"mono header: second sample first", 1, 7, 2, 7, msadpcm_block({{0, 16, 100, 50}}, ""), {50, 100}},
      {"stereo header: second samples, then first samples", 2, 14, 2, 7,
       msadpcm_block({{0, 16, 10, 20}, {0, 16, 30, 40}}, ""), {20, 40, 10, 30}},
      // (192 x -1) >> 8 is -1 where a division by 256 gives 0.
      {"negative prediction shifts", 1, 8, 3, 7, msadpcm_block({{3, 16, -1, 0}}, std::string(1, '\0')), {0, -1, -1}},
      // 614 x 30000 >> 8 = 71953 is kept as 16 bits: 6417.
      {"delta past 16 bits", 1, 8, 4, 7, msadpcm_block({{2, 30000, 0, 0}}, "\x7F"), {0, 0, 32767, -6417}},
      {"delta raised to 16", 1, 8, 4, 7, msadpcm_block({{2, 16, 0, 0}}, "\x11"), {0, 0, 16, 16}},
      // Three codes per block: the fourth nibble is dropped and the next block starts at 9.
      {"leftover nibble, high nibble first", 1, 9, 5, 7,
       msadpcm_block({{2, 16, 0, 0}}, "\x12\x3F") + msadpcm_block({{2, 16, 8, 7}}, std::string("\x10\x00", 2)),
       {0, 0, 16, 32, 48, 7, 8, 16, 0, 0}},
      {"input ends inside a block", 1, 256, 500, 7, msadpcm_block({{2, 16, 0, 0}}, "\x11"), {0, 0, 16, 16}},
      {"header cut short", 1, 7, 2, 7, msadpcm_block({{0, 16, 1, 2}}, "").substr(0, 6), {}},
      {"predictor outside the pairs", 1, 8, 4, 7,
       msadpcm_block({{0, 16, 1, 2}}, "\x11") + msadpcm_block({{7, 16, 1, 2}}, "\x11"), {}},
  };
  for (const AdpcmCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> fmt = bytes_of(wav_fmt_adpcm(c.channels, 22050, c.block_align, c.per_block, c.pairs));
    // One input byte yields at most two samples, so four per byte leave ample room. The decoder
    // takes and answers sizes in bytes, hence the factor of 2 below.
    std::vector<int16_t> out(4 * c.input.size());
    size_t n = msadpcm_decode(fmt, reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), out.data(),
                              out.size() * 2);
    out.resize(n / 2);
    EXPECT_EQ(out, c.expect);
  }
}

TEST(MsAdpcm, EncodedToneComesBackClose) {
  std::vector<int16_t> tone = test_tone(4000, 2, 200);
  std::string data = msadpcm_encode(tone, 2, 512);
  std::vector<uint8_t> fmt = bytes_of(wav_fmt_adpcm(2, 22050, 512, msadpcm_frames_per_block(2, 512)));
  std::vector<int16_t> out(2 * data.size());
  size_t n = msadpcm_decode(fmt, reinterpret_cast<const uint8_t*>(data.data()), data.size(), out.data(), out.size() * 2);
  // The last block can decode to more samples than the tone has. With fewer, the loop below would
  // compare samples that were not decoded.
  ASSERT_GE(n / 2, tone.size());
  double err = 0;
  for (size_t i = 0; i < tone.size(); i++) err = std::max(err, std::abs(double(out[i]) - tone[i]));
  // ADPCM is lossy, so the largest single error is bounded instead of asking for equal samples.
  EXPECT_LT(err, 1500);
}

// Samples are scaled by 32767 and cut toward zero: 0.5 gives 16383.5, hence 16383, and -1.0 gives
// -32767. Thus -32768 comes from clamping alone. Values such as 1e30 must be clamped before the
// cast, because converting a float outside the integer's range is undefined in C++.
TEST(OggSample, ConversionTruncatesAndClamps) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767},  {-1.0f, -32767}, {2.0f, 32767},  {-2.0f, -32768},
               {0.5f, 16383},  {-0.5f, -16383}, {0.0f, 0},      {std::numeric_limits<float>::quiet_NaN(), 0},
               {1e30f, 32767}, {-1e30f, -32768}};
  for (const auto& c : cases) EXPECT_EQ(ogg_sample_to_s16(c.in), c.out) << c.in;
}

TEST_F(SoundFilesTest, OggMatchesTheReferenceDecoder) {
  std::string file = ogg_vorbis_file(2, 44100, tone_floats(test_tone(30000, 2, 90)));
  put("m.ogg", file);
  std::vector<float> ref;
  int channels = 0;
  ASSERT_TRUE(ogg_decode_float(file, ref, &channels));
  TStream s;
  ASSERT_EQ(open_stream(s, "m.ogg"), 0);
  EXPECT_EQ(s.out_format.channels, 2);
  EXPECT_EQ(s.out_format.rate, 44100u);
  EXPECT_EQ(s.chunk_out, 70560);
  // 18 bytes is a wave format header with no extra bytes after it.
  EXPECT_EQ(s.src_format.size(), 18u);
  std::vector<int16_t> got;
  StreamFillEvents ev;
  while (!ev.last_data) {
    std::vector<uint8_t> d = ogg_reader_read(s.ogg_reader, 8192);
    const int16_t* p = reinterpret_cast<const int16_t*>(d.data());
    got.insert(got.end(), p, p + d.size() / 2);
    // The reader can reach the end of the file while decoded samples still wait in `leftover`, so
    // both are checked; stopping at the first would lose the tail.
    ev.last_data = ogg_reader_at_end(s.ogg_reader) == 1 && s.ogg_reader->leftover.empty();
  }
  // The reference decoder trims the last page to its granule position; the samples it gives
  // are the same.
  ASSERT_GE(got.size(), ref.size());
  size_t diff = 0;
  // The reference floats go through the reader's own conversion, so the comparison can ask for
  // exact equality.
  for (size_t i = 0; i < ref.size(); i++) diff += got[i] != ogg_sample_to_s16(ref[i]);
  EXPECT_EQ(diff, 0u);
  // After the last data only silence comes.
  std::vector<uint8_t> after = ogg_reader_read(s.ogg_reader, 1000);
  EXPECT_EQ(after, std::vector<uint8_t>(1000, 0));
  close_stream(s);
}

TEST_F(SoundFilesTest, DamagedOggIsRefusedOrSilent) {
  std::string file = ogg_vorbis_file(1, 22050, tone_floats(test_tone(200000, 1)));
  // The first Ogg page, with the Vorbis identification header, takes 58 bytes. 60 bytes therefore
  // end just inside the second page, before the remaining headers.
  put("head.ogg", file.substr(0, 60));
  TStream a;
  EXPECT_EQ(open_stream(a, "head.ogg"), 1);
  // Damage after the headers: the stream opens, and unreadable pages become silence.
  std::string broken = file;
  // Changing one byte in seven over the last quarter breaks the checksums of the pages there and
  // leaves the headers at the front whole, so the open still succeeds.
  for (size_t i = broken.size() / 4 * 3; i < broken.size(); i += 7) broken[i] = char(broken[i] ^ 0x5A);
  put("body.ogg", broken);
  TStream b;
  ASSERT_EQ(open_stream(b, "body.ogg"), 0);
  StreamFillEvents ev;
  // 200,000 mono samples fill about six chunks, so 40 reads are ample, and the limit stops the
  // test if the end is not signalled.
  for (int i = 0; i < 40 && !ev.last_data; i++) stream_read_chunks(b, 1, ev);
  EXPECT_TRUE(ev.last_data);
  EXPECT_EQ(stream_read_chunks(b, 1, ev), std::vector<uint8_t>(70560, 0));
  close_stream(b);
  // A looping file without samples answers silence instead of decoding its headers for ever.
  put("empty.ogg", ogg_vorbis_file(1, 22050, {}));
  TStream c;
  ASSERT_EQ(open_stream(c, "empty.ogg", "", 1), 0);
  // With loop 1 and no samples, a pass adds nothing to the chunk, so the reader has to give up
  // looping and fill the chunk with silence.
  EXPECT_EQ(stream_read_chunks(c, 1, ev), std::vector<uint8_t>(70560, 0));
  close_stream(c);
}

// Files A, B and C of 600, 1,400 and 3,000 frames; a WAV sample tells its file and frame.
constexpr int kFrames[3] = {600, 1400, 3000};
// The ranges 1000 to 1599, 5000 to 6399 and 10000 to 12999 do not overlap and leave out 0, so a
// sample names its file and silence names none. A base value occurs once in a pass, which lets
// heard_wav count passes.
constexpr int kBase[3] = {1000, 5000, 10000};

struct PassCase {
  const char* what;
  const char* file;
  const char* loop_file;
  // 0 plays one pass. 0x40000000 plus a count plays that many passes, the first file included, and
  // a count of 0 repeats without end, as does another value such as 7.
  int32_t loop;
  const char* queue;  // queued before the first read: file, loop file, loop
  const char* queue_loop_file;
  int32_t queue_loop;
  const char* heard;  // files heard in order; a trailing "+" means it plays on
};

// In "ABB" the count of 3 covers A once and the loop file twice. A queued file replaces the count
// in force: in "ACB" A plays one pass, not five, and then the queued count of 2 covers C and B.
const PassCase kPassCases[] = {
    {"loop 0 plays once", "a", "", 0, nullptr, "", 0, "A"},
    {"one counted pass", "a", "", 0x40000001, nullptr, "", 0, "A"},
    {"two counted passes", "a", "", 0x40000002, nullptr, "", 0, "AA"},
    {"a count of 0 plays on", "a", "", 0x40000000, nullptr, "", 0, "AAAA+"},
    {"any other value repeats", "a", "", 7, nullptr, "", 0, "AAAA+"},
    {"loop file repeats after the file", "a", "b", 0x40000003, nullptr, "", 0, "ABB"},
    {"queued file with loop 0 plays once", "a", "", 1, "c", "", 0, "AC"},
    {"queued file waits for one pass of the loop file", "a", "b", 1, "c", "", 0, "ABC"},
    {"queued file brings its loop file", "a", "", 0x40000005, "c", "b", 0x40000002, "ACB"},
};

std::string heard_wav(const std::vector<uint8_t>& d) {
  std::string seq;
  const int16_t* p = reinterpret_cast<const int16_t*>(d.data());
  // A letter is added where a pass starts, so a pass cut off by the end of the data still counts.
  for (size_t i = 0; i < d.size() / 2; i++)
    for (int f = 0; f < 3; f++)
      if (p[i] == kBase[f]) seq.push_back(char('A' + f));
  return seq;
}

class PassLogic : public SoundFilesTest, public testing::WithParamInterface<const char*> {};

TEST_P(PassLogic, CountsLoopsAndSwitchesFiles) {
  const std::string ext = GetParam();
  size_t frames_of[3];
  for (int f = 0; f < 3; f++) {
    std::string name = std::string(1, char('a' + f)) + ext;
    std::vector<int16_t> samples(static_cast<size_t>(kFrames[f]));
    for (int i = 0; i < kFrames[f]; i++) samples[size_t(i)] = int16_t(kBase[f] + i);
    if (ext == ".wav") {
      put(name, wav_pcm(1, 22050, 16, pcm_bytes(samples)));
      frames_of[f] = size_t(kFrames[f]);
    } else {
      put(name, ogg_vorbis_file(1, 22050, tone_floats(test_tone(kFrames[f], 1))));
      // The Ogg reader may give more samples than were encoded, because it does not trim the last
      // page. The real length is therefore measured by playing the file once. One chunk must hold
      // it: 3000 frames are 6000 bytes of 70560, and the check of last_data confirms the end was
      // reached.
      TStream once;
      ASSERT_EQ(open_stream(once, name.c_str()), 0);
      StreamFillEvents ev;
      frames_of[f] = stream_read_chunks(once, 1, ev).size() / 2;
      ASSERT_TRUE(ev.last_data);
      close_stream(once);
    }
  }
  for (const PassCase& c : kPassCases) {
    SCOPED_TRACE(c.what);
    TStream s;
    ASSERT_EQ(open_stream(s, (c.file + ext).c_str(), c.loop_file[0] ? (c.loop_file + ext).c_str() : "", c.loop), 0);
    if (c.queue)
      stream_reader_queue(s, (c.queue + ext).c_str(), c.queue_loop_file[0] ? (c.queue_loop_file + ext).c_str() : "",
                          c.queue_loop);
    std::string want = c.heard;
    bool forever = want.back() == '+';
    if (forever) want.pop_back();
    size_t want_frames = 0;
    for (char f : want) want_frames += frames_of[f - 'A'];
    std::vector<uint8_t> all;
    StreamFillEvents ev;
    // A stream that repeats for ever sets no last_data, so the wanted length ends the loop for it.
    while (!ev.last_data && all.size() < 2 * want_frames) {
      std::vector<uint8_t> d = stream_read_chunks(s, 1, ev);
      all.insert(all.end(), d.begin(), d.end());
    }
    EXPECT_EQ(ev.last_data, !forever);
    if (ext == ".wav") {
      std::string heard = heard_wav(all);
      // An endless stream fills the rest of its chunk with more passes, so its beginning alone is
      // compared. A finite one must match in full, which catches a pass too many.
      EXPECT_EQ(forever ? heard.substr(0, want.size()) : heard, want);
    } else if (!forever) {
      // The Ogg files are tones without a mark of their own, so the total length stands in for the
      // order of files.
      EXPECT_EQ(all.size(), 2 * want_frames);
    }
    EXPECT_TRUE(ev.pass_end);
    close_stream(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, PassLogic, testing::Values(".wav", ".ogg"));

TEST_F(SoundFilesTest, ShortLoopingWavFillsWholeChunks) {
  std::vector<int16_t> samples(300);
  for (int i = 0; i < 300; i++) samples[size_t(i)] = int16_t(i);
  put("short.wav", wav_pcm(1, 22050, 16, pcm_bytes(samples)));
  TStream s;
  ASSERT_EQ(open_stream(s, "short.wav", "", 1), 0);
  StreamFillEvents ev;
  std::vector<uint8_t> d = stream_read_chunks(s, 2, ev);
  ASSERT_EQ(d.size(), 2u * 70560);
  const int16_t* p = reinterpret_cast<const int16_t*>(d.data());
  size_t wrong = 0;
  // One pass is 600 bytes, so the first chunk ends 360 bytes into a pass. The second must go on
  // from there, or the samples stop matching i % 300.
  for (size_t i = 0; i < d.size() / 2; i++) wrong += p[i] != int16_t(i % 300);
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(ev.last_data);
  // Two chunks are 141120 bytes: 235 whole passes and 120 bytes of the next. data_done counts
  // within the current pass, so it is 120.
  EXPECT_EQ(s.data_done, int32_t(70560 * 2 % 600));
}

TEST(StreamNames, CopiesLowerCaseAndCuts) {
  char out[STREAM_NAME_MAX];
  // In CP932 the bytes 83 41 form one character. Lowering 0x41 as if it were the letter A would
  // turn it into another character and name another file.
  stream_copy_lower(out, "BGM\\\x83\x41Title.WAV");  // the trail byte 0x41 stays as it is
  EXPECT_STREQ(out, "bgm\\\x83\x41title.wav");
  std::string longname(300, 'X');
  stream_copy_lower(out, longname.c_str());
  // A longer name is cut, not refused, to 259 bytes and the closing zero.
  EXPECT_EQ(std::strlen(out), 259u);
}

}  // namespace
