// Truncated and corrupted versions of every fixture go through the factory,
// the getters, the lyrics head and (for the writing kinds) Update. Nothing
// may crash; run under the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>

#include "QMZ_Media/QMZ_Lyrics.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"
#include "outside.h"
#include "qmz_outside_tools.h"

using namespace QMZ::Media;
using fixtures::Bytes;

namespace {

struct Seed {
  const char* ext;
  Bytes bytes;
};

std::vector<Seed> Seeds() {
  Bytes mp3 = fixtures::Id3v2Tag({fixtures::TextFrame("TIT2", "t"), fixtures::TextFrameUtf16("TPE1", u"아티스트"),
                                  fixtures::CommentFrame("", "c"), fixtures::TextFrame("TCON", "(12)"),
                                  fixtures::SyltFrame({{"one", 0}, {"two", 1000}}), fixtures::UsltFrame("words")},
                                 16);
  fixtures::Append(mp3, fixtures::MpegFrames(12));
  fixtures::Append(mp3, fixtures::Id3v1Tag("v1", "a", 3, 17));
  fixtures::AsfSpec asf;
  asf.playDuration = 50000000;
  asf.title = u"t";
  asf.extended = {{u"WM/AlbumTitle", 0, fixtures::AsfString(u"al")}, {u"WM/TrackNumber", 3, Bytes{3, 0, 0, 0}}};
  asf.library = {{u"URL", 0, fixtures::AsfString(u"u")}};
  asf.codecs = {{2, u"c", u"128 kbps, 44 kHz, stereo"}};
  fixtures::WavSpec wav;
  wav.listFirst = true;
  wav.dataBytes = 400;
  return {
      {"mp3", mp3},
      {"ogg", fixtures::OggVorbis(2, 22050, 0.3, {"TITLE=t", "X=y"})},
      {"wav", fixtures::Wav(wav)},
      {"wma", fixtures::Asf(asf)},
      {"jpg", fixtures::Jpeg(16, 8)},
      {"gif", fixtures::Gif(4, 4)},
      {"tif", fixtures::Tiff(4, 4)},
      {"bmp", fixtures::Bmp(3, 3)},
  };
}

void Exercise(const std::string& path, bool update, QMZ::Lyrics::QMZ_Lyrics* lyrics) {
  HRESULT hr = 0;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
  ASSERT_TRUE(item) << path;
  (void)item->get_Title();
  (void)item->get_Duration();
  (void)item->get_FileSize();
  if (auto* mp3 = dynamic_cast<QMZ_MediaMP3*>(item.get())) {
    unsigned char* head = nullptr;
    int size = 0;
    mp3->GetLDBLyricsBuffer(&head, size);
    if (lyrics) {
      lyrics->SetTag(head, size);
      int index = -1;
      (void)lyrics->GetSyncLyrics(500, index);
    }
    delete[] head;
  }
  if (update) {
    item->set_Title("fuzzed");
    (void)item->Update();
    std::unique_ptr<QMZ_Media> again(QMZ_Media::Instance(path.c_str(), true, &hr));
  }
}


void Fuzz(const std::vector<Seed>& seeds) {
  fixtures::TempDir dir;
  std::unique_ptr<QMZ::Lyrics::QMZ_Lyrics> lyrics(QMZ::Lyrics::QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  // QMZ_FUZZ_ROUNDS asks for a longer run by hand; the default keeps CI short.
  const char* rounds = std::getenv("QMZ_FUZZ_ROUNDS");
  const int corruptions = rounds ? std::max(1, std::atoi(rounds)) : 150;
  std::mt19937 random(20261217);
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.ext);
    const std::string path = dir.Path(std::string("f.") + seed.ext);
    const size_t n = seed.bytes.size();
    // Truncations: every length near the start, then spread over the file.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < std::min<size_t>(n, 96); ++i) cuts.push_back(i);
    for (int i = 0; i < 60; ++i) cuts.push_back(n * static_cast<size_t>(i) / 60);
    for (size_t cut : cuts) {
      fixtures::WriteFile(path, Bytes(seed.bytes.begin(), seed.bytes.begin() + static_cast<long>(cut)));
      Exercise(path, cut % 7 == 0, lyrics.get());
    }
    // Corruptions: a few random bytes, often in the header where it hurts.
    for (int round = 0; round < corruptions; ++round) {
      Bytes bytes = seed.bytes;
      const int flips = 1 + static_cast<int>(random() % 6);
      for (int f = 0; f < flips; ++f) {
        const size_t limit = random() % 2 ? std::min<size_t>(n, 600) : n;
        const size_t at = random() % limit;
        bytes[at] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0xFF : random());
      }
      fixtures::WriteFile(path, bytes);
      Exercise(path, round % 5 == 0, lyrics.get());
    }
  }
}

}  // namespace

TEST(MediaFuzz, TruncatedAndCorruptedFixtures) { Fuzz(Seeds()); }

// Seeds written by other programs: ID3v2.4 and 2.3 tags with lyrics, a
// picture and an ID3v1 tag (mutagen), Windows Media with attributes of every
// type in each attribute object (ffmpeg, mutagen), extensible and
// floating-point WAVE (ffmpeg) and Ogg Vorbis (oggenc, mutagen).
TEST(MediaFuzz, TruncatedAndCorruptedFilesOfOtherPrograms) {
  ASSERT_TRUE(outside::ToolsPresent());
  fixtures::TempDir dir;
  const std::string cover = dir.Path("cover.jpg");
  const qmz_test::CommandOutput made = qmz_test::RunCommand(
      "ffmpeg -v error -y -f lavfi -i testsrc=size=16x16:d=1 -frames:v 1 " + qmz_test::ShellQuote(cover));
  ASSERT_EQ(made.status, 0) << made.err;
  struct Recipe {
    const char* ext;
    const char* audio;
    const char* tag;
  } const recipes[] = {
      {"mp3", "mp3-vbr", "id3-mutagen-24"}, {"mp3", "mp3-cbr", "id3-small-3-0-v1"},
      {"wma", "wma", "asf-mutagen"},        {"wav", "wav-s24le-6-8000", nullptr},
      {"wav", "wav-f32le-1-8000", nullptr}, {"ogg", "ogg", "vorbis-mutagen"},
  };
  std::vector<Seed> seeds;
  for (const Recipe& r : recipes) {
    const std::string path = dir.Path(std::string("seed.") + r.ext);
    ASSERT_TRUE(outside::Fixture({"audio", r.audio, path, "0.3"}));
    if (r.tag) {
      ASSERT_TRUE(outside::Fixture({"tag", r.tag, path, cover}));
    }
    seeds.push_back(Seed{r.ext, fixtures::ReadFile(path)});
  }
  Fuzz(seeds);
}
