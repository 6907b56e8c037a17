// The decoder's options and their results: INIT and its sizes, the output
// choice, the post-filter levels, GET_SIZE, the calling order, refusals that
// leave the picture and the output as they were, and the process-wide entry
// point.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp.h"
#include "handmade.h"
#include "mp4v/Mp4vDecoder.h"
#include "mp4v/Mp4vDecoderControl.h"

namespace {

using mp4v_test::Decoded;
using mp4v_test::Stream;

// A short QCIF stream with the writer's settings, made once.
const Stream& Qcif() {
  // The first call builds the stream and later calls share it, so tests must treat it as
  // read-only.
  static const Stream s = [] {
    mp4v_test::EncoderOptions o;
    o.frames = 20;
    Stream out;
    // ASSERT_ macros return from a void function and cannot be used in this lambda. Aborting keeps
    // the tests from running on a broken stream.
    if (!mp4v_test::EncodeStream(o, &out).empty()) std::abort();
    return out;
  }();
  return s;
}

// The record only points at the data, so the vector must live until the decoder call returns. A
// temporary vector is fine inside a single call expression, but a record kept in a variable needs
// a named vector.
Mp4vDecoderFrame Frame(uint8_t* out, const std::vector<uint8_t>& data, int stride, int render = 1) {
  return Mp4vDecoderFrame{out, data.data(), static_cast<int32_t>(data.size()), render, stride};
}

// The accepted sizes show that dimensions need not be multiples of 16. The refused ones cover
// zero, negative and odd values and the first even step past 720 and past 576. 736 x 16 is a small
// picture, so its refusal shows that the width is limited by itself and not through the area.
TEST(Mp4vDecoderControl, InitSizes) {
  struct Size {
    int w, h, want;
  };
  const Size sizes[] = {{176, 144, 0},
                        {720, 576, 0},
                        {200, 120, 0},
                        {2, 2, 0},
                        {0, 144, MP4VDEC_E_ARGUMENT},
                        {176, -16, MP4VDEC_E_ARGUMENT},
                        {177, 144, MP4VDEC_E_ARGUMENT},
                        {176, 145, MP4VDEC_E_ARGUMENT},
                        {722, 576, MP4VDEC_E_ARGUMENT},
                        {720, 578, MP4VDEC_E_ARGUMENT},
                        {736, 16, MP4VDEC_E_ARGUMENT}};
  for (const Size& s : sizes) {
    mp4v::Decoder d;
    EXPECT_EQ(d.Init(Mp4vDecoderInit{s.w, s.h, 24, 3}), s.want) << s.w << " x " << s.h;
  }
}

TEST(Mp4vDecoderControl, PostProcLevels) {
  mp4v::Decoder d;
  ASSERT_EQ(d.Init(Mp4vDecoderInit{176, 144, 24, 3}), 0);
  EXPECT_EQ(d.postfilter_mask(), 0u) << "INIT switches the filter off";
  struct Level {
    int level;
    uint32_t mask;
  };
  // The pairs 50/49, 40/39, 30/29, 20/19 and 10/9 sit on both sides of a threshold. Each step down
  // clears one bit, though not in order of value: 63 loses 32, then 8, 4, 16 and 2, until level 0
  // clears the last.
  const Level levels[] = {{55, 63}, {50, 63}, {49, 31}, {100, 63}, {40, 31}, {39, 23}, {30, 23},
                          {29, 19}, {20, 19}, {19, 3},  {10, 3},   {9, 1},   {1, 1},   {0, 0}};
  for (const Level& l : levels) {
    Mp4vDecoderPostProc p{l.level};
    EXPECT_EQ(d.Control(MP4VDEC_SET_POSTPROC, &p, nullptr), 0) << l.level;
    EXPECT_EQ(d.postfilter_mask(), l.mask) << l.level;
  }
  // The filter is set to a known, nonzero mask first, so that a refused level which cleared or
  // changed it would show.
  Mp4vDecoderPostProc on{55};
  d.Control(MP4VDEC_SET_POSTPROC, &on, nullptr);
  for (int bad : {101, -1, 1000}) {
    Mp4vDecoderPostProc p{bad};
    // A level out of range is reported with the plain result 2.
    EXPECT_EQ(d.Control(MP4VDEC_SET_POSTPROC, &p, nullptr), 2) << bad;
    EXPECT_EQ(d.postfilter_mask(), 63u) << "the previous setting stays";
  }
  ASSERT_EQ(d.Init(Mp4vDecoderInit{176, 144, 24, 3}), 0);
  EXPECT_EQ(d.postfilter_mask(), 0u) << "a new INIT switches it off again";
}

// The output format each INIT and SET_OUTPUT chooses, seen in how many bytes
// a decoded picture writes.
TEST(Mp4vDecoderControl, OutputFormatChoice) {
  const Stream& s = Qcif();
  const size_t n = 176 * 144;
  // Measures a picture by the last byte that no longer holds the 0xEE filling. The buffer has 64
  // bytes more than the largest format needs, so a write slightly past the end is counted too. A
  // failed decode gives 0, which fails the lower bound of the callers.
  auto written = [&](mp4v::Decoder& d) {
    std::vector<uint8_t> out(n * 4 + 64, 0xEE);
    EXPECT_EQ(d.Decode(Frame(nullptr, s.vol, 176)), 0);
    const int r = d.Decode(Frame(out.data(), s.frames[0], 176));
    if (r) return size_t{0};
    size_t last = 0;
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] != 0xEE) last = i + 1;
    return last;
  };
  struct Choice {
    int depth, format;
    size_t bytes;
  };
  // In the row {8, 7} the depth is expected to win: format 7 alone would write n * 2 bytes, yet n
  // * 3 are wanted. The rows with depth 0 leave the choice to the format field.
  const Choice choices[] = {{32, 0, n * 4},    {16, 0, n * 2}, {24, 0, n * 3}, {8, 7, n * 3},
                            {0, 1, n * 3 / 2}, {0, 2, n * 4},  {0, 3, n * 3},  {0, 5, n * 2}};
  for (const Choice& c : choices) {
    mp4v::Decoder d;
    ASSERT_EQ(d.Init(Mp4vDecoderInit{176, 144, c.depth, c.format}), 0);
    // The lower bound is 8 bytes short because the last bytes of a picture may happen to be 0xEE
    // and look unwritten. Each call to written sends the VOL and frame 0 again, so the second
    // measurement starts from the same input.
    EXPECT_GE(written(d), c.bytes - 8) << "depth " << c.depth << " format " << c.format;
    EXPECT_LE(written(d), c.bytes) << "depth " << c.depth << " format " << c.format;
  }
  // No format chosen: rendering is refused, decoding without it is not.
  mp4v::Decoder none;
  // Depth 0 and format 9 together choose nothing, and INIT still succeeds; the missing choice
  // shows up when a picture is to be rendered.
  ASSERT_EQ(none.Init(Mp4vDecoderInit{176, 144, 0, 9}), 0);
  std::vector<uint8_t> out(n * 4, 0xEE);
  ASSERT_EQ(none.Decode(Frame(nullptr, s.vol, 176)), 0);
  EXPECT_EQ(none.Decode(Frame(out.data(), s.frames[0], 176)), MP4VDEC_E_STATE);
  EXPECT_EQ(out, std::vector<uint8_t>(n * 4, 0xEE));
  // The same frame that was just refused now decodes with rendering off, which also puts the
  // decoder in place for frame 1 below.
  EXPECT_EQ(none.Decode(Frame(out.data(), s.frames[0], 176, 0)), 0);
  // SET_OUTPUT: 1-7 choose, other values keep the choice; always 0.
  Mp4vDecoderInit bad{0, 0, 0, 8}, bgra{0, 0, 0, 2};
  EXPECT_EQ(none.Control(MP4VDEC_SET_OUTPUT, &bad, nullptr), 0);
  // A choice of 8 must not count as a choice, so rendering is still refused. Frame 1 is sent again
  // after the valid choice and has to decode then, so this refusal must not use it up.
  EXPECT_EQ(none.Decode(Frame(out.data(), s.frames[1], 176)), MP4VDEC_E_STATE);
  EXPECT_EQ(none.Control(MP4VDEC_SET_OUTPUT, &bgra, nullptr), 0);
  EXPECT_EQ(none.Decode(Frame(out.data(), s.frames[1], 176)), 0);
  // The last byte of the buffer is the fourth byte of a format 2 pixel, which is written as 0, so
  // this check does not depend on the picture.
  EXPECT_NE(out[n * 4 - 1], 0xEE);
  // The choice outlives a new INIT whose format field chooses nothing.
  ASSERT_EQ(none.Init(Mp4vDecoderInit{176, 144, 0, 0}), 0);
  EXPECT_GE(written(none), n * 4 - 8);
}

TEST(Mp4vDecoderControl, GetSize) {
  Mp4vDecoderSize size{};
  const Stream& s = Qcif();
  Mp4vDecoderFrame f = Frame(nullptr, s.vol, 0);
  // GetSize is called on the class, so no decoder object and no INIT are involved.
  EXPECT_EQ(mp4v::Decoder::GetSize(s.vol.data(), static_cast<int32_t>(s.vol.size()), &size), 0);
  EXPECT_EQ(size.width, 176);
  EXPECT_EQ(size.height, 144);
  // Through the entry point, without INIT; a VOL with an extended pixel
  // aspect and control parameters with VBV fields.
  mp4v_test::VolFields vf;
  vf.width = 352;
  vf.height = 288;
  // The aspect and control fields come before the width and height in the VOL header. The parser
  // has to skip exactly their bits, or it would read the size from the wrong place.
  vf.aspect = 15;
  vf.par_width = 3;
  vf.par_height = 2;
  vf.control = vf.vbv = true;
  const std::vector<uint8_t> vol = mp4v_test::MakeVol(vf);
  f = Frame(nullptr, vol, 0);
  size = {};
  EXPECT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_GET_SIZE, &f, &size), 0);
  EXPECT_EQ(size.width, 352);
  EXPECT_EQ(size.height, 288);
  EXPECT_NE(mp4v::Decoder::GetSize(s.frames[0].data(), 100, &size), 0) << "no VOL at the start";
  // Twelve bytes end before the size fields, so the call must fail instead of reporting a size
  // read from data that is not there.
  EXPECT_NE(mp4v::Decoder::GetSize(vol.data(), 12, &size), 0) << "a VOL cut before its size";
  EXPECT_NE(mp4v::Decoder::GetSize(s.vol.data(), static_cast<int32_t>(s.vol.size()), nullptr), 0);
  EXPECT_NE(Mp4vDecoderControl(nullptr, MP4VDEC_GET_SIZE, nullptr, &size), 0);
}

// The steps build on one another: the same decoder goes through INIT, decoding, RELEASE and a
// second INIT, and the picture count shows which calls really decoded something.
TEST(Mp4vDecoderControl, CallingOrderAndState) {
  const Stream& s = Qcif();
  mp4v::Decoder d;
  std::vector<uint8_t> out(176 * 144 * 3, 0xEE);
  EXPECT_EQ(d.Decode(Frame(out.data(), s.frames[0], 176)), MP4VDEC_E_STATE) << "before INIT";
  ASSERT_EQ(d.Init(Mp4vDecoderInit{176, 144, 24, 3}), 0);
  // The VOL alone: nothing is shown, the output is not touched (it may be null).
  EXPECT_EQ(d.Decode(Frame(out.data(), s.vol, 176)), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
  EXPECT_EQ(d.Decode(Frame(out.data(), s.frames[0], 176)), 0);
  // The VOL before it was accepted but is not a picture, so the count is 1 and not 2.
  EXPECT_EQ(d.decoded_pictures(), 1u);
  // Data without a VOP, empty data, and bad records.
  EXPECT_EQ(d.Decode(Frame(out.data(), std::vector<uint8_t>{1, 2, 3, 4, 5}, 176)), 0);
  EXPECT_EQ(d.Decode(Frame(out.data(), std::vector<uint8_t>{}, 176)), 0);
  Mp4vDecoderFrame negative{out.data(), s.frames[1].data(), -5, 1, 176};
  EXPECT_EQ(d.Decode(negative), MP4VDEC_E_ARGUMENT);
  EXPECT_EQ(d.Control(MP4VDEC_DECODE, nullptr, nullptr), MP4VDEC_E_ARGUMENT);
  EXPECT_EQ(d.Control(MP4VDEC_INIT, nullptr, nullptr), MP4VDEC_E_ARGUMENT);
  EXPECT_EQ(d.Decode(Frame(nullptr, s.frames[1], 176)), MP4VDEC_E_ARGUMENT) << "rendering needs an output";
  // None of the calls since the first frame, whether accepted or refused, may have counted as a
  // picture.
  EXPECT_EQ(d.decoded_pictures(), 1u);
  EXPECT_EQ(d.Control(MP4VDEC_RELEASE, nullptr, nullptr), 0);
  EXPECT_EQ(d.Decode(Frame(out.data(), s.frames[1], 176)), MP4VDEC_E_STATE) << "after RELEASE";
  // Every option not listed decodes.
  ASSERT_EQ(d.Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  Mp4vDecoderFrame vol = Frame(nullptr, s.vol, 176), first = Frame(out.data(), s.frames[0], 176);
  EXPECT_EQ(d.Control(0x1234, &vol, nullptr), 0);
  EXPECT_EQ(d.Control(0x1234, &first, nullptr), 0);
  EXPECT_EQ(d.decoded_pictures(), 1u);
  // The buffer is large enough; the refusal is about the stride of 100, which cannot hold a row of
  // 176 pixels.
  Mp4vDecoderFrame narrow = Frame(out.data(), s.frames[1], 100);
  EXPECT_EQ(d.Decode(narrow), MP4VDEC_E_ARGUMENT) << "format 1 with a stride below the width";
}

// A VOP with vop_coded 0 shows nothing and leaves the reference as it was.
TEST(Mp4vDecoderControl, VopNotCodedLeavesOutputAndReference) {
  const Stream& s = Qcif();
  // The plain decoder gets the bare stream and supplies the expected pictures; the other gets the
  // same frames with a VOP that is not coded after each.
  mp4v::Decoder plain, skipping;
  for (mp4v::Decoder* d : {&plain, &skipping}) ASSERT_EQ(d->Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  const Decoded want = mp4v_test::DecodeStream(plain, s);
  std::vector<uint8_t> out(176 * 144 * 3 / 2);
  ASSERT_EQ(skipping.Decode(Frame(nullptr, s.vol, 176)), 0);
  const std::vector<uint8_t> not_coded = mp4v_test::MakeNotCodedVop(1, 5);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    ASSERT_EQ(skipping.Decode(Frame(out.data(), s.frames[i], 176)), 0);
    const std::vector<uint8_t> before = out;
    EXPECT_EQ(skipping.Decode(Frame(out.data(), not_coded, 176)), 0);
    EXPECT_EQ(out, before) << "frame " << i;
    // The check before this one catches a write by the VOP that is not coded. This one catches a
    // changed reference, which would show in a later frame as a difference from the plain decoder.
    EXPECT_EQ(out, want.pictures[i]) << "frame " << i;
  }
  // The extra VOPs returned 0 but must not be counted as decoded pictures.
  EXPECT_EQ(skipping.decoded_pictures(), s.frames.size());
}

// A refused VOP leaves the output and the reference as they were: the good
// frame after it decodes as if the bad one had never come.
TEST(Mp4vDecoderControl, RefusalLeavesOutputAndReference) {
  const Stream& s = Qcif();
  mp4v::Decoder plain, d;
  for (mp4v::Decoder* x : {&plain, &d}) ASSERT_EQ(x->Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  const Decoded want = mp4v_test::DecodeStream(plain, s);
  std::vector<uint8_t> out(176 * 144 * 3 / 2);
  ASSERT_EQ(d.Decode(Frame(nullptr, s.vol, 176)), 0);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    // Frame 0 is sent whole, so that a good picture is in the output and in the reference before
    // the first damaged frame arrives.
    if (i > 0) {
      std::vector<uint8_t> cut(s.frames[i].begin(),
                               s.frames[i].begin() + static_cast<ptrdiff_t>(s.frames[i].size() / 2));
      // At this point the output holds the picture of frame i - 1, and the refused frame must
      // leave it there, even if the error is found halfway through the data.
      const std::vector<uint8_t> before = out;
      EXPECT_NE(d.Decode(Frame(out.data(), cut, 176)), 0) << "frame " << i << " cut in half";
      EXPECT_EQ(out, before) << "frame " << i;
    }
    // Sending the whole frame after its damaged half shows that nothing decoded before the error
    // was kept, since the result must equal that of a decoder which never saw the damage.
    ASSERT_EQ(d.Decode(Frame(out.data(), s.frames[i], 176)), 0);
    EXPECT_EQ(out, want.pictures[i]) << "frame " << i;
  }
}

// Format 3 of a picture whose rows differ: output row 0 is picture row h - 1.
TEST(Mp4vDecoderControl, BottomUpFormatsWriteTheLastRowFirst) {
  const Stream& s = Qcif();
  mp4v::Decoder yuv, bgr;
  ASSERT_EQ(yuv.Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  // Here the format comes from depth 24 alone. The 3 passed to DecodeStream below has to name the
  // same layout.
  ASSERT_EQ(bgr.Init(Mp4vDecoderInit{176, 144, 24, 0}), 0);
  const Decoded planes = mp4v_test::DecodeStream(yuv, s, 1);
  const Decoded rows = mp4v_test::DecodeStream(bgr, s, 3);
  // The steps of 7, 13 and 5 only sample the picture to save time, but they still reach its edges:
  // 143 is 11 * 13 and 175 is 35 * 5, so the first and last rows and columns are compared.
  for (size_t f = 0; f < s.frames.size(); f += 7) {
    const uint8_t* y = planes.pictures[f].data();
    const uint8_t* cb = y + 176 * 144;
    const uint8_t* cr = cb + 88 * 72;
    for (int i = 0; i < 144; i += 13) {
      // Output row 0 is compared with picture row 143, whose chroma row is 143 / 2 = 71, the last
      // of 72.
      const int r = 143 - i;
      for (int x = 0; x < 176; x += 5) {
        const mp4v::Bgr want = mp4v::YuvToBgr(y[r * 176 + x], cb[(r / 2) * 88 + x / 2], cr[(r / 2) * 88 + x / 2]);
        const uint8_t* got = &rows.pictures[f][(static_cast<size_t>(i) * 176 + x) * 3];
        ASSERT_EQ(got[0], want.b) << "output row " << i << " x " << x;
        ASSERT_EQ(got[1], want.g);
        ASSERT_EQ(got[2], want.r);
      }
    }
  }
}

// A data-partitioned VOL is refused; a supported VOL and its VOPs decode after it.
TEST(Mp4vDecoderControl, DataPartitionedVolRefusedThenGoodStreamDecodes) {
  mp4v_test::EncoderOptions o;
  o.frames = 4;
  o.data_partitioning = true;
  Stream partitioned;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &partitioned), "");
  const Stream& good = Qcif();
  mp4v::Decoder d, plain;
  for (mp4v::Decoder* x : {&d, &plain}) ASSERT_EQ(x->Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  std::vector<uint8_t> out(176 * 144 * 3 / 2, 0xEE);
  // The refusal has its own code, so a caller can tell a stream that uses an unsupported tool from
  // bad arguments or a wrong size.
  EXPECT_EQ(d.Decode(Frame(nullptr, partitioned.vol, 176)), MP4VDEC_E_UNSUPPORTED);
  EXPECT_NE(d.Decode(Frame(out.data(), partitioned.frames[0], 176)), 0) << "its VOPs are refused too";
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
  // The same decoder goes on without a new INIT, so the refused VOL must not leave anything behind
  // that spoils the good stream. The plain decoder never saw that VOL and gives the pictures to
  // compare with.
  const Decoded got = mp4v_test::DecodeStream(d, good);
  const Decoded want = mp4v_test::DecodeStream(plain, good);
  EXPECT_EQ(got.vol_result, 0);
  for (size_t i = 0; i < good.frames.size(); ++i) {
    EXPECT_EQ(got.results[i], 0);
    EXPECT_EQ(got.pictures[i], want.pictures[i]);
  }
}

TEST(Mp4vDecoderControl, VolOfAnotherSizeIsRefused) {
  const Stream& s = Qcif();
  mp4v::Decoder d;
  // The size given to INIT is binding: a smaller picture is refused as well, although it would fit
  // into the buffer.
  ASSERT_EQ(d.Init(Mp4vDecoderInit{352, 288, 0, 1}), 0);
  std::vector<uint8_t> out(352 * 288 * 3 / 2, 0xEE);
  EXPECT_EQ(d.Decode(Frame(nullptr, s.vol, 352)), MP4VDEC_E_SIZE);
  // The VOL was refused, so its frames have nothing to decode with and must fail without touching
  // the output.
  EXPECT_NE(d.Decode(Frame(out.data(), s.frames[0], 352)), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
}

// The process-wide entry point drives one decoder whose pictures equal a
// decoder of our own.
TEST(Mp4vDecoderControl, ProcessWideEntryPoint) {
  const Stream& s = Qcif();
  mp4v::Decoder mine;
  ASSERT_EQ(mine.Init(Mp4vDecoderInit{176, 144, 24, 3}), 0);
  // The level is set after INIT because INIT switches the filter off. Both decoders need the same
  // level, or their pictures would differ.
  ASSERT_EQ(mine.SetPostProc(55), 0);
  const Decoded want = mp4v_test::DecodeStream(mine, s, 3);
  Mp4vDecoderInit init{176, 144, 24, 3};
  Mp4vDecoderPostProc level{55};
  ASSERT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_INIT, &init, nullptr), 0);
  // The first argument is a number that is no valid pointer, so the entry point must not follow
  // it. The level has to reach the decoder that the calls with a null pointer use, which the
  // filtered pictures below confirm.
  ASSERT_EQ(Mp4vDecoderControl(reinterpret_cast<void*>(7), MP4VDEC_SET_POSTPROC, &level, nullptr), 0);
  std::vector<uint8_t> out(176 * 144 * 3);
  Mp4vDecoderFrame vol = Frame(nullptr, s.vol, 176);
  ASSERT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_DECODE, &vol, nullptr), 0);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    Mp4vDecoderFrame f = Frame(out.data(), s.frames[i], 176);
    ASSERT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_DECODE, &f, nullptr), 0);
    EXPECT_EQ(out, want.pictures[i]) << "frame " << i;
  }
  // This decoder outlives the test, so it is released here and does not pass its state on to other
  // tests in the same process. The frame sent afterwards must be refused, which shows that the
  // release took effect.
  EXPECT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_RELEASE, nullptr, nullptr), 0);
  Mp4vDecoderFrame f = Frame(out.data(), s.frames[0], 176);
  EXPECT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_DECODE, &f, nullptr), MP4VDEC_E_STATE);
}

}  // namespace
