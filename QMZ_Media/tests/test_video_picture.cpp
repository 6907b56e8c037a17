#include <gtest/gtest.h>

#include <memory>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Media/QMZ_VideoConverter.h"
#include "fixtures.h"
#include "plat/library.h"
#include "plat/path.h"

using namespace QMZ::Media;
using fixtures::Bytes;

namespace {

// Shared by the whole program. SetUp fills both handles again for each test, so one that clears a
// handle does not disturb the next.
QMZ_VideoConverterBinding g_binding;
QMZ_VideoConverterBinding* Query() { return &g_binding; }
// A query that is installed but has nothing to offer, as distinct from no query at all.
QMZ_VideoConverterBinding* NoBinding() { return nullptr; }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Loads the stand-in conversion control and installs the main-window query.
class VideoTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs with a library missing.
  void SetUp() override {
    ASSERT_TRUE(filmshift_.Load(plat::Join(QMZ_TEST_LIBRARY_DIR, plat::LibraryFileName("TestFilmshiftDll"))));
    ASSERT_TRUE(kwAvi_.Load(plat::Join(QMZ_TEST_LIBRARY_DIR, plat::LibraryFileName("TestKW_AVI"))));
    g_binding.hFilmshiftDll = filmshift_.handle();
    g_binding.hKW_AVI = kwAvi_.handle();
    QMZ_SetVideoConverterQuery(&Query);
  }
  // The query is process-wide and is removed while the library members, destroyed after TearDown,
  // still exist.
  void TearDown() override { QMZ_SetVideoConverterQuery(nullptr); }
  fixtures::TempDir dir_;
  plat::Library filmshift_, kwAvi_;
};

// Every line ends in a newline, so a test can append lines of its own. A frame time of 40000
// microseconds is 25 frames per second.
const char kInfo[] =
    "codec=XVID\nusec=40000\nduration=95\nvbitrate=800000\nwidth=640\nheight=480\nacodec=MP3\nabitrate=128000\n"
    "rate=44100\n";

}  // namespace

TEST(MediaVideo, WithoutMainWindowReadsNothing) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("Clip.avi");
  fixtures::WriteFile(path, Text(kInfo));
  // Cleared here as well, so the result does not depend on which test ran before.
  QMZ_SetVideoConverterQuery(nullptr);
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_MPF);
  // Having no control is not an error: Read succeeds, the title is taken from the file name, and
  // the media fields stay empty.
  EXPECT_EQ(item->Read(), S_OK);
  EXPECT_EQ(item->get_Duration(), 0);
  EXPECT_EQ(item->get_VideoCodec(), "");
  EXPECT_EQ(item->get_Title(), "clip.avi");
  EXPECT_FALSE(item->IsValid());
  QMZ_SetVideoConverterQuery(&NoBinding);
  EXPECT_EQ(item->Read(), S_OK);
  EXPECT_EQ(item->Update(), S_OK);
}

TEST_F(VideoTest, MotionPictureReadsFileInformation) {
  const std::string path = dir_.Path("clip.mpg");
  fixtures::WriteFile(path, Text(kInfo));
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_VideoCodec(), "XVID");
  EXPECT_EQ(item->get_MicroSecPerFrame(), 40000);
  EXPECT_EQ(item->get_Duration(), 95);
  EXPECT_EQ(item->get_VideoBitRate(), 800000);
  EXPECT_EQ(item->get_ScreenWidth(), 640);
  EXPECT_EQ(item->get_ScreenHeight(), 480);
  EXPECT_EQ(item->get_AudioCodec(), "MP3");
  EXPECT_EQ(item->get_BitRate(), 128000);
  EXPECT_EQ(item->get_SampleRate(), 44100);
  EXPECT_FALSE(item->IsValid());  // never set by this kind

  // A control that fails or throws: E_FAIL and the fields stay.
  for (const char* name : {"fail.avi", "throw.avi"}) {
    const std::string bad = dir_.Path(name);
    fixtures::WriteFile(bad, Text("codec=OTHER\n"));
    // Only the path changes; the values of clip.mpg stay in the item. That makes the next check
    // meaningful: the codec must still be XVID, not the OTHER in the new file.
    ASSERT_EQ(item->set_FilePath(bad.c_str()), S_OK);
    EXPECT_EQ(item->Read(), E_FAIL) << name;
    EXPECT_EQ(item->get_VideoCodec(), "XVID");
  }
  // The copy is a generic item that keeps the media type.
  std::unique_ptr<QMZ_Media> copy(item->get_Clone(false, nullptr));
  EXPECT_EQ(copy->get_MediaType(), QMZ_MEDIATYPE_MPF);
  // The video kind's own Update returns S_OK, as the test above shows, so this failure tells the
  // generic copy from its source.
  EXPECT_EQ(copy->Update(), E_FAIL);
}

// The model mark of a .qvx file appears as the comment. A mark that is too long is dropped whole,
// not cut short, and the other information is still read.
TEST_F(VideoTest, PortableVideoModelMark) {
  struct Case {
    const char* content;
    const char* comment;
  } const cases[] = {
      {"", ""},
      {"mark=RP-G8\n", "RP-G8"},
      {"mark=" "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "\n", ""},  // 100 characters: refused
  };
  for (const auto& c : cases) {
    const std::string path = dir_.Path("movie.qvx");
    fixtures::WriteFile(path, Text(std::string(kInfo) + c.content));
    std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_QVX);
    EXPECT_EQ(item->get_Comment(), c.comment);
    EXPECT_EQ(item->get_Duration(), 95);
  }
}

TEST_F(VideoTest, NoControlHandleGivesClearedFields) {
  // Changed after SetUp has filled it; the installed query returns a pointer to this same binding,
  // so the item sees the null.
  g_binding.hFilmshiftDll = nullptr;
  const std::string path = dir_.Path("c.wmv");
  fixtures::WriteFile(path, Text(kInfo));
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance_FilePath(path.c_str(), nullptr));
  // A value other than the default, so that the 0 after Read proves the field was cleared. This
  // differs from a control that fails, where the old fields stay.
  item->set_Duration(5);
  EXPECT_EQ(item->Read(), S_OK);
  EXPECT_EQ(item->get_Duration(), 0);
}

TEST(MediaPicture, SizesFromHeaders) {
  fixtures::TempDir dir;
  struct Case {
    const char* name;
    Bytes bytes;
    int width, height;
  };
  // Width and height differ in every row, so a swapped pair cannot pass unnoticed.
  const Case cases[] = {
      {"big.jpg", fixtures::Jpeg(3000, 2000), 3000, 2000},
      {"p.jpeg", fixtures::Jpeg(17, 9), 17, 9},
      {"p.gif", fixtures::Gif(7, 4), 7, 4},
      {"p.bmp", fixtures::Bmp(11, 13), 11, 13},
      {"top.bmp", fixtures::Bmp(5, 6, true), 5, 6},
      {"p.tif", fixtures::Tiff(9, 6), 9, 6},
      {"be.tif", fixtures::Tiff(12, 3, true), 12, 3},
      {"png-named.jpg", fixtures::Png(21, 8), 21, 8},  // the content decides, not the name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(c.name);
    fixtures::WriteFile(path, c.bytes);
    std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_SPF);
    EXPECT_EQ(item->get_ScreenWidth(), c.width);
    EXPECT_EQ(item->get_ScreenHeight(), c.height);
    // The names in the table are all lower case because the title is the lower-case file name.
    EXPECT_EQ(item->get_Title(), c.name);
    EXPECT_FALSE(item->IsValid());
    EXPECT_EQ(item->Update(), S_OK);
  }
}

TEST(MediaPicture, UnreadAndBadPictures) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("Photo.JPG");
  fixtures::WriteFile(path, fixtures::Jpeg(8, 8));
  // This factory call stores the path without reading, so title and size stay empty until Read.
  std::unique_ptr<QMZ_Media> unread(QMZ_Media::Instance_FilePath(path.c_str(), nullptr));
  EXPECT_EQ(unread->get_Title(), "");
  EXPECT_EQ(unread->get_ScreenWidth(), 0);
  EXPECT_EQ(unread->Read(), S_OK);
  EXPECT_EQ(unread->get_Title(), "photo.jpg");
  EXPECT_EQ(unread->get_ScreenWidth(), 8);

  // Same path, but the content is no longer a picture. Read still returns S_OK, so its result does
  // not tell a caller that the size is left from the earlier file.
  fixtures::WriteFile(path, Bytes(50, 0x77));
  EXPECT_EQ(unread->Read(), S_OK);
  EXPECT_EQ(unread->get_ScreenWidth(), 8);  // kept when the picture cannot be read
  // Even a file that is gone gives S_OK for a picture, whereas the Ogg kind returns
  // QMZ_E_MEDIA_CANTOPEN.
  std::remove(path.c_str());
  EXPECT_EQ(unread->Read(), S_OK);
}
