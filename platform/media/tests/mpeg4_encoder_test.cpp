// The MPEG-4 encoder's bitstream contract, checked on the bytes and by
// libavcodec's decoder.
#include <gtest/gtest.h>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <vector>
#include "plat/media.h"

namespace {

// Builds one planar 4:2:0 picture: w*h luma bytes, then w*h/2 chroma bytes left at 128, which is
// neutral grey. The luma ramp moves with k, so successive pictures differ: the byte at x = 1, y =
// 1 is 5 for k = 0 and 10 for k = 1.
std::vector<BYTE> Picture(int w, int h, int k) {
  std::vector<BYTE> p(static_cast<size_t>(w * h * 3 / 2), 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y * w + x)] = static_cast<BYTE>((x * 3 + y * 2 + k * 5) & 0xFF);
  return p;
}

// Positions of the start codes 00 00 01 xx in data, with xx.
std::vector<std::pair<size_t, BYTE>> StartCodes(const std::vector<BYTE>& d) {
  std::vector<std::pair<size_t, BYTE>> out;
  // The bound is a sum because d.size() - 3 would wrap round for a vector shorter than three
  // bytes. A start code cut off before its xx byte is not reported.
  for (size_t i = 0; i + 3 < d.size(); ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) out.emplace_back(i, d[i + 3]);
  return out;
}

TEST(Mpeg4Encoder, HeadersOnTheFirstFrameOnlyAndNoGroupHeaders) {
  plat::media::VideoEncoderSettings s;
  s.width = 176;
  s.height = 144;
  s.frame_rate = 15;
  auto enc = plat::media::CreateMpeg4Encoder(s);
  ASSERT_TRUE(enc.ok()) << enc.error().message;
  std::vector<std::vector<BYTE>> frames;
  for (int k = 0; k < 31; ++k) {
    std::vector<BYTE> out;
    bool key = false;
    auto pic = Picture(176, 144, k);
    ASSERT_TRUE((*enc)->Encode(pic.data(), &out, &key).ok());
    ASSERT_FALSE(out.empty());
    // Key frames fall on k = 0, 15 and 30, so the run also covers key frames after the first.
    EXPECT_EQ(key, k % 15 == 0) << k;
    frames.push_back(out);
  }
  // Frame 0: video object, video object layer, then the VOP; nothing else.
  auto codes = StartCodes(frames[0]);
  // Stops the test here, since the checks below index the first three codes.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], std::make_pair(size_t{0}, BYTE{0x00}));
  EXPECT_EQ(codes[1].second, 0x20);
  EXPECT_EQ(codes[2].second, 0xB6);
  EXPECT_LE(codes[2].first, 24u);  // the headers fit the file's 24-byte slot
  // Frames 15 and 30 are key frames too, yet they must begin with the VOP code like the others.
  for (size_t k = 1; k < frames.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_GE(frames[k].size(), 4u);
    EXPECT_EQ(frames[k][0], 0);
    EXPECT_EQ(frames[k][1], 0);
    EXPECT_EQ(frames[k][2], 1);
    EXPECT_EQ(frames[k][3], 0xB6);
    for (auto& c : StartCodes(frames[k])) EXPECT_NE(c.second, 0xB3);
  }
  // Another Init starts over with the headers.
  ASSERT_TRUE((*enc)->Init(s).ok());
  std::vector<BYTE> out;
  bool key = false;
  auto pic = Picture(176, 144, 0);
  ASSERT_TRUE((*enc)->Encode(pic.data(), &out, &key).ok());
  EXPECT_TRUE(key);
  EXPECT_EQ(StartCodes(out)[1].second, 0x20);

  // libavcodec decodes the stream with the headers as extradata.
  const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  AVCodecContext* ctx = avcodec_alloc_context3(dec);
  // The offset of the VOP start code is also the byte length of the headers before it.
  size_t vol = codes[2].first;
  // The context takes ownership and avcodec_free_context frees this buffer, so it has to come from
  // libavutil's allocator. The zeroed padding is there because the bit reader may read past the
  // end.
  ctx->extradata = static_cast<uint8_t*>(av_mallocz(vol + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(ctx->extradata, frames[0].data(), vol);
  ctx->extradata_size = static_cast<int>(vol);
  ASSERT_EQ(avcodec_open2(ctx, dec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* fr = av_frame_alloc();
  int decoded = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    const std::vector<BYTE>& f = frames[k];
    // The headers already went in as extradata, so the first packet starts at its VOP.
    size_t skip = k == 0 ? vol : 0;
    av_new_packet(pkt, static_cast<int>(f.size() - skip));
    std::memcpy(pkt->data, f.data() + skip, f.size() - skip);
    ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0) << k;
    av_packet_unref(pkt);
    // Takes out every finished frame before the next send, which the decoder could otherwise turn
    // down with its output full.
    while (avcodec_receive_frame(ctx, fr) == 0) {
      EXPECT_EQ(fr->width, 176);
      ++decoded;
    }
  }
  // A null packet puts the decoder into draining, which releases frames it still holds back; only
  // then can the count reach 31.
  avcodec_send_packet(ctx, nullptr);
  while (avcodec_receive_frame(ctx, fr) == 0) ++decoded;
  EXPECT_EQ(decoded, 31);
  av_frame_free(&fr);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
}

TEST(Mpeg4Encoder, RefusesUnusableSettings) {
  plat::media::VideoEncoderSettings s;
  s.width = 8;
  EXPECT_FALSE(plat::media::CreateMpeg4Encoder(s).ok());
  s.width = 177;
  EXPECT_FALSE(plat::media::CreateMpeg4Encoder(s).ok());
  // Back to the width encoded in the test above, so that the width is not what gets refused here.
  s.width = 176;
  s.frame_rate = 0;
  EXPECT_FALSE(plat::media::CreateMpeg4Encoder(s).ok());
}

}  // namespace
