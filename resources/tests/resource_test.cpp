// The language resource libraries as built, the loader and the chain.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <set>
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace {

// Loads a library and frees it at scope exit.
class Lib {
 public:
  // A failed load leaves the handle null and keeps the message, so that a test can assert on get()
  // and print why().
  explicit Lib(std::string_view name) {
    auto r = plat::LoadResourceLibrary(name);
    if (r) {
      h_ = *r;
    } else {
      why_ = r.error().message;
    }
  }
  ~Lib() {
    if (h_) plat::FreeResourceLibrary(h_);
  }
  HINSTANCE get() const { return h_; }
  const std::string& why() const { return why_; }

 private:
  HINSTANCE h_ = nullptr;
  std::string why_;
};

// The result of LoadString is dropped; callers judge by the text alone.
std::string Str(HINSTANCE h, UINT id) {
  std::string s;
  plat::LoadString(h, id, &s);
  return s;
}

// Every id of every kind that the suite asks for: the required list plus the
// numeric ids in calls of the code in the source tree.
std::map<std::string, std::set<UINT>> WantedIds() {
  // Collects in two passes: first the ranges of required_ids.txt, then a text search through the
  // .cpp and .h files above the test folder. Since the results are sets, an id found in both is
  // checked once.
  std::map<std::string, std::set<UINT>> want;
  std::string root = plat::Parent(QMZ_TEST_SOURCE_DIR);
  std::ifstream req(std::string(QMZ_TEST_SOURCE_DIR) + "/required_ids.txt");
  std::string kind, range;
  std::string line;
  while (std::getline(req, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    in >> kind >> range;
    auto dash = range.find('-');
    // Base 0 lets the list use decimal or 0x numbers. "string 10-12" adds 10, 11 and 12; without a
    // dash, substr takes the whole word and b equals a.
    UINT a = std::stoul(range.substr(0, dash), nullptr, 0);
    UINT b = dash == std::string::npos ? a : std::stoul(range.substr(dash + 1), nullptr, 0);
    for (UINT i = a; i <= b; ++i) want[kind].insert(i);
  }
  // A call name and the kind of the numeric id that is its first argument.
  const std::pair<const char*, const char*> calls[] = {
      {"QMZ_GetResString(", "string"}, {"GetString(", "string"}, {"GetColor(", "color"},
      {"GetBitmap(", "bitmap"},        {"LoadBitmapA(", "bitmap"}, {"SetBitmap_DLL(", "bitmap"},
      {"GetRGN(", "region"},
  };
  // Folders still to visit; a stack in place of recursion.
  std::vector<std::string> stack{root};
  while (!stack.empty()) {
    std::string dir = stack.back();
    stack.pop_back();
    auto entries = plat::ListFolder(dir, "*");
    // Folders and files that cannot be read are passed over without failing the test.
    if (!entries) continue;
    for (const plat::FileInfo& f : *entries) {
      if (f.is_directory()) {
        // Tests are left out so that ids used only there are not demanded of the library.
        if (f.name == "tests" || f.name == "build" || f.name == "resources" || f.name[0] == '.') continue;
        stack.push_back(f.path);
        continue;
      }
      std::string ext = plat::Extension(f.name);
      if (ext != "cpp" && ext != "h") continue;
      auto text = plat::ReadFile(f.path);
      if (!text) continue;
      for (auto [call, id_kind] : calls) {
        std::size_t n = std::strlen(call);
        for (std::size_t at = text->find(call); at != std::string::npos; at = text->find(call, at + n)) {
          // Only whole names: "xGetBitmap(" is another function.
          if (at > 0 && (std::isalnum(static_cast<unsigned char>((*text)[at - 1])) || (*text)[at - 1] == '_')) continue;
          std::size_t i = at + n;
          while (i < text->size() && (*text)[i] == ' ') ++i;
          // Only digits directly after the bracket and its blanks count. A call with a variable,
          // such as GetString(id), gives j == i and adds nothing.
          std::size_t j = i;
          while (j < text->size() && std::isdigit(static_cast<unsigned char>((*text)[j]))) ++j;
          // The limit of five digits keeps the value within the range of UINT.
          if (j > i && j - i <= 5) want[id_kind].insert(static_cast<UINT>(std::stoul(text->substr(i, j - i))));
        }
      }
    }
  }
  return want;
}

TEST(LanguageLibrary, EnglishHoldsEveryIdTheSuiteAsksFor) {
  Lib eng("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.get()) << eng.why();
  HINSTANCE h = eng.get();
  for (auto& [kind, ids] : WantedIds()) {
    for (UINT id : ids) {
      // The checks below are EXPECTs, so one run lists each missing id, and this trace gives its
      // kind and number.
      SCOPED_TRACE(kind + " " + std::to_string(id));
      const char* name = MAKEINTRESOURCE(id);
      if (kind == "string" || kind == "color") {
        // Colours are stored as text like strings, so both are checked in the same way; an empty
        // text counts as missing.
        EXPECT_FALSE(Str(h, id).empty());
      } else if (kind == "bitmap") {
        HBITMAP bm = plat::LoadBitmap(h, name);
        EXPECT_NE(bm, nullptr);
        DeleteObject(bm);
      } else if (kind == "icon") {
        HBITMAP bm = plat::LoadIconBitmap(h, id);
        EXPECT_NE(bm, nullptr);
        DeleteObject(bm);
      } else if (kind == "cursor") {
        // Starts at -1 so that the check on hot.x shows that the loader filled it in.
        POINT hot{-1, -1};
        HBITMAP bm = plat::LoadCursorBitmap(h, id, &hot);
        EXPECT_NE(bm, nullptr);
        EXPECT_GE(hot.x, 0);
        DeleteObject(bm);
      } else if (kind == "region") {
        EXPECT_NE(plat::FindResource(h, name, "RGN"), nullptr);
      } else if (kind == "html") {
        EXPECT_NE(plat::FindResource(h, name, RT_HTML), nullptr);
      } else if (kind == "menu") {
        EXPECT_NE(plat::FindMenuTemplate(h, id), nullptr);
      } else if (kind == "dialog") {
        EXPECT_NE(plat::FindDialogTemplate(h, id), nullptr);
      } else if (kind == "accelerator") {
        EXPECT_NE(plat::FindAcceleratorTable(h, id), nullptr);
      } else {
        // A new kind in required_ids.txt needs its own branch above, or it ends here.
        ADD_FAILURE() << "unknown kind in required_ids.txt";
      }
    }
  }
}

// Compares the five state cells of each strip by average colour. Two cells that differ in shape
// but have the same average would fail, so the states need a real change of colour or brightness.
TEST(LanguageLibrary, SkinStripsHaveVisiblyDifferentStates) {
  Lib eng("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.get()) << eng.why();
  for (UINT id : {23109u, 23106u, 23107u, 23108u, 8527u, 8528u, 8529u, 8530u, 8532u, 8533u, 8534u, 8536u, 8537u,
                  8538u}) {
    SCOPED_TRACE(id);
    HBITMAP bm = plat::LoadBitmap(eng.get(), MAKEINTRESOURCE(id));
    ASSERT_NE(bm, nullptr);
    BITMAP info;
    GetObject(bm, sizeof info, &info);
    // The cells lie side by side with equal width; a remainder would shift the cell borders
    // computed below.
    ASSERT_EQ(info.bmWidth % 5, 0);
    int cw = info.bmWidth / 5;
    // Mean colour of each cell; every two cells differ by a visible amount.
    std::vector<std::array<long, 3>> mean(5, {0, 0, 0});
    for (int c = 0; c < 5; ++c)
      for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < cw; ++x) {
          COLORREF p = plat::gdi::BitmapPixel(bm, c * cw + x, y);
          mean[c][0] += GetRValue(p);
          mean[c][1] += GetGValue(p);
          mean[c][2] += GetBValue(p);
        }
    // Pixels in one cell. mean holds sums that are never divided, so the limit below is multiplied
    // by n instead.
    long n = static_cast<long>(cw) * info.bmHeight;
    for (int a = 0; a < 5; ++a)
      for (int b = a + 1; b < 5; ++b) {
        if (a == 1 && b == 3) continue;  // hover and selected may share a look
        long d = 0;
        for (int k = 0; k < 3; ++k) d += std::abs(mean[a][k] - mean[b][k]);
        // The averages must differ by more than 6 levels, added up over the three channels. In a
        // cell of 10 x 10 pixels d must exceed 600: 7 levels in red alone give 700 and pass, 2
        // levels in each channel give 600 and fail.
        EXPECT_GT(d, 6 * n) << "cells " << a << " and " << b;
      }
    DeleteObject(bm);
  }
}

// Spot checks of known values, one or more for several kinds of resource, to show that contents
// and not just ids survive the build and the loader.
TEST(LanguageLibrary, ContentsReadBack) {
  Lib eng("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.get()) << eng.why();
  HINSTANCE h = eng.get();
  EXPECT_EQ(Str(h, 1240), "DejaVu Sans");
  EXPECT_EQ(Str(h, 8600), "#FFFFFF");
  // Region 30001 is a valid region block.
  HRSRC res = plat::FindResource(h, MAKEINTRESOURCE(30001), "RGN");
  ASSERT_NE(res, nullptr);
  DWORD size = plat::SizeofResource(h, res);
  const void* data = plat::LockResource(plat::LoadResource(h, res));
  // The bytes go to ExtCreateRegion unchanged, so this also proves that the stored block has the
  // layout this function expects.
  HRGN rgn = ExtCreateRegion(nullptr, size, static_cast<const RGNDATA*>(data));
  ASSERT_NE(rgn, nullptr);
  EXPECT_TRUE(PtInRegion(rgn, 500, 500));
  EXPECT_FALSE(PtInRegion(rgn, 0, 0)) << "rounded corner";
  DeleteObject(rgn);
  const plat::MenuTemplate* bar = plat::FindMenuTemplate(h, 129);
  ASSERT_NE(bar, nullptr);
  // Counts the top level only; entries inside popups are not included.
  EXPECT_EQ(bar->items.size(), 6u);
  EXPECT_EQ(plat::FindMenuTemplate(h, 134)->items.size(), 7u);
  EXPECT_GE(plat::FindMenuTemplate(h, 133)->items.size(), 7u);
  // 0x81 is 129, the id of the menu above as well: ids need to be unique only within a kind.
  const auto* keys = plat::FindAcceleratorTable(h, 0x81);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->front().cmd, 33004);
  // ParseKeys sets FVIRTKEY on every key it reads, so it is expected next to the modifier.
  EXPECT_EQ(keys->front().flags, plat::FVIRTKEY | plat::FALT);
  const plat::DialogTemplate* dlg = plat::FindDialogTemplate(h, 4201);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->controls.at(0).text, "OK");
  // Every bitmap uses magenta only as the key colour around its shapes:
  // a corner piece of the frame has key pixels, an edge piece none.
  HBITMAP corner = plat::LoadBitmap(h, MAKEINTRESOURCE(23120));
  EXPECT_EQ(plat::gdi::BitmapPixel(corner, 0, 0), RGB(255, 0, 255));
  EXPECT_NE(plat::gdi::BitmapPixel(corner, 9, 20), RGB(255, 0, 255));
  DeleteObject(corner);
}

// A region resource is the bytes of an RGNDATA block: a 32-byte header
// (size 32, type 1 = rectangles, count, bytes of rectangles, bounding box)
// followed by 16-byte rectangles (left, top, right, bottom).
TEST(LanguageLibrary, RegionResourceIsARegionDataBlock) {
  Lib eng("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.get()) << eng.why();
  HRSRC res = plat::FindResource(eng.get(), MAKEINTRESOURCE(30002), "RGN");
  ASSERT_NE(res, nullptr);
  DWORD size = plat::SizeofResource(eng.get(), res);
  const auto* p = static_cast<const std::uint8_t*>(plat::LockResource(plat::LoadResource(eng.get(), res)));
  // Stops here if the header is incomplete, since the reads below go up to its last byte.
  ASSERT_GE(size, 32u);
  // Copies four bytes instead of casting the pointer, so the offset needs no alignment.
  auto dword = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  EXPECT_EQ(dword(0), 32u);
  EXPECT_EQ(dword(4), 1u);
  std::uint32_t count = dword(8);
  EXPECT_EQ(count, 5u);
  // Five rectangles of 16 bytes make 80, and with the header the whole block is 112 bytes.
  EXPECT_EQ(dword(12), count * 16);
  EXPECT_EQ(size, 32 + count * 16);
  // The box reaches down to 682 while the first rectangle ends at 676, so it has to be computed
  // from more than the first one.
  EXPECT_EQ((std::array<std::uint32_t, 4>{dword(16), dword(20), dword(24), dword(28)}),
            (std::array<std::uint32_t, 4>{0, 25, 930, 682}));
  EXPECT_EQ((std::array<std::uint32_t, 4>{dword(32), dword(36), dword(40), dword(44)}),
            (std::array<std::uint32_t, 4>{0, 25, 930, 676}))
      << "the first rectangle as written";
}

// Checks both sides of the override: 1240 has a Korean value in place of the English one, while
// 9262 comes from the base.
TEST(LanguageLibrary, KoreanOverridesAndFallsThroughToItsBase) {
  Lib kor("QMZ_DLLKor.dll");
  ASSERT_TRUE(kor.get()) << kor.why();
  EXPECT_EQ(Str(kor.get(), 1240), "NanumGothic");
  EXPECT_EQ(Str(kor.get(), 9262), "The song's licence could not be found on the player.")
      << "from the English sources under base/";
  EXPECT_EQ(plat::FindMenuTemplate(kor.get(), 134)->items.at(0).text, "파일(&F)");
  // One of the strips tested in the English library; here only its presence matters.
  HBITMAP bm = plat::LoadBitmap(kor.get(), MAKEINTRESOURCE(23109));
  EXPECT_NE(bm, nullptr);
  DeleteObject(bm);
}

// A program folder in a temporary folder holding only the libraries named.
class ProgramFolder : public ::testing::Test {
 protected:
  // Must be called first in a test, before a library is loaded, as it points QMZ_PROGRAM_DIR to
  // the new folder. It returns void because the ASSERT macros need that. The libraries are linked,
  // not copied.
  void Make(std::initializer_list<const char*> libs) {
    auto f = plat::UniqueTempFolder("res");
    ASSERT_TRUE(f.ok());
    folder_ = *f;
    for (const char* l : libs)
      ASSERT_EQ(symlink(plat::Join(QMZ_TEST_PROGRAM_DIR, l).c_str(), plat::Join(folder_, l).c_str()), 0);
    // The old value has to be saved before setenv replaces it; TearDown puts it back for the tests
    // that follow in this process.
    old_ = getenv("QMZ_PROGRAM_DIR") ? getenv("QMZ_PROGRAM_DIR") : "";
    setenv("QMZ_PROGRAM_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    setenv("QMZ_PROGRAM_DIR", old_.c_str(), 1);
    // folder_ is empty when Make failed to create the folder or was not called, and then there is
    // nothing to delete.
    if (!folder_.empty()) plat::DeleteFolderTree(folder_).ok();
  }
  std::string folder_, old_;
};

// Languages 1036 and 1031 have no library in the folder and get the English one. The international
// flag is expected with the English library and not with the Korean one.
TEST_F(ProgramFolder, LanguageTableWithEnglishFallback) {
  Make({"QMZ_DllEng", "QMZ_DLLKor"});
  struct Case {
    LANGID lang;
    bool ok;
    const char* file;
    bool international;
  } cases[] = {
      {1042, true, "QMZ_DLLKor.dll", false}, {1033, true, "QMZ_DllEng.dll", true},
      {1036, true, "QMZ_DllEng.dll", true},  {1031, true, "QMZ_DllEng.dll", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    auto r = plat::LoadLanguageLibrary(c.lang);
    // An ASSERT, because r-> below needs a result that holds a value.
    ASSERT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r->file, c.file);
    EXPECT_EQ(r->international, c.international);
    plat::FreeResourceLibrary(r->handle);
  }
}

// Only English is present, yet a request for 1042 has to fail rather than return English texts.
TEST_F(ProgramFolder, KoreanMissingDoesNotFallBack) {
  Make({"QMZ_DllEng"});
  auto r = plat::LoadLanguageLibrary(1042);
  EXPECT_FALSE(r.ok());
}

TEST_F(ProgramFolder, MalformedSourcesAreRefusedWithFileAndLine) {
  Make({});
  // Each text breaks one rule of its reader. For example, 70000 is above 65535, the single 'end'
  // closes the popup but not the menu, the control has 6 words instead of 9, and the last
  // rectangle has its right edge left of its left edge.
  const std::pair<const char*, const char*> bad[] = {
      {"strings.txt", "1 ok\nabc text\n"},
      {"strings.txt", "70000 too big\n"},
      {"strings.txt", "5 \"unterminated\n"},
      {"menus.txt", "menu 1\n  item x \"A\"\nend\n"},
      {"menus.txt", "menu 1\n  popup \"A\"\nend\n"},
      {"accelerators.txt", "accel 1\n  5 Hyper+Q\nend\n"},
      {"dialogs.txt", "dialog 1 0 0 10 10 0 \"x\"\n  control 1 button 0 0 10\nend\n"},
      {"regions.txt", "5 0 0 10\n"},
      {"regions.txt", "5 10 0 0 10\n"},
  };
  for (auto& [file, text] : bad) {
    SCOPED_TRACE(std::string(file) + ": " + text);
    std::string lib = plat::Join(folder_, "QMZ_DllBad");
    // Clears the library of the round before, so that the one file written below is the only
    // possible cause of the error.
    plat::DeleteFolderTree(lib).ok();
    ASSERT_TRUE(plat::CreateFolders(lib).ok());
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(lib, file), text).ok());
    auto r = plat::LoadResourceLibrary("QMZ_DllBad.dll");
    ASSERT_FALSE(r.ok());
    // The message is searched for the file name only, as its other words differ from case to case.
    EXPECT_NE(r.error().message.find(file), std::string::npos) << r.error().message;
  }
  EXPECT_FALSE(plat::LoadResourceLibrary("../QMZ_DllEng.dll").ok()) << "only bare names";
}

// Both libraries have string 1240, so the answer shows which one is asked first. No match is
// expected for 60000, and then the current handle is returned instead of null.
TEST(ResourceChain, CurrentHandleFirstThenExtensions) {
  Lib eng("QMZ_DllEng.dll"), kor("QMZ_DLLKor.dll");
  ASSERT_TRUE(eng.get() && kor.get());
  plat::SetResourceHandle(kor.get());
  plat::AddExtensionResourceLibrary(eng.get());
  EXPECT_EQ(plat::FindResourceHandle(MAKEINTRESOURCE(1240), RT_STRING), kor.get());
  EXPECT_EQ(plat::FindResourceHandle(MAKEINTRESOURCE(60000), RT_STRING), kor.get()) << "falls back to the current";
  // The extension and the current handle are taken back while eng and kor are still loaded; their
  // destructors free the handles at the end of the test.
  plat::RemoveExtensionResourceLibrary(eng.get());
  plat::SetResourceHandle(nullptr);
  // Loading twice counts references.
  Lib again("QMZ_DllEng.dll");
  // The same handle is returned for the second load, and each Lib gives back its own reference
  // when it goes out of scope.
  EXPECT_EQ(again.get(), eng.get());
}

}  // namespace
