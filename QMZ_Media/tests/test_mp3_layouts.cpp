// The MP3 item's read on files laid out in every way other programs leave
// them (tools/mp3_layouts.py): each field comes out exactly as when id3lib
// reads the file itself, by its name, beside the item's own tag reader; and
// reading never changes a byte of the file.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <id3/tag.h>
#pragma GCC diagnostic pop

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"
#include "outside.h"
#include "qmz_outside_tools.h"

using namespace QMZ::Media;

namespace {

// The item as it is read when id3lib opens the file by its name and reads
// it whole (a copy without the ID3v2 tag when that tag is damaged).
class ReadById3lib : public QMZ_MediaMP3 {
 public:
  explicit ReadById3lib(const std::string& path) : QMZ_MediaMP3(path.c_str(), false) {}
  HRESULT Read(const std::string& linkPath) {
    ID3_Tag tag;
    tag.Link(linkPath.c_str(), static_cast<flags_t>(ID3TT_ALL));
    HRESULT hr = QMZ_E_MEDIA_BADSTREAM;
    if (tag.GetMp3HeaderInfo()) hr = ReadTag(&tag);
    if (m_strTitle.empty()) SetDefaultTitle();
    return hr;
  }
};

// Every field the item shows, one per line.
std::string Fields(QMZ_Media& m, HRESULT hr) {
  std::ostringstream out;
  out << "result " << hr << "\ntitle " << m.get_Title() << "\nartist " << m.get_Artist() << "\nalbum "
      << m.get_Album() << "\nyear " << m.get_Year() << "\ngenre " << m.get_Genre() << "\ncomment " << m.get_Comment()
      << "\ntrack " << m.get_TrackNumber() << "/" << m.get_TrackMaxNumber() << "\ncomposer " << m.get_Composer()
      << "\ncopyright " << m.get_Copyright() << "\nurl " << m.get_URL() << "\nencoded by " << m.get_EncodedBy()
      << "\nduration " << m.get_Duration() << "\nbit rate " << m.get_BitRate() << "\nsample rate "
      << m.get_SampleRate() << "\nchannel " << m.get_Channel() << "\ncodec " << m.get_AudioCodec() << "\nsize "
      << m.get_FileSize() << "\n";
  return out.str();
}

// The file without the bytes its damaged ID3v2 tag's header claims.
std::string CopyWithoutTag(const std::string& path, const fixtures::TempDir& dir) {
  const fixtures::Bytes bytes = fixtures::ReadFile(path);
  size_t skip = 10 + ((size_t(bytes[6] & 0x7F) << 21) | ((bytes[7] & 0x7F) << 14) | ((bytes[8] & 0x7F) << 7) |
                      (bytes[9] & 0x7F));
  if (skip > bytes.size()) skip = bytes.size();
  const std::string copy = dir.Path("untagged-copy.mp3");
  fixtures::WriteFile(copy, fixtures::Bytes(bytes.begin() + static_cast<long>(skip), bytes.end()));
  return copy;
}

class Mp3Layouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(outside::ToolsPresent());
    dir_ = new fixtures::TempDir;
    const qmz_test::CommandOutput made =
        qmz_test::RunCommand(qmz_test::ShellQuote(qmz_test::kDebianPython) + " " +
                             qmz_test::ShellQuote(std::string(QMZ_TEST_SOURCE_DIR) + "/tools/mp3_layouts.py") + " " +
                             qmz_test::ShellQuote(dir_->dir()));
    ASSERT_EQ(made.status, 0) << made.err;
    std::istringstream lines(made.out);
    names_ = new std::vector<std::string>;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) names_->push_back(line);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete names_;
    dir_ = nullptr;
    names_ = nullptr;
  }
  static std::string Path(const std::string& name) { return dir_->Path(name); }

  // The item's read of the file, as its fields.
  static std::string Ours(const std::string& name, bool* skipped = nullptr) {
    QMZ_MediaMP3 item(Path(name).c_str(), false);
    const HRESULT hr = item.Read();
    if (skipped) *skipped = item.IsTagSkipped();
    return Fields(item, hr);
  }

  static fixtures::TempDir* dir_;
  static std::vector<std::string>* names_;
};

fixtures::TempDir* Mp3Layouts::dir_ = nullptr;
std::vector<std::string>* Mp3Layouts::names_ = nullptr;

}  // namespace

TEST_F(Mp3Layouts, EveryFieldAsId3libReadsTheFileItself) {
  ASSERT_GE(names_->size(), 50u);
  fixtures::TempDir scratch;
  for (const std::string& name : *names_) {
    SCOPED_TRACE(name);
    const fixtures::Bytes before = fixtures::ReadFile(Path(name));
    bool skipped = false;
    const std::string ours = Ours(name, &skipped);
    ReadById3lib reference(Path(name));
    const HRESULT hr = reference.Read(skipped ? CopyWithoutTag(Path(name), scratch) : Path(name));
    EXPECT_EQ(ours, Fields(reference, hr));
    EXPECT_TRUE(fixtures::ReadFile(Path(name)) == before) << "the read changed the file";
  }
}

// The comparison above would pass for a read that got nothing; these are
// what the files hold, as the programs that wrote them say.
TEST_F(Mp3Layouts, FieldsTheFilesHold) {
  struct Case {
    const char* file;
    const char* expect;  // lines that Fields must contain
  };
  const Case cases[] = {
      {"lame-vbr-v24.mp3",
       "result 0\ntitle Title \xC3\xA9 \xEA\xB0\x80\nartist Artist\nalbum Album\nyear 2004\ngenre Rock\n"
       "comment plain comment\ntrack 3/12\ncomposer Composer\ncopyright (c) 2004\nurl http://example.org/buy\n"
       "encoded by lame\nduration 3\n"},
      {"lame-cbr128-v23-v1.mp3", "title Title \xC3\xA9 \xEA\xB0\x80\nartist Artist\n"},
      {"lame-cbr128-v1.mp3", "title V1 Title\nartist V1 Artist\nalbum V1 Album\nyear 1987\ngenre Rock\n"},
      {"lame-cbr128-untagged.mp3", "bit rate 128000\nsample rate 44100\nchannel joint stereo\ncodec MPEG 1.0 layer 3\n"},
      {"lame-mono-22k-v23.mp3", "sample rate 22050\nchannel single channel\ncodec MPEG 2.0 layer 3\n"},
      {"lame-8k-untagged.mp3", "sample rate 8000\n"},
      {"ffmpeg-mp2-v24.mp3", "codec MPEG 1.0 layer 2\n"},
      {"vbri-v23.mp3", "duration 3\n"},
      {"v22.mp3", "title Old Title\nartist Old Artist\n"},
      {"band-only-v1.mp3", "title Band Song\n"},
      {"coded-unsync-24.mp3", "title Coded Title\nartist \xEA\xB0\x80\xEC\x88\x98 Artist\n"},
      {"eyed3-v24.mp3", "title Eye Title\nartist Eye Artist\nalbum Eye Album\ngenre Jazz\ntrack 5/10\n"},
      {"bad-frame-id.mp3", "title bad-frame-id.mp3\nduration 3\n"},
      {"text-file.mp3", "title text-file.mp3\nduration 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string ours = Ours(c.file);
    std::istringstream lines(c.expect);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(ours.find(line + "\n"), std::string::npos) << line << "\n" << ours;
  }
}
