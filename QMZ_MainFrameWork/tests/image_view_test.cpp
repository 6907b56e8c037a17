// The image viewer: pictures written by FFmpeg in the four formats, the
// error box for a missing file and for headers that claim more than their
// file holds, and the dialog's centring, scrolling and minimum size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "QMZ_ImageView.h"
#include "player_fixture.h"

namespace {

using namespace QMZ::Main;

// Pictures are made by running the ffmpeg program, then loaded either straight through CPicture or
// through the dialog and its scroll view. Ffmpeg returns an empty text on success and otherwise
// the failed command, so comparing with "" prints that command in the test log. CPicture hands its
// error texts to a handler instead of showing a box, and the fixture collects them in errors,
// where the tests count them.
std::string Ffmpeg(const std::string& args, const std::string& out) {
  const std::string cmd = "ffmpeg -loglevel error -y " + args + " '" + out + "' 2>&1";
  return std::system(cmd.c_str()) == 0 ? "" : "ffmpeg failed: " + cmd;
}

class ImageView : public ::testing::Test {
 protected:
  // Loaded once for the whole suite; an empty text means success.
  static void SetUpTestSuite() { ASSERT_EQ(maintest::LoadEnglishResources(), ""); }
  void SetUp() override {
    // The handler belongs to the class CPicture, not to one picture, and captures this fixture.
    // TearDown must remove it, or a later error would write into a destroyed object.
    CPicture::SetErrorHandler([this](const std::string& text) { errors.push_back(text); });
  }
  void TearDown() override { CPicture::SetErrorHandler(nullptr); }
  std::vector<std::string> errors;
  bartest::TempDir dir;
};

TEST_F(ImageView, LoadsTheFourFormatsAtTheirPixelSizes) {
  struct Case {
    const char* name;
    const char* args;
    // Width and height differ in three of the rows, so swapped dimensions would be noticed.
    int w, h;
  } const cases[] = {
      {"a.png", "-f lavfi -i testsrc=size=50x40:rate=1 -frames:v 1", 50, 40},
      {"a.jpg", "-f lavfi -i testsrc=size=64x30:rate=1 -frames:v 1", 64, 30},
      {"a.gif", "-f lavfi -i testsrc=size=33x21:rate=1 -frames:v 1", 33, 21},
      {"a.bmp", "-f lavfi -i testsrc=size=96x96:rate=1 -frames:v 1", 96, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Ffmpeg(c.args, dir.Path(c.name)), "");
    CPicture picture;
    ASSERT_TRUE(picture.Load(dir.Path(c.name)));
    EXPECT_EQ(picture.GetWidth(), c.w);
    EXPECT_EQ(picture.GetHeight(), c.h);
    EXPECT_GT(picture.GetFileSize(), 0);
  }
  EXPECT_TRUE(errors.empty());
  // 2540 HIMETRIC units are 96 pixels.
  EXPECT_EQ(plat::gdi::HimetricToPixels(2540), 96);
}

TEST_F(ImageView, RefusesMissingFilesAndHeadersThatClaimTooMuch) {
  // The same object serves all the loads below, so each refusal must also leave it without a
  // picture.
  CPicture picture;
  EXPECT_FALSE(picture.Load(dir.Path("missing.png")));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "No such file or directory");
  EXPECT_FALSE(picture.HasPicture());

  // Headers that state sizes the file cannot hold, refused before any
  // pixels are allocated; a damaged picture gives no picture and no box.
  auto write = [&](const std::string& name, std::vector<unsigned char> bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the bytes are on
    // disk before Load opens the path.
    std::ofstream(dir.Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    return dir.Path(name);
  };
  // PNG stores sizes with the high byte first: 0x3A98 is 15000. At 8 bits and three channels that
  // claims 675,000,000 bytes of pixels from a file of 29 bytes.
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0x3A, 0x98, 0, 0, 0x3A, 0x98, 8, 2, 0, 0, 0};  // 15000 x 15000
  // BMP stores sizes with the low byte first, so the bytes 0x00, 0x04 read as 0x0400, which is
  // 1024.
  std::vector<unsigned char> bmp(60, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[18] = 0x00;
  bmp[19] = 0x04;  // 1024 wide
  bmp[22] = 0x00;
  bmp[23] = 0x04;  // 1024 high, in a 60-byte file
  // Width and height are both 0xFFFF, so this 13-byte file claims 65535 x 65535 pixels, just under
  // 2^32.
  std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    // Tells the two kinds of refusal apart: a claim that is too large reports one error, damaged
    // data fails silently.
    bool box;
  } const cases[] = {
      {"huge.png", png, true},
      {"huge.bmp", bmp, true},
      {"huge.gif", gif, true},
      {"damaged.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Texts of the row before would otherwise be counted again.
    errors.clear();
    EXPECT_FALSE(picture.Load(write(c.name, c.bytes)));
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(picture.GetWidth(), 0);
    if (c.box) {
      ASSERT_EQ(errors.size(), 1u);
      // The tab at the end is part of the message, and the comparison is exact.
      EXPECT_EQ(errors[0], "Can not allocate enough memory\t");
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST_F(ImageView, DialogCentresSmallPicturesScrollsLargeOnesAndKeepsTheirSize) {
  bartest::HostWindow owner;
  struct Case {
    const char* what;
    int w, h;
  } const cases[] = {{"smaller than the view: centred", 40, 30}, {"larger: from the top-left, scrolling", 900, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Path(std::to_string(c.w) + ".png");
    ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc=size=" + std::to_string(c.w) + "x" + std::to_string(c.h) +
                         ":rate=1 -frames:v 1",
                     path),
              "");
    CImageViewDlg dlg(&owner);
    // The path is handed over before Create, and the view already holds the picture when it is
    // first looked at below.
    dlg.AddPath(path);
    ASSERT_TRUE(dlg.Create(CImageViewDlg::kTemplate, &owner));
    dlg.ShowWindow(SW_SHOW);
    shelltest::Settle();
    CImageScrollView* view = dlg.GetView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetPicture().GetWidth(), c.w);
    CRect client;
    view->GetClientRect(&client);
    const POINT at = view->PictureOrigin(client.Width(), client.Height());
    // The real client size picks the branch. In a view 400 wide, the picture 40 wide starts at
    // (400 - 40) / 2 = 180.
    if (c.w < client.Width()) {
      EXPECT_EQ(at.x, (client.Width() - c.w) / 2);
      EXPECT_EQ(at.y, (client.Height() - c.h) / 2);
    } else {
      EXPECT_EQ(at.x, 0);
      EXPECT_EQ(at.y, 0);
      view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
      shelltest::Settle();
      EXPECT_GT(view->GetScrollPosition().y, 0);
    }
    // Zeroed first, so the sizes read back come from the handling of the message and not from
    // leftover memory.
    MINMAXINFO mmi{};
    dlg.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, c.w);
    EXPECT_EQ(mmi.ptMinTrackSize.y, c.h);
    // Only the 40-pixel picture is compared with the stored look of the window.
    if (c.w < 100) shelltest::ExpectLooksLike(dlg.m_hWnd, "image_viewer_small");
    dlg.DestroyWindow();
  }
  // A missing file: the error text, and an empty view in an open dialog.
  errors.clear();
  CImageViewDlg dlg(&owner);
  dlg.AddPath(dir.Path("gone.png"));
  ASSERT_TRUE(dlg.Create(CImageViewDlg::kTemplate, &owner));
  ASSERT_TRUE(dlg.GetView());
  EXPECT_FALSE(dlg.GetView()->GetPicture().HasPicture());
  ASSERT_EQ(errors.size(), 1u);
  MINMAXINFO mmi{};
  dlg.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // Without a picture there is no size to keep, so the minimum width is 0.
  EXPECT_EQ(mmi.ptMinTrackSize.x, 0);
  dlg.DestroyWindow();
}

}  // namespace
