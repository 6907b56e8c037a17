// The metafile model: the picture tool's own EMF and WMF read back, files
// written by the office suite's drawing program read, hand-built records
// checked field by field, and every truncation and fixed-seed corruptions
// of small files refused or read without harm.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "metafile_builder.h"
#include "picture_fixtures.h"
#include "picture_tools/codecs.h"
#include "picture_tools/emf_records.h"
#include "picture_tools/metafile.h"
#include "picture_tools/picture.h"

namespace {

using pqz::Metafile;
using pqztest::EmfBuilder;
using pqztest::WmfBuilder;
using Bytes = std::vector<std::uint8_t>;

// The DIB (header, colours, bits) a STRETCHDIBITS record carries.
Bytes DibOf(const pqz::MetaRecord& r) {
  // Offsets in the record count from its start, including the 8 bytes of type and size that data
  // leaves out, so 8 is taken off: offset 80 is index 72 of data. They are used as found, so the
  // record must be one that Metafile built or accepted.
  const pqz::emr::View v(r);
  std::uint32_t off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
  v.U32(40, &off_bmi), v.U32(44, &cb_bmi), v.U32(48, &off_bits), v.U32(52, &cb_bits);
  Bytes d(r.data.begin() + off_bmi - 8, r.data.begin() + off_bmi - 8 + cb_bmi);
  d.insert(d.end(), r.data.begin() + off_bits - 8, r.data.begin() + off_bits - 8 + cb_bits);
  return d;
}

TEST(Metafile, TheToolsOwnRecordingReadsBackInBothFormats) {
  const pqz::Bitmap picture = pqztest::PhotoLike(37, 21);
  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "EMF" : "WMF");
    auto m = Metafile::FromBitmap(picture, enhanced);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->width(), 37);
    EXPECT_EQ(m->height(), 21);
    auto bytes = m->Write();
    ASSERT_TRUE(bytes) << bytes.error().message;
    const Bytes start(bytes->begin(), bytes->begin() + 8);
    // An EMF opens with record type 1 and the header's size, 0x6C = 108 bytes; a placeable WMF
    // opens with its 4-byte key and a zero handle. Numbers are little-endian.
    const Bytes signature = enhanced ? Bytes{1, 0, 0, 0, 0x6C, 0, 0, 0} : Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
    EXPECT_EQ(Bytes(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(signature.size())), signature);
    auto back = Metafile::Read(bytes->data(), bytes->size());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->enhanced, enhanced);
    EXPECT_EQ(back->width(), 37);
    EXPECT_EQ(back->height(), 21);
    // Equality as a whole is asked of the EMF only. Reading a WMF puts mapping records in front of
    // the file's own, so the bitmap record is looked up by type below and compared alone.
    if (enhanced) {
      EXPECT_EQ(*back, *m);
    }
    // Either way the same bitmap is drawn at (0, 0) in the picture's size.
    const pqz::MetaRecord* dib = nullptr;
    for (const auto& r : back->records)
      if (r.type == pqz::emr::kStretchDiBits) dib = &r;
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(DibOf(*dib), DibOf(m->records[0]));
    // And a bitmap made from the DIB is the picture.
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const Bytes d = DibOf(*dib);
    file.insert(file.end(), d.begin(), d.end());
    // A 14-byte file header in front turns the DIB into a BMP. The pixel offset 54 = 14 + 40 is
    // right because a 24-bit DIB has no colour table between header and bits.
    auto decoded = pqz::DecodeBmp(file.data(), file.size());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->bitmap, picture);
  }
}

TEST(Metafile, PicturesLoadMetafilesByExtension) {
  const std::string dir = pqztest::TempDir("mf-ext");
  auto m = Metafile::FromBitmap(pqztest::PhotoLike(8, 5), true);
  ASSERT_TRUE(m);
  pqztest::WriteBytes(dir + "/a.emf", *m->Write());
  // Write picks the format by this flag, so one recording gives both files. The upper-case WMF
  // checks that the extension is matched without regard to case.
  m->enhanced = false;
  pqztest::WriteBytes(dir + "/b.WMF", *m->Write());
  for (const char* name : {"/a.emf", "/b.WMF"}) {
    pqz::Picture p;
    ASSERT_TRUE(p.LoadFromFile(dir + name)) << name;
    EXPECT_EQ(p.kind(), pqz::GraphicKind::Metafile);
    ASSERT_NE(p.metafile(), nullptr);
    EXPECT_EQ(p.width(), 8);
    EXPECT_EQ(p.height(), 5);
    EXPECT_FALSE(p.transparent());
  }
}

TEST(Metafile, FilesOfTheOfficeSuiteAreRead) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
      "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
      "<ellipse cx='150' cy='50' rx='40' ry='30' fill='#0000ff' stroke='#00ff00' stroke-width='4'/>"
      "<text x='10' y='60' font-family='DejaVu Sans' font-size='30' fill='#ffffff'>Hi</text></svg>";
  for (const char* format : {"emf", "wmf"}) {
    SCOPED_TRACE(format);
    const std::string path = pqztest::OfficeDrawing(svg, format);
    ASSERT_FALSE(path.empty()) << "the office suite's drawing program converts SVG";
    const Bytes bytes = pqztest::ReadBytes(path);
    auto m = Metafile::Read(bytes.data(), bytes.size());
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->enhanced, std::string(format) == "emf");
    // The accepted ranges are 177 to 201 wide and 86 to 102 high, which leaves the converter room
    // in how it sizes the drawing.
    EXPECT_NEAR(m->width(), 189, 12);
    EXPECT_NEAR(m->height(), 94, 8);
    int texts = 0, shapes = 0;
    for (const auto& r : m->records) {
      // Each comparison adds 0 or 1. WMF records become EMF types on reading, so one set of types
      // serves both formats. Several shape types count because the rectangle and ellipse may
      // arrive as polygons, curves or paths.
      texts += r.type == pqz::emr::kExtTextOutW;
      shapes += r.type == pqz::emr::kPolygon || r.type == pqz::emr::kPolygon16 || r.type == pqz::emr::kPolyPolygon ||
                r.type == pqz::emr::kPolyPolygon16 || r.type == pqz::emr::kEllipse || r.type == pqz::emr::kRectangle ||
                r.type == pqz::emr::kPolyBezier || r.type == pqz::emr::kPolyBezier16 || r.type == pqz::emr::kFillPath ||
                r.type == pqz::emr::kStrokeAndFillPath;
    }
    EXPECT_GE(texts, 1);
    EXPECT_GE(shapes, 2);
  }
}

TEST(Metafile, RecordsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    std::uint32_t type;
    Bytes data;
    bool ok;
  };
  auto ints = [](std::initializer_list<std::uint32_t> v) {
    Bytes d;
    for (std::uint32_t x : v) pqz::emr::Put32(d, x);
    return d;
  };
  const std::uint32_t h = 3;  // handles: 0 reserved, 1 and 2 usable
  // The polygon of 2 points has four words of bounds, the count and 2 x 2 coordinates; claiming 3
  // points needs two words more than are there. With 2^30 points of 8 bytes, or 2^31 counts of 4,
  // the length is 2^33, which wraps to 0 in 32 bits, so a check done in 32 bits would accept them.
  const Case cases[] = {
      {"polygon of 2 points", 3, ints({0, 0, 0, 0, 2, 1, 1, 2, 2}), true},
      {"polygon claiming 3 points", 3, ints({0, 0, 0, 0, 3, 1, 1, 2, 2}), false},
      {"polygon claiming 2^30 points", 3, ints({0, 0, 0, 0, 1u << 30, 1, 1}), false},
      {"16-bit polyline of 2", 87, ints({0, 0, 0, 0, 2, 0x00010001, 0x00020002}), true},
      {"poly-polygon counts past the points", 8, ints({0, 0, 0, 0, 1, 2, 5, 1, 1, 2, 2}), false},
      {"poly-polygon of 2^31 polygons", 8, ints({0, 0, 0, 0, 0x80000000u, 0}), false},
      {"select object 2", 37, ints({2}), true},
      {"select a stock object", 37, ints({0x80000004u}), true},
      {"select object 3 of 3", 37, ints({3}), false},
      {"delete object 0", 40, ints({0}), false},
      {"delete a stock object", 40, ints({0x80000004u}), false},
      {"pen into slot 9", 38, ints({9, 0, 1, 0, 0}), false},
      {"pen cut short", 38, ints({1, 0, 1}), false},
      {"comment longer than its record", 70, ints({100, 0}), false},
      {"clip region claiming 9 rectangles", 75, ints({48, 5, 32, 1, 9, 16, 0, 0, 1, 1, 0, 0, 1, 1}), false},
      {"clip region of 1 rectangle", 75, ints({48, 5, 32, 1, 1, 16, 0, 0, 1, 1, 0, 0, 1, 1}), true},
      {"text with characters past the end", 84,
       [&] {
         // 17 words are 68 bytes, and with the 8 of type and size the string starts at offset 76.
         // Two characters follow, so the claimed 50 run past the end; the next text case claims 2
         // and fits exactly.
         Bytes d = ints({0, 0, 0, 0, 1, 0, 0, 5, 5, 50, 76, 0, 0, 0, 0, 0, 0});
         pqz::emr::Put32(d, 0x00410041);
         return d;
       }(),
       false},
      {"text of 2 characters", 84,
       [&] {
         Bytes d = ints({0, 0, 0, 0, 1, 0, 0, 5, 5, 2, 76, 0, 0, 0, 0, 0, 0});
         pqz::emr::Put32(d, 0x00410041);
         return d;
       }(),
       true},
      {"bitmap header offset before the fixed part", 81,
       ints({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 12, 40, 52, 4, 0, 0xCC0020, 1, 1}), false},
      {"bitmap bits past the end", 81,
       [&] {
         // 18 words plus 8 bytes put the header at 80, and its 40 bytes put the bits at 120. The
         // record claims 400 bytes of bits and carries 4.
         Bytes d = ints({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 40, 120, 400, 0, 0xCC0020, 1, 1});
         Bytes bmi = ints({40, 1, 1, 0x00180001, 0, 0, 0, 0, 0, 0});
         d.insert(d.end(), bmi.begin(), bmi.end());
         pqz::emr::Put32(d, 0);
         return d;
       }(),
       false},
      {"an end-of-file record inside", 14, ints({0, 16, 20}), false},
      {"an unknown record is kept", 200, ints({1, 2, 3}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = pqz::CheckMetaRecord(pqz::MetaRecord{c.type, c.data}, h);
    EXPECT_EQ(static_cast<bool>(st), c.ok) << (st ? "" : st.error().message);
    // The same record in a file: refused or read alike.
    EmfBuilder b(10, 10, h);
    // The builder adds the record as it stands, so refusing it is left to ReadEmf, which must
    // agree with the direct check.
    b.Raw(c.type, c.data);
    const Bytes file = b.Bytes();
    auto m = Metafile::ReadEmf(file.data(), file.size());
    // An end-of-file record ends a file: what follows is not read.
    const bool file_ok = c.ok || c.type == pqz::emr::kEof;
    EXPECT_EQ(static_cast<bool>(m), file_ok) << (m ? "" : m.error().message);
  }
}

// A small EMF and a small WMF with a bit of everything.
Bytes SmallEmf() {
  // A handle count of 3 leaves objects 1 and 2, which the pen and the brush take.
  EmfBuilder b(40, 30, 3);
  b.Ints(pqz::emr::kCreatePen, {1, 0, 2, 0, 0x0000FF});
  b.Ints(pqz::emr::kSelectObject, {1});
  b.Ints(pqz::emr::kCreateBrushIndirect, {2, 0, 0x00FF00, 0});
  b.Ints(pqz::emr::kSelectObject, {2});
  b.Ints(pqz::emr::kRectangle, {2, 2, 20, 20});
  b.Points(pqz::emr::kPolyline, {0, 0, 39, 29, 5, 25});
  b.Font(1, -12, 400, false, u"DejaVu Sans");
  b.Text(3, 3, u"Ab");
  b.Dib24(30, 0, 4, 2, 2, 1, {0xFF0000, 0x00FF00});
  return b.Bytes();
}

Bytes SmallWmf() {
  // The extent and the rectangle list their values last first: 600 before 800, and bottom 300,
  // right 400, top 100, left 100. Select and delete name slots counted from 0, so the pen is 0 and
  // the brush 1.
  WmfBuilder w(800, 600, 1440, 3);
  w.Record(0x020B, {0, 0});
  w.Record(0x020C, {600, 800});
  w.Record(0x02FA, {0, 3, 0, 0xFF, 0});
  w.Record(0x012D, {0});
  w.Record(0x02FC, {0, 0xFF00, 0, 0});
  w.Record(0x012D, {1});
  w.Record(0x041B, {300, 400, 100, 100});
  w.Record(0x0324, {3, 0, 0, 100, 0, 50, 80});
  w.RecordBytes(0x0521, {2}, {'H', 'i', 20, 0, 10, 0});  // count, text, y, x
  w.Record(0x0107, {3});
  w.Record(0x01F0, {0});
  return w.Bytes();
}

TEST(Metafile, HandBuiltFilesReadAsTheirRecords) {
  const Bytes emf = SmallEmf();
  auto m = Metafile::ReadEmf(emf.data(), emf.size());
  ASSERT_TRUE(m) << m.error().message;
  // The header and end-of-file records are not kept, which leaves the nine that SmallEmf adds.
  EXPECT_EQ(m->records.size(), 9u);
  EXPECT_EQ(m->handles, 3);
  const Bytes wmf = SmallWmf();
  auto w = Metafile::ReadWmf(wmf.data(), wmf.size());
  ASSERT_TRUE(w) << w.error().message;
  // 800 x 600 twips at 96 dpi: 53 x 40 pixels.
  EXPECT_EQ(w->width(), 53);
  EXPECT_EQ(w->height(), 40);
  std::vector<std::uint32_t> types;
  for (const auto& r : w->records) types.push_back(r.type);
  using namespace pqz::emr;
  // The file's 11 records follow five that set up the box, 16 in all. Counting from 0, the
  // rectangle is record 6 of the file and so index 11 here.
  const std::vector<std::uint32_t> expected = {
      kSetMapMode, kSetWindowOrgEx, kSetWindowExtEx, kSetViewportOrgEx, kSetViewportExtEx,  // the box
      kSetWindowOrgEx, kSetWindowExtEx, kCreatePen, kSelectObject, kCreateBrushIndirect, kSelectObject,
      kRectangle, kPolygon16, kExtTextOutW, kSetStretchBltMode, kDeleteObject};
  EXPECT_EQ(types, expected);
  // WMF rectangles list bottom, right, top, left; the record reads left first.
  EXPECT_EQ(w->records[11].data, (Bytes{100, 0, 0, 0, 100, 0, 0, 0, 0x90, 1, 0, 0, 0x2C, 1, 0, 0}));
  // Objects take the lowest free slot; slot i is object i + 1.
  EXPECT_EQ(w->records[8].data, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(w->records[15].data, (Bytes{1, 0, 0, 0}));
}

TEST(Metafile, EveryTruncationAndCorruptionIsHandled) {
  for (const Bytes& file : {SmallEmf(), SmallWmf()}) {
    for (std::size_t n = 0; n < file.size(); ++n) {
      // No shorter length may pass, even where the cut falls between whole records, because the
      // end record is then gone.
      auto m = Metafile::Read(file.data(), n);
      EXPECT_FALSE(m) << "cut at " << n;
    }
    // Seeded anew for each file, so the corruptions of the WMF do not depend on the EMF's length.
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
      Bytes bad = file;
      for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      auto m = Metafile::Read(bad.data(), bad.size());
      if (!m) continue;
      // What is read is consistent: every record fits its checks, and it
      // writes and reads back as EMF unchanged.
      for (const auto& r : m->records) ASSERT_TRUE(pqz::CheckMetaRecord(r, m->handles));
      // WriteEmf serves files read as WMF too, since their records are already in EMF form. The
      // records alone are compared, because the enhanced flag of a WMF source is not expected
      // back.
      auto again = m->WriteEmf();
      ASSERT_TRUE(again);
      auto back = Metafile::ReadEmf(again->data(), again->size());
      ASSERT_TRUE(back) << back.error().message;
      EXPECT_EQ(back->records, m->records);
    }
  }
}

TEST(Metafile, WindowsMetafilesRefuseWhatTheyCannotHold) {
  Metafile m;
  m.enhanced = false;
  // WMF coordinates are signed 16-bit numbers, up to 32767, so 40000 does not fit.
  m.SetSize(40000, 10);
  EXPECT_FALSE(m.WriteWmf()) << "coordinates beyond 16 bits";
  // Back to a size that fits, so the next refusal comes from the record and not the dimensions.
  // The error has to name the record's type, which is 3 for kPolygon.
  m.SetSize(10, 10);
  m.records.push_back(pqz::MetaRecord{pqz::emr::kPolygon, Bytes(36, 0)});
  auto r = m.WriteWmf();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("type 3"), std::string::npos) << r.error().message;
}

}  // namespace
