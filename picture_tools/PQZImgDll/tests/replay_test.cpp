// The print-ready copy of a metafile: the colour and pen rules, the size
// fix-ups, the 90-record rule and the records left out, on metafiles built
// here; and the copy drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metafile_builder.h"
#include "metafile_render.h"
#include "picture_tools/emf_records.h"
#include "replay.h"

namespace {

using namespace pqz::emr;
using pqztest::EmfBuilder;

// A page of `total` records (header and end record counted) that draws
// white text with a pen of width 0 around it, padded with moves.
pqz::Metafile Page(std::size_t total, std::uint32_t text_colour = 0xFFFFFF, int w = 60, int h = 30) {
  EmfBuilder b(w, h, 3);
  b.Ints(kCreatePen, {1, 0, 0, 0, 0x000000});
  b.Ints(kSelectObject, {1});
  b.Ints(kSelectObject, {0x80000000LL | kNullBrush});
  b.Ints(kRectangle, {1, 1, 59, 29});
  b.Font(2, -20, 700, false, u"DejaVu Sans");
  b.Ints(kSelectObject, {2});
  b.Ints(kSetBkMode, {1});
  b.Ints(kSetTextColor, {text_colour});
  b.Text(5, 5, u"HI");
  b.Ints(kIntersectClipRect, {0, 0, 10, 10});  // left out of the copy
  b.Ints(kSetWindowExtEx, {100, -100});
  b.Ints(kSetWindowExtEx, {100, 100});
  while (b.record_count() + 2 < total) b.Ints(kMoveToEx, {0, 0});
  const auto bytes = b.Bytes();
  auto m = pqz::Metafile::ReadEmf(bytes.data(), bytes.size());
  EXPECT_TRUE(m);
  return m ? std::move(m.value()) : pqz::Metafile();
}

const pqz::MetaRecord* First(const pqz::Metafile& m, std::uint32_t type, int skip = 0) {
  for (const auto& r : m.records)
    if (r.type == type && skip-- == 0) return &r;
  return nullptr;
}

std::int32_t I(const pqz::MetaRecord* r, std::size_t at) {
  std::int32_t v = 0;
  EXPECT_TRUE(r && View(*r).I32(at, &v));
  return v;
}

int Dark(const pqz::Bitmap& b) {
  int n = 0;
  for (int y = 3; y < b.height() - 3; ++y)
    for (int x = 3; x < b.width() - 3; ++x) n += b.ColorAt(x, y).g < 128;
  return n;
}

TEST(Replay, Mode18OnAFullPageDrawsWhiteAsBlackWithDoubledPens) {
  const pqz::Metafile source = Page(120);
  auto copy = pqzimg::ReplayMetafile(source, 18);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->enhanced);
  EXPECT_EQ(I(First(*copy, kSetTextColor), 0), 0) << "white text becomes black";
  EXPECT_EQ(I(First(*copy, kCreatePen), 8), 2) << "a pen of width 0 becomes 1, then doubled";
  EXPECT_EQ(First(*copy, kIntersectClipRect), nullptr);
  EXPECT_EQ(I(First(*copy, kSetWindowExtEx), 4), 100) << "a window's height made positive";
  EXPECT_EQ(copy->records.size(), source.records.size() - 1);
  // Drawn: the source's white text does not show on white, the copy's does.
  auto before = pqzimg::RenderMetafile(source, 60, 30);
  auto after = pqzimg::RenderMetafile(*copy, 60, 30);
  ASSERT_TRUE(before && after);
  EXPECT_GT(Dark(*after), Dark(*before) + 40);
}

TEST(Replay, SmallPagesAndColourRules) {
  EXPECT_EQ(pqzimg::ReplayMetafile(Page(40), 18), nullptr) << "40 records: not converted";
  EXPECT_EQ(pqzimg::ReplayMetafile(Page(90), 2), nullptr) << "90 records: not converted";
  EXPECT_NE(pqzimg::ReplayMetafile(Page(91), 2), nullptr);
  auto kept = pqzimg::ReplayMetafile(Page(40), 0);
  ASSERT_NE(kept, nullptr) << "mode 0 copies any page";
  EXPECT_EQ(I(First(*kept, kSetTextColor), 0), 0xFFFFFF) << "colours unchanged";
  EXPECT_EQ(I(First(*kept, kCreatePen), 8), 0) << "pens unchanged";
  // An almost-white colour is not white.
  auto almost = pqzimg::ReplayMetafile(Page(100, 0xFFFFFE), 2);
  ASSERT_NE(almost, nullptr);
  EXPECT_EQ(I(First(*almost, kSetTextColor), 0), 0xFFFFFE);
  // Rule 1: black becomes white, and the high byte is not compared.
  auto black = pqzimg::ReplayMetafile(Page(100, 0x02000000), 1);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(I(First(*black, kSetTextColor), 0)), 0x02FFFFFFu);
  EXPECT_EQ(I(First(*black, kCreatePen), 16), 0xFFFFFF) << "the black pen too";
}

TEST(Replay, SizeFixUps) {
  struct Case {
    int w, h, want_w, want_h;
  } cases[] = {{1554, 2246, 1600, 2283}, {1000, 1577, 1000, 1600}, {1554, 100, 1600, 100}, {800, 600, 800, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    auto copy = pqzimg::ReplayMetafile(Page(100, 0xFFFFFF, c.w, c.h), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width(), c.want_w);
    EXPECT_EQ(copy->height(), c.want_h);
  }
}

TEST(Replay, ExtendedPensAndTextRecords) {
  EmfBuilder b(20, 20, 2);
  // EXTCREATEPEN: index, no bitmap, geometric solid, width 7, solid brush, white.
  b.Ints(kExtCreatePen, {1, 0, 0, 0, 0, 0x00010000, 7, 0, 0xFFFFFF, 0, 0});
  b.Ints(kCreateBrushIndirect, {1, 0, 0xFFFFFF, 0});
  b.Text(3, -4, u"A", kEtoIgnoreLanguage | kEtoOpaque);
  b.Ints(102, {0});   // left out
  b.Ints(130, {0});   // left out
  b.Ints(kGdiComment, {4, 0x2B464D45});  // kept: an "EMF+" comment
  while (b.record_count() + 2 < 95) b.Ints(kSaveDc, {});
  const auto bytes = b.Bytes();
  auto m = pqz::Metafile::ReadEmf(bytes.data(), bytes.size());
  ASSERT_TRUE(m);
  auto copy = pqzimg::ReplayMetafile(*m, 18);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(I(First(*copy, kExtCreatePen), 24), 4) << "7 less 5, doubled";
  EXPECT_EQ(I(First(*copy, kExtCreatePen), 32), 0) << "white pen black";
  EXPECT_EQ(I(First(*copy, kCreateBrushIndirect), 8), 0) << "white brush black";
  const pqz::MetaRecord* text = First(*copy, kExtTextOutW);
  EXPECT_EQ(I(text, 32), 4) << "y made positive";
  EXPECT_EQ(static_cast<std::uint32_t>(I(text, 44)), kEtoOpaque) << "without the ignore-language option";
  EXPECT_EQ(First(*copy, 102), nullptr);
  EXPECT_EQ(First(*copy, 130), nullptr);
  EXPECT_NE(First(*copy, kGdiComment), nullptr);
  // The copy writes and reads back as a valid EMF.
  auto written = copy->WriteEmf();
  ASSERT_TRUE(written);
  auto back = pqz::Metafile::ReadEmf(written->data(), written->size());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->records, copy->records);
  // An empty source gives an empty copy.
  auto empty = pqzimg::ReplayMetafile(pqz::Metafile(), 18);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
