// The look of pages, rendered headless and compared pixel for pixel with the
// golden images in tests/golden/: a file page with Latin and Korean text, a
// table, a picture and a form; the same page from a resource library; a
// Korean page in the Korean library's face. The images depend on the fonts
// fontconfig finds (DejaVu Sans, NanumGothic). To accept a changed look, run
// with QMZ_UPDATE_GOLDEN=1 and look at the new images.
#include <cstdlib>
#include "html_test_util.h"
#include "plat/file.h"
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "png_util.h"

#ifndef QMZ_GOLDEN_DIR
#error "QMZ_GOLDEN_DIR names the folder of the golden images"
#endif

namespace {

using namespace htmltest;

void ExpectLooksLike(HWND w, const std::string& name) {
  std::string actual = TempDir() + "/" + name + ".png";
  ASSERT_TRUE(SaveWindowPng(w, actual).ok());
  std::string golden = std::string(QMZ_GOLDEN_DIR) + "/" + name + ".png";
  if (const char* up = std::getenv("QMZ_UPDATE_GOLDEN"); up && *up == '1') {
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  int gw = 0, gh = 0, aw = 0, ah = 0;
  std::vector<unsigned char> g, a;
  ASSERT_TRUE(wintest::ReadPng(golden, &gw, &gh, &g)) << "no golden image " << golden;
  ASSERT_TRUE(wintest::ReadPng(actual, &aw, &ah, &a));
  ASSERT_EQ(aw, gw) << name;
  ASSERT_EQ(ah, gh) << name;
  int differ = 0, first_x = -1, first_y = -1;
  for (int i = 0; i < aw * ah; ++i)
    if (a[3 * i] != g[3 * i] || a[3 * i + 1] != g[3 * i + 1] || a[3 * i + 2] != g[3 * i + 2]) {
      if (differ++ == 0) {
        first_x = i % aw;
        first_y = i / aw;
      }
    }
  EXPECT_EQ(differ, 0) << name << ": pixels differ from " << golden << " (first at " << first_x << "," << first_y
                       << "); the render is " << actual;
}

// A 48 x 32 picture of four coloured quarters with a white frame, drawn here.
void WritePicture(const std::string& path, bool png) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(48, 32, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  const COLORREF colours[4] = {RGB(220, 60, 40), RGB(40, 150, 70), RGB(40, 90, 200), RGB(240, 190, 30)};
  for (int q = 0; q < 4; ++q) {
    RECT r{(q % 2) * 24, (q / 2) * 16, (q % 2) * 24 + 24, (q / 2) * 16 + 16};
    HBRUSH b = CreateSolidBrush(colours[q]);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  RECT all{0, 0, 48, 32};
  FrameRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE((png ? plat::gdi::SaveBitmapPng(bm, path) : plat::gdi::SaveBitmapBmp(bm, path)).ok());
  DeleteObject(bm);
}

const char* kPage = R"(<html><head><title>Golden page</title>
<style>
body { font-size: 13px; color: #222; margin: 10px; }
h2 { font-size: 18px; margin: 0 0 6px 0; color: #1d4f91; }
table { border-collapse: collapse; margin: 6px 0; }
td, th { border: 1px solid #7a8fb0; padding: 2px 8px; }
th { background: #dfe8f5; }
.price { text-align: right; }
</style></head>
<body>
<h2>Music store</h2>
<p>Latin text, <b>bold</b>, <i>italic</i>, <a href="next.html">a link</a>; 한국어 텍스트와 <b>굵은 글씨</b>.</p>
<img src="picture.png" style="float:right"> 
<table>
<tr><th>Title</th><th>Artist</th><th>Price</th></tr>
<tr><td>Blue Sky</td><td>Kim</td><td class="price">900</td></tr>
<tr><td>하늘</td><td>이</td><td class="price">1,200</td></tr>
</table>
<form action="login">
User <input type="text" name="user" value="kim"> Password <input type="password" name="pw" value="secret"><br>
<input type="checkbox" name="keep" checked> Keep me <select name="s"><option>Pop</option><option selected>Rock</option></select>
<input type="submit" value="Log in">
</form>
</body></html>)";

TEST(Golden, FilePageWithTextTablePictureAndForm) {
  WritePicture(TempDir() + "/picture.png", true);
  std::string page = WritePage("golden.html", kPage);
  Host h(480, 300);
  ASSERT_TRUE(h.Load(FileUrl(page)));
  SetFocus(nullptr);
  Pump(50);
  ExpectLooksLike(h.top, "file_page");
}

TEST(Golden, ResourcePageFromALibrary) {
  // The same page as a library's page 100, with its picture beside it.
  std::string lib = TempDir() + "/GoldenLib";
  ASSERT_TRUE(plat::CreateFolders(lib + "/html").ok());
  std::ofstream(lib + "/strings.txt") << "1240 DejaVu Sans\n";
  std::ofstream(lib + "/html/100.html") << kPage;
  WritePicture(lib + "/html/picture.png", true);
  auto h_lib = plat::LoadResourceLibrary(lib);
  ASSERT_TRUE(h_lib.ok());
  Host h(480, 300);
  std::string url = plat::html::ResourceUrl(*h_lib, 100);
  ASSERT_TRUE(h.Load(url));
  EXPECT_EQ(h.Doc()->Title(), "Golden page");
  SetFocus(nullptr);
  Pump(50);
  ExpectLooksLike(h.top, "resource_page");
  plat::FreeResourceLibrary(*h_lib);
}

TEST(Golden, KoreanPageInTheKoreanLibrarysFace) {
  auto kor = plat::LoadResourceLibrary("QMZ_DLLKor.dll");
  ASSERT_TRUE(kor.ok()) << kor.error().message;
  HINSTANCE before = plat::GetResourceHandle();
  plat::SetResourceHandle(*kor);
  std::string page = WritePage("korean.html", R"(<html><body style="font-size:15px">
<p>음악을 듣고, 정리하고, 가지고 다니세요.</p>
<ul><li>노래 목록</li><li>앨범 그림</li></ul>
<p>Latin in the same face: Quil Studio 2.0</p></body></html>)");
  {
    Host h(360, 160);
    ASSERT_TRUE(h.Load(FileUrl(page)));
    Pump(50);
    ExpectLooksLike(h.top, "korean_page");
  }
  plat::SetResourceHandle(before);
  plat::FreeResourceLibrary(*kor);
}

}  // namespace
