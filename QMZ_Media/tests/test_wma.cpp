/*
 * Tests reading and rewriting the tags of WMA and ASF files. Spec() describes a fully tagged file,
 * the fixtures turn it into bytes on disk, and Open() loads it through the QMZ_Media factory.
 * Setters change only the object until Update() writes the file, so the round-trip tests open the
 * path again with a new object, and use AsfEditor to see the stored attributes and their types.
 * The other tests cover the conversion helpers, moving a header from one file to another, and
 * updates that must fail and leave the file as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "asf_editor.h"
#include "fixtures.h"

using namespace QMZ::Media;
using fixtures::AsfString;
using fixtures::Bytes;

namespace {

// Gives four bytes, lowest first, as ASF stores numbers: 1998 (0x07CE) becomes CE 07 00 00.
Bytes Dword(std::uint32_t v) {
  Bytes b;
  fixtures::PutLe(b, v, 4);
  return b;
}

fixtures::AsfSpec Spec() {
  fixtures::AsfSpec s;
  // Play duration counts units of 100 ns and includes the preroll. Taking 30000000 off 1264567890
  // leaves 123.456789 s, which get_Duration() reports as 123.
  s.playDuration = 1234567890ull + 30000000ull;  // 3 s of preroll on top
  s.prerollMs = 3000;
  s.maxBitrate = 128000;
  s.title = u"\uFEFFWma Title";
  s.author = u"Wma Artist";
  s.copyright = u"(c) W";
  s.description = u"Described";
  // The second field is the type as stored in the file: 0 text, 1 bytes, 3 DWORD.
  // AsfEditor::GetAttributeType uses the WMT numbering instead, where 0 is a DWORD and 1 is text.
  s.extended = {
      {u"WM/AlbumTitle", 0, AsfString(u"Wma Album")},
      {u"WM/Genre", 0, AsfString(u"Pop")},
      {u"WM/Year", 3, Dword(1998)},
      {u"WM/TrackNumber", 3, Dword(5)},
      {u"WM/Composer", 0, AsfString(u"Wma Composer")},
      {u"WM/EncodedBy", 0, AsfString(u"Wma Enc")},
      {u"WM/Unrelated", 0, AsfString(u"keep me")},
      {u"WM/Picture", 1, Bytes(300, 0xAB)},
  };
  s.library = {{u"URL", 0, AsfString(u"http://lib/url")}, {u"WM/Mood", 0, AsfString(u"calm")}};
  // Type 2 is audio and 1 is video. The audio description is split at its commas: the second part,
  // "44 kHz", becomes the sample rate 44000, and the third is the channel text, kept whole as
  // "stereo 1-pass CBR".
  s.codecs = {{2, u"Windows Media Audio 9", u"128 kbps, 44 kHz, stereo 1-pass CBR"}, {1, u"Video Codec X", u""}};
  return s;
}

// The factory reports S_OK even for a file whose header cannot be read, so callers must ask
// IsValid(). The result is null if the factory makes an object of another class.
std::unique_ptr<QMZ_MediaWMA> Open(const std::string& path) {
  HRESULT hr = 0;
  QMZ_Media* item = QMZ_Media::Instance(path.c_str(), true, &hr);
  EXPECT_EQ(hr, S_OK);
  return std::unique_ptr<QMZ_MediaWMA>(dynamic_cast<QMZ_MediaWMA*>(item));
}

}  // namespace

TEST(MediaWMA, ReadsCodecsAndAttributes) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("song.wma");
  const Bytes file = fixtures::Asf(Spec());
  fixtures::WriteFile(path, file);
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsValid());
  EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_WMA);
  EXPECT_EQ(item->get_Duration(), 123);
  EXPECT_EQ(item->get_BitRate(), 128000);
  EXPECT_EQ(item->get_FileSize(), file.size());
  EXPECT_EQ(item->get_Title(), "Wma Title");  // without its byte-order mark
  EXPECT_EQ(item->get_Artist(), "Wma Artist");
  EXPECT_EQ(item->get_Album(), "Wma Album");
  EXPECT_EQ(item->get_Genre(), "Pop");
  EXPECT_EQ(item->get_Year(), "1998");
  EXPECT_EQ(item->get_TrackNumber(), 5);
  EXPECT_EQ(item->get_Comment(), "Described");
  EXPECT_EQ(item->get_Composer(), "Wma Composer");
  EXPECT_EQ(item->get_Copyright(), "(c) W");
  EXPECT_EQ(item->get_URL(), "http://lib/url");
  EXPECT_EQ(item->get_EncodedBy(), "Wma Enc");
  EXPECT_EQ(item->get_AudioCodec(), "Windows Media Audio 9");
  EXPECT_EQ(item->get_SampleRate(), 44000);
  EXPECT_EQ(item->get_Channel(), "stereo 1-pass CBR");
  EXPECT_EQ(item->get_VideoCodec(), "Video Codec X");
  EXPECT_EQ(item->GetHeaderFilePath(), dir.Path("song.header"));
}

TEST(MediaWMA, HelperConversions) {
  QMZ_MediaWMA item;
  // A description without commas is no error: the sample rate stays 0 and the channel empty.
  EXPECT_EQ(item.SetWMACodecInfo(u"Codec", u"no commas here", WMT_CODECINFO_AUDIO), S_OK);
  EXPECT_EQ(item.get_SampleRate(), 0);
  EXPECT_EQ(item.get_Channel(), "");
  const std::u16string longTitle(600, u'가');
  const Bytes value = AsfString(longTitle);
  // Each of these Hangul syllables is one UTF-16 unit but three bytes in UTF-8, so 600 of them
  // give 1800 bytes.
  EXPECT_EQ(item.ByteToString(value.data(), static_cast<DWORD>(value.size())).size(), 600u * 3);  // no cap
  EXPECT_EQ(item.ByteToString(nullptr, 4), "");
  std::string text;
  const Bytes one = Dword(1);
  EXPECT_EQ(item.ReadAttribItem(WMT_TYPE_BOOL, one.data(), 4, text), S_OK);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(item.ReadAttribItem(WMT_TYPE_BINARY, one.data(), 4, text), E_INVALIDARG);
  EXPECT_EQ(item.ReadAttribItem(WMT_TYPE_DWORD, nullptr, 4, text), E_INVALIDARG);
  const BYTE guid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  EXPECT_EQ(QMZ_MediaWMA::IsCorrectAsfGUID(guid), S_OK);
  const Bytes zeros(16, 0);
  EXPECT_EQ(QMZ_MediaWMA::IsCorrectAsfGUID(zeros.data()), E_FAIL);
}

TEST(MediaWMA, UpdateRoundTripKeepsEverythingElse) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("rt.wma");
  const Bytes original = fixtures::Asf(Spec());
  fixtures::WriteFile(path, original);
  {
    // The inner block destroys this object before the file is opened again, so the values checked
    // later can come only from disk.
    auto item = Open(path);
    ASSERT_TRUE(item);
    // 300 characters take 600 bytes in UTF-16, well within the 65,535-byte limit of a Content
    // Description text, so the title must come back uncut.
    const std::string longTitle(300, 'T');
    ASSERT_EQ(item->set_Title(longTitle.c_str()), S_OK);
    ASSERT_EQ(item->set_Artist("새 아티스트"), S_OK);
    ASSERT_EQ(item->set_Year("2024"), S_OK);
    ASSERT_EQ(item->set_URL("http://new/url"), S_OK);
    ASSERT_EQ(item->set_TrackNumber(1234, 0), S_OK);
    ASSERT_EQ(item->Update(), S_OK);
  }
  auto again = Open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsValid());
  EXPECT_EQ(again->get_Title(), std::string(300, 'T'));
  EXPECT_EQ(again->get_Artist(), "새 아티스트");
  EXPECT_EQ(again->get_Year(), "2024");
  EXPECT_EQ(again->get_URL(), "http://new/url");
  EXPECT_EQ(again->get_TrackNumber(), 1234);  // the whole number
  EXPECT_EQ(again->get_Album(), "Wma Album");
  EXPECT_EQ(again->get_Duration(), 123);
  EXPECT_EQ(again->get_AudioCodec(), "Windows Media Audio 9");

  AsfEditor editor;
  ASSERT_EQ(editor.Open(path), S_OK);
  // 99 matches neither expected type, so the editor has to fill it in.
  WORD type = 99;
  ASSERT_EQ(editor.GetAttributeType(u"WM/Year", &type), S_OK);
  EXPECT_EQ(type, 0);  // kept as a DWORD
  ASSERT_EQ(editor.GetAttributeType(u"WM/Track", &type), S_OK);
  EXPECT_EQ(type, 1);
  // The flags start false, so an attribute that the update dropped fails the checks after the
  // loop, just like one whose value changed.
  bool unrelated = false, picture = false, mood = false;
  for (const auto& a : editor.Attributes()) {
    if (a.name == u"WM/Unrelated") unrelated = a.value == AsfString(u"keep me");
    if (a.name == u"WM/Picture") picture = a.value == Bytes(300, 0xAB);
    if (a.name == u"WM/Mood") mood = a.value == AsfString(u"calm");
    if (a.name == u"FileSize") {
      std::uint64_t size = 0;
      // The value is a 64-bit number stored lowest byte first, so the loop starts at the highest
      // byte. It must equal the size after the update, not the original one.
      for (int i = 7; i >= 0; --i) size = (size << 8) | a.value[static_cast<size_t>(i)];
      EXPECT_EQ(size, fixtures::ReadFile(path).size());
    }
  }
  EXPECT_TRUE(unrelated);
  EXPECT_TRUE(picture);
  EXPECT_TRUE(mood);
  // The data after the header is untouched.
  const Bytes after = fixtures::ReadFile(path);
  // The data object has a 50-byte header, followed here by 64 bytes of data. The tails are
  // compared from the end of each file because the rewritten header has a different length.
  const size_t dataLen = 50 + 64;
  EXPECT_TRUE(std::equal(original.end() - static_cast<long>(dataLen), original.end(), after.end() - static_cast<long>(dataLen)));
}

TEST(MediaWMA, HeaderExtractAndMerge) {
  fixtures::TempDir dir;
  fixtures::AsfSpec tagged = Spec();
  fixtures::AsfSpec plain;
  plain.playDuration = 10000000;
  plain.dataBytes = 500;
  const std::string a = dir.Path("a.wma"), b = dir.Path("b.wma"), header = dir.Path("a.header"), out = dir.Path("c.wma");
  fixtures::WriteFile(a, fixtures::Asf(tagged));
  fixtures::WriteFile(b, fixtures::Asf(plain));
  ASSERT_EQ(QMZ_MediaWMA::AsfHeaderExtract(a.c_str(), header.c_str()), S_OK);
  // The output joins the header saved from a.wma to the data of b.wma: the title must be that of
  // the first, and the last 550 bytes (50 of object header, 500 of data) those of the second.
  ASSERT_EQ(QMZ_MediaWMA::AsfHeaderMerge(b.c_str(), header.c_str(), out.c_str()), S_OK);
  auto merged = Open(out);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->get_Title(), "Wma Title");
  const Bytes mergedBytes = fixtures::ReadFile(out), plainBytes = fixtures::ReadFile(b);
  EXPECT_TRUE(std::equal(plainBytes.end() - 550, plainBytes.end(), mergedBytes.end() - 550));
  EXPECT_EQ(QMZ_MediaWMA::AsfHeaderExtract(dir.Path("none.wma").c_str(), header.c_str()), E_FAIL);
  // These 100 bytes are no ASF file, so the merge must fail although the saved header is still
  // good.
  fixtures::WriteFile(b, Bytes(100, 1));
  EXPECT_EQ(QMZ_MediaWMA::AsfHeaderMerge(b.c_str(), header.c_str(), out.c_str()), E_FAIL);
}

TEST(MediaWMA, TrackZeroWritesNoTrackAttributes) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("t.asf");
  fixtures::AsfSpec spec;
  spec.playDuration = 20000000;
  fixtures::WriteFile(path, fixtures::Asf(spec));
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_FileType(), QMZ_FILETYPE_ASF);
  // The spec sets no track number, so the update must not store a zero under either attribute
  // name. The same object is then given track 7 and updated again.
  ASSERT_EQ(item->Update(), S_OK);
  AsfEditor editor;
  ASSERT_EQ(editor.Open(path), S_OK);
  WORD type;
  EXPECT_EQ(editor.GetAttributeType(u"WM/TrackNumber", &type), ASF_E_NOTFOUND);
  EXPECT_EQ(editor.GetAttributeType(u"WM/Track", &type), ASF_E_NOTFOUND);
  item->set_TrackNumber(7, 0);
  ASSERT_EQ(item->Update(), S_OK);
  ASSERT_EQ(editor.Open(path), S_OK);
  auto fresh = Open(path);
  EXPECT_EQ(fresh->get_TrackNumber(), 7);
}

TEST(MediaWMA, Failures) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("bad.wma");
  fixtures::WriteFile(path, Bytes(100, 0x20));
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->IsValid());
  // A negative HRESULT is a failure. Unlike a WAV, an unreadable WMA makes Read() itself fail, and
  // the title falls back to the file name.
  EXPECT_LT(item->Read(), 0);
  EXPECT_EQ(item->get_Title(), "bad.wma");
  EXPECT_LT(item->Update(), 0);

  const std::string ro = dir.Path("ro.wma");
  fixtures::WriteFile(ro, fixtures::Asf(Spec()));
  const Bytes before = fixtures::ReadFile(ro);
  // Loaded while the file is still writable, so only Update() meets the read-only mode.
  auto roItem = Open(ro);
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  roItem->set_Title("x");
  EXPECT_EQ(roItem->Update(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(fixtures::ReadFile(ro), before);

  // A Content Description text cannot hold more than 65,535 bytes: refused, file unchanged.
  const std::string big = dir.Path("big.wma");
  fixtures::WriteFile(big, fixtures::Asf(Spec()));
  const Bytes bigBefore = fixtures::ReadFile(big);
  auto bigItem = Open(big);
  // 40000 characters take 80000 bytes in UTF-16, too many for the 16-bit length field.
  bigItem->set_Title(std::string(40000, 'x').c_str());
  EXPECT_LT(bigItem->Update(), 0);
  EXPECT_EQ(fixtures::ReadFile(big), bigBefore);
}
