// Regions: building from rectangle lists, combining, moving, exporting.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "plat/gdi.h"

namespace {

// Asks for the size with a null buffer first, then fills a buffer of just that size. The
// rectangles follow the header, nCount of them, and come back in the order the region stores them.
std::vector<RECT> RectsOf(HRGN rgn) {
  DWORD need = GetRegionData(rgn, 0, nullptr);
  std::vector<char> buf(need);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  EXPECT_EQ(GetRegionData(rgn, need, data), need);
  std::vector<RECT> out(data->rdh.nCount);
  std::memcpy(out.data(), data->Buffer, out.size() * sizeof(RECT));
  return out;
}

// Turns the list into one string, so a test can compare count, order and coordinates at once and a
// failure prints both sides. Four 11-character numbers and their punctuation take 49 characters,
// which fits the buffer.
std::string Str(const std::vector<RECT>& rs) {
  std::string s;
  char buf[64];
  for (const RECT& r : rs) {
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    s += buf;
  }
  return s;
}

// The reverse of RectsOf: a header and then the rectangles, packed into one block for
// ExtCreateRegion. Both the count and the byte size are taken from the list, so they agree.
std::vector<char> Block(const std::vector<RECT>& rs) {
  std::vector<char> buf(sizeof(RGNDATAHEADER) + rs.size() * sizeof(RECT));
  RGNDATAHEADER h;
  h.nCount = static_cast<DWORD>(rs.size());
  h.nRgnSize = static_cast<DWORD>(rs.size() * sizeof(RECT));
  std::memcpy(buf.data(), &h, sizeof h);
  std::memcpy(buf.data() + sizeof h, rs.data(), rs.size() * sizeof(RECT));
  return buf;
}

TEST(Region, CombineModes) {
  struct Case {
    int mode;
    const char* want;
  } cases[] = {
      {RGN_OR, "(0,0,4,2)(0,2,6,4)(2,4,6,6)"},
      {RGN_AND, "(2,2,4,4)"},
      {RGN_XOR, "(0,0,4,2)(0,2,2,4)(4,2,6,4)(2,4,6,6)"},
      {RGN_DIFF, "(0,0,4,2)(0,2,2,4)"},
      {RGN_COPY, "(0,0,4,4)"},
  };
  // The squares overlap in (2,2,4,4). Results are listed in bands from top to bottom, and from
  // left to right within a band: for RGN_XOR the band from 2 to 4 has two pieces with the overlap
  // missing between them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The target d must exist before the call; it starts empty and is overwritten.
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(CombineRgn(d, a, b, c.mode), ERROR);
    EXPECT_EQ(Str(RectsOf(d)), c.want);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
}

TEST(Region, FromDataMergesRowsAndOverlaps) {
  // One-pixel rows of equal width become one rectangle; overlaps are merged.
  auto block = Block({{0, 0, 3, 1}, {0, 1, 3, 2}, {1, 2, 5, 3}, {0, 2, 2, 3}});
  HRGN r = ExtCreateRegion(nullptr, static_cast<DWORD>(block.size()), reinterpret_cast<RGNDATA*>(block.data()));
  ASSERT_NE(r, nullptr);
  // The first two rows join into (0,0,3,2). In row 2 the spans 1 to 5 and 0 to 2 overlap and
  // become 0 to 5.
  EXPECT_EQ(Str(RectsOf(r)), "(0,0,3,2)(0,2,5,3)");
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 5);
  EXPECT_TRUE(PtInRegion(r, 4, 2));
  EXPECT_FALSE(PtInRegion(r, 4, 1));
  EXPECT_FALSE(PtInRegion(r, 5, 2)) << "right edge is outside";
  // Still two rectangles, so still complex. The point (4,2) tested above is now at (14,22).
  EXPECT_EQ(OffsetRgn(r, 10, 20), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(r, 14, 22));
  DeleteObject(r);
}

TEST(Region, ScaledDataAndBadBlocks) {
  auto block = Block({{0, 0, 2, 1}, {1, 1, 3, 2}});
  XFORM x;
  x.eM11 = 2;
  x.eM22 = 3;
  HRGN r = ExtCreateRegion(&x, static_cast<DWORD>(block.size()), reinterpret_cast<RGNDATA*>(block.data()));
  ASSERT_NE(r, nullptr);
  // x is doubled and y tripled, so (1,1,3,2) becomes (2,3,6,6).
  EXPECT_EQ(Str(RectsOf(r)), "(0,0,4,3)(2,3,6,6)");
  DeleteObject(r);
  // A count that promises more rectangles than the block holds is refused.
  EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<DWORD>(block.size() - 1), reinterpret_cast<RGNDATA*>(block.data())),
            nullptr);
  // Eight bytes do not even hold the header.
  EXPECT_EQ(ExtCreateRegion(nullptr, 8, reinterpret_cast<RGNDATA*>(block.data())), nullptr);
}

TEST(Region, EmptyRegionAndClipping) {
  // Left equals right, so the region has no area. Its data is a bare header without rectangles.
  HRGN empty = CreateRectRgn(3, 3, 3, 9);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  EXPECT_EQ(GetRegionData(empty, 0, nullptr), sizeof(RGNDATAHEADER));
  DeleteObject(empty);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HRGN clip = CreateRectRgn(1, 1, 3, 3);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);  // the DC keeps its own copy
  PatBlt(dc, 0, 0, 4, 4, WHITENESS);
  // The clip covers pixels 1 and 2 each way, as its right and bottom edges are outside. (0,0) and
  // (3,3) keep the 0 the new bitmap started with.
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 3, 3), 0u);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace
