// The skin loader against a resource library that the test writes.
#include <gtest/gtest.h>
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "plat/file.h"
#include "plat/gdi_surface.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace QMZ::Skin {
// Opens the private ToInt to the table test. It must sit in QMZ::Skin to be the struct that the
// loader names as its friend.
struct QMZ_SkinLoaderTestAccess {
  static int ToInt(const char* t, int base) { return QMZ_SkinLoader::ToInt(t, base); }
};
}  // namespace QMZ::Skin

namespace {
using QMZ::Skin::QMZ_SkinLoader;

// A resource library in a temporary folder, made the current resource handle.
class SkinLoaderTest : public ::testing::Test {
 protected:
  // Builds the library on disk, loads it and makes it the current resource handle, so a loader
  // without a skin finds it through the resource chain. A failed ASSERT ends the setup early and
  // skips the test body, but TearDown still runs.
  void SetUp() override {
    auto f = plat::UniqueTempFolder("skin");
    ASSERT_TRUE(f.ok());
    folder_ = *f;
    lib_ = plat::Join(folder_, "QMZ_DllTest");
    ASSERT_TRUE(plat::CreateFolders(plat::Join(lib_, "bitmaps")).ok());
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(lib_, "strings.txt"),
                                      "1 #FF0000\n2 #ff8000\n3 #GG0000\n4 #12345\n5 255 128 0\n"
                                      "6 \"  255  128 0 \"\n7 255,128,0\n8 255 128\n9 1 2 3 4\n10 300 0 0\n"
                                      "11 -1 0 0\n12 10 20 3\n13 12abc 7x 0\n20 Hello, world\n")
                    .ok());
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(lib_, "regions.txt"), "30 empty\n31 0 0 4 2; 1 2 3 5\n").ok());
    HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
    ASSERT_TRUE(plat::gdi::SaveBitmapBmp(bm, plat::Join(lib_, "bitmaps/100.bmp")).ok());
    DeleteObject(bm);
    auto h = plat::LoadResourceLibrary(lib_);
    ASSERT_TRUE(h.ok()) << h.error().message;
    handle_ = *h;
    plat::SetResourceHandle(handle_);
  }
  void TearDown() override {
    // The current handle is reset before the library is freed, so it never refers to an unloaded
    // one.
    plat::SetResourceHandle(nullptr);
    if (handle_) plat::FreeResourceLibrary(handle_);
    plat::DeleteFolderTree(folder_).ok();
  }
  std::string folder_, lib_;
  HINSTANCE handle_ = nullptr;
};

// Ids 3, 4 and 7 mark the borders between the forms. "#GG0000" has the right shape, so its bad
// digits count as 0 and it succeeds as black. "#12345" is one character short and falls to the
// decimal branch, where it is a single piece and fails, as does the comma list. Id 999 does not
// exist and reads as empty text, which has no pieces.
TEST_F(SkinLoaderTest, ColourForms) {
  struct Case {
    UINT id;
    long hr;
    COLORREF color;
  } cases[] = {
      {1, S_OK, 0x0000FF},  {2, S_OK, 0x0080FF},  {3, S_OK, 0x000000},  {4, E_FAIL, 0},     {5, S_OK, 0x0080FF},
      {6, S_OK, 0x0080FF},  {7, E_FAIL, 0},       {8, E_FAIL, 0},       {9, E_FAIL, 0},     {10, S_OK, 0x00002C},
      {11, S_OK, 0x0000FF}, {12, S_OK, 0x03140A}, {13, S_OK, 0x00070C}, {999, E_FAIL, 0},
  };
  QMZ_SkinLoader loader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The top byte is set, which no packed colour can have, so an untouched output cannot be
    // mistaken for a result.
    COLORREF color = 0xDEADBEEF;
    EXPECT_EQ(loader.GetColor(c.id, color), c.hr);
    EXPECT_EQ(color, c.hr == S_OK ? c.color : 0xDEADBEEF) << "failures leave the output alone";
  }
}

// Characters that are no digit in the base still shift the result: "12" in base 2 gives 1, then 1
// * 2 + 0 = 2. "777" in base 8 is 7 * 64 + 7 * 8 + 7 = 511. Bases 17 and -1 are out of range and
// give 0.
TEST(SkinLoaderToInt, Table) {
  struct Case {
    const char* text;
    int base;
    int want;
  } cases[] = {
      {"1F", 16, 31}, {"1f", 16, 31}, {"1F", 10, 10}, {"1F", 17, 0}, {"FF", -1, 0}, {nullptr, 16, 0},
      {"", 16, 0},    {"GG", 16, 0},  {"777", 8, 511}, {"12", 2, 2},  {"-5", 10, 5},
  };
  for (const Case& c : cases) {
    // A null text is replaced because std::string cannot be built from a null pointer.
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " base " + std::to_string(c.base));
    EXPECT_EQ(QMZ::Skin::QMZ_SkinLoaderTestAccess::ToInt(c.text, c.base), c.want);
  }
}

TEST_F(SkinLoaderTest, StringsBitmapsAndRegions) {
  QMZ_SkinLoader loader;
  std::string text;
  EXPECT_EQ(loader.GetString(20, text), S_OK);
  EXPECT_EQ(text, "Hello, world");
  EXPECT_EQ(loader.GetString(21, text), E_FAIL);

  HBITMAP bm = nullptr;
  ASSERT_EQ(loader.GetBitmap(100, bm), S_OK);
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 3);
  // Keeps the handle value, since the next call sets bm to null; its object type of 0 then shows
  // that the bitmap was really deleted.
  HBITMAP held = bm;
  EXPECT_EQ(loader.GetBitmap(101, bm), E_FAIL);
  EXPECT_EQ(bm, nullptr) << "the held bitmap is deleted first";
  EXPECT_EQ(GetObjectType(held), 0u);
  CBitmap cb;
  EXPECT_EQ(loader.GetBitmap(100, cb), S_OK);
  EXPECT_NE(cb.GetSafeHandle(), nullptr);
  EXPECT_EQ(loader.GetBitmap(101, cb), E_FAIL);
  EXPECT_EQ(cb.GetSafeHandle(), nullptr);

  CRgn rgn;
  EXPECT_EQ(loader.GetRGN(31, rgn), S_OK);
  // The point lies in the second rectangle, x from 1 to below 3 and y from 2 to below 5. The next
  // point, with x = 0, is left of it and below the first rectangle.
  EXPECT_TRUE(rgn.PtInRegion(2, 4));
  EXPECT_FALSE(rgn.PtInRegion(0, 4));
  // The region from id 31 is still held here, so the null handle afterwards shows that success
  // with an empty resource also drops the old region.
  EXPECT_EQ(loader.GetRGN(30, rgn), S_OK) << "an empty resource";
  EXPECT_EQ(rgn.GetSafeHandle(), nullptr);
  EXPECT_EQ(loader.GetRGN(32, rgn), E_FAIL);
}

// Without a module GetBitmap returns before it deletes anything, so the caller's bitmap survives
// and must still be deleted here.
TEST_F(SkinLoaderTest, NoLibraryLeavesOutputsAlone) {
  plat::SetResourceHandle(nullptr);
  QMZ_SkinLoader loader;
  HBITMAP bm = CreateBitmap(1, 1, 1, 32, nullptr);
  HBITMAP before = bm;
  EXPECT_EQ(loader.GetBitmap(100, bm), E_FAIL);
  EXPECT_EQ(bm, before);
  DeleteObject(bm);
}

TEST_F(SkinLoaderTest, SkinModuleCopiesAndInstance) {
  // With no current resource handle, the strings read below can come only from the skin module
  // that each loader holds.
  plat::SetResourceHandle(nullptr);
  auto* loader = new QMZ_SkinLoader;
  EXPECT_EQ(loader->LoadSkin("/nonexistent/skin"), E_FAIL);
  EXPECT_EQ(loader->LoadSkin(lib_.c_str()), S_OK);
  QMZ_SkinLoader copy(*loader);
  delete loader;  // the copy keeps its own reference
  std::string text;
  EXPECT_EQ(copy.GetString(20, text), S_OK);
  QMZ_SkinLoader assigned;
  assigned = copy;
  // Self-assignment must leave the module reference in place, which the GetString after it relies
  // on.
  assigned = assigned;
  EXPECT_EQ(assigned.GetString(20, text), S_OK);
  EXPECT_EQ(assigned.ReadSkinInit(), E_FAIL);

  EXPECT_EQ(QMZ_SkinLoader::Final(), S_OK) << "without a prior Instance";
  QMZ_SkinLoader* one = QMZ_SkinLoader::Instance();
  EXPECT_EQ(QMZ_SkinLoader::Instance(), one);
  EXPECT_EQ(QMZ_SkinLoader::Final(), S_OK);
}

}  // namespace
