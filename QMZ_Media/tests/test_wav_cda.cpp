/*
 * Checks what the media classes report for WAV files and for audio CD tracks. The WAV bytes are
 * built from a spec, written to a temporary folder and opened through QMZ_Media::Instance, whose
 * result the caller owns. Read() returns S_OK for a WAV whatever the bytes hold, so a bad file
 * shows only in IsValid(). Both kinds refuse tag edits with E_FAIL, and the CD track answers with
 * constants for a path where the test creates no file.
 */
#include <gtest/gtest.h>

#include <memory>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"

using namespace QMZ::Media;

TEST(MediaWAV, ReadsHeaders) {
  fixtures::TempDir dir;
  struct Case {
    const char* name;
    fixtures::WavSpec spec;
    bool valid;
    int bitRate;
    int duration;
    const char* channel;
    const char* codec;
  };
  fixtures::WavSpec minute;
  minute.dataBytes = 10584000;
  fixtures::WavSpec cut = minute;  // the data chunk claims a minute the file does not hold
  cut.declaredOnly = true;
  fixtures::WavSpec list;
  list.listFirst = true;
  fixtures::WavSpec odd;
  odd.oddChunk = true;
  fixtures::WavSpec mono;
  mono.channels = 1;
  fixtures::WavSpec six;
  six.channels = 6;
  fixtures::WavSpec floating;
  floating.format = 3;
  floating.bits = 32;
  // Format 2 is neither plain PCM (1) nor floating point (3), so the item is made but stays
  // invalid.
  fixtures::WavSpec adpcm;
  adpcm.format = 2;
  // Bit rate is sample rate times bits times channels: 44100 * 16 * 2 = 1411200. Durations are
  // whole seconds: 10584000 data bytes at 176400 bytes a second give 60, while the cut file gives
  // 0 despite the same claim.
  const Case cases[] = {
      {"minute", minute, true, 1411200, 60, "stereo", "PCM WafeForm"},
      {"cut short", cut, true, 1411200, 0, "stereo", "PCM WafeForm"},
      {"list first", list, true, 1411200, 1, "stereo", "PCM WafeForm"},
      {"odd chunk with pad byte", odd, true, 1411200, 1, "stereo", "PCM WafeForm"},
      {"mono", mono, true, 705600, 2, "mono", "PCM WafeForm"},
      {"six channels", six, true, 4233600, 0, "stereo", "PCM WafeForm"},
      {"floating point", floating, true, 2822400, 0, "stereo", "IEEE Float WafeForm"},
      {"compressed", adpcm, false, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path("a.wav");
    const fixtures::Bytes bytes = fixtures::Wav(c.spec);
    fixtures::WriteFile(path, bytes);
    // Starts as something other than S_OK, so the check below passes only if Instance stores a
    // result.
    HRESULT hr = 1;
    std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
    ASSERT_TRUE(item);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(item->IsValid(), c.valid);
    EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_WAV);
    EXPECT_EQ(item->Read(), S_OK);  // whatever the header says
    if (!c.valid) continue;
    EXPECT_EQ(item->get_BitRate(), c.bitRate);
    EXPECT_EQ(item->get_Duration(), c.duration);
    EXPECT_EQ(item->get_Channel(), c.channel);
    EXPECT_EQ(item->get_SampleRate(), 44100);
    EXPECT_EQ(item->get_FileSize(), bytes.size());  // the whole file
    EXPECT_EQ(item->get_AudioCodec(), c.codec);
  }
}

TEST(MediaWAV, NotEditableAndBadFiles) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("x.wav");
  fixtures::WriteFile(path, fixtures::Wav({}));
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, nullptr));
  EXPECT_FALSE(item->get_Editable());
  EXPECT_EQ(item->set_Title(nullptr), E_FAIL);
  EXPECT_EQ(item->set_Title("x"), E_FAIL);
  EXPECT_EQ(item->set_TrackNumber(1, 2), E_FAIL);
  EXPECT_EQ(item->Update(), E_FAIL);
  // The object loaded a good file before, so reading again must also clear its valid state. The
  // first case ends inside the RIFF header, the second has no RIFF signature.
  for (const auto& bytes : {fixtures::Bytes{'R', 'I', 'F', 'F'}, fixtures::Bytes(100, 0)}) {
    fixtures::WriteFile(path, bytes);
    EXPECT_EQ(item->Read(), S_OK);
    EXPECT_FALSE(item->IsValid());
  }
  fixtures::Bytes noData = fixtures::Wav({});
  // 36 is the 12-byte RIFF header, the 8-byte chunk header and 16 bytes of format fields.
  noData.resize(36);  // ends after the format chunk
  fixtures::WriteFile(path, noData);
  item->Read();
  EXPECT_FALSE(item->IsValid());
}

TEST(MediaCDA, FixedValues) {
  HRESULT hr = 1;
  std::unique_ptr<QMZ_Media> track(QMZ_Media::Instance("/cdrom/Track03.cda", true, &hr));
  ASSERT_TRUE(track);
  EXPECT_EQ(track->get_FileSize(), 44u);
  EXPECT_EQ(track->get_BitRate(), 1411200);
  EXPECT_EQ(track->get_SampleRate(), 44100);
  EXPECT_EQ(track->get_Channel(), "stereo");
  EXPECT_EQ(track->get_Duration(), 0);
  EXPECT_TRUE(track->IsValid());
  EXPECT_FALSE(track->get_Editable());
  EXPECT_EQ(track->set_Title("x"), E_FAIL);
  track->set_MediaType(QMZ_MEDIATYPE_MP3);
  EXPECT_EQ(track->get_MediaType(), QMZ_MEDIATYPE_CDA);
  // The ID is not one of the fixed values, so finding 77 in the copy shows that a clone takes over
  // the object's state as well as its path.
  track->set_ID(77);
  std::unique_ptr<QMZ_Media> copy(track->get_Clone(true, &hr));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->get_ID(), 77u);
  EXPECT_EQ(copy->get_MediaType(), QMZ_MEDIATYPE_CDA);
  EXPECT_EQ(copy->get_FilePath(), "/cdrom/Track03.cda");
}
