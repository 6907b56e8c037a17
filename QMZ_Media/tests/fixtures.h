// Test fixtures built at run time: MPEG audio frames with ID3 tags, Ogg
// Vorbis files encoded with libvorbis, WAVE files, ASF headers and small
// pictures.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// A private temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
void Append(Bytes& out, const Bytes& more);
void PutBe(Bytes& out, std::uint64_t v, int bytes);
void PutLe(Bytes& out, std::uint64_t v, int bytes);
void PutText(Bytes& out, const std::string& s);
Bytes Utf16Le(const std::u16string& s, bool terminator);

// ---- MPEG audio and ID3 -------------------------------------------------------
// count frames of MPEG-1 layer III at 128 kbps, 44.1 kHz; channelMode 0 stereo,
// 1 joint stereo, 2 dual channel, 3 single channel.
Bytes MpegFrames(int count, int channelMode = 1);
// A first frame carrying a Xing header that announces frames and bytes.
Bytes XingFrame(std::uint32_t frames, std::uint32_t bytes);

struct Id3Frame {
  std::string id;
  Bytes body;
};
Id3Frame TextFrame(const std::string& id, const std::string& latin1);
Id3Frame TextFrameUtf16(const std::string& id, const std::u16string& text);
Id3Frame UrlFrame(const std::string& id, const std::string& url);
Id3Frame CommentFrame(const std::string& description, const std::string& text);
Id3Frame UsltFrame(const std::string& text);
// Synchronised lyrics, timestamps in milliseconds.
Id3Frame SyltFrame(const std::vector<std::pair<std::string, std::uint32_t>>& lines);
// An ID3v2.3 tag with the frames and padding bytes of zeros.
Bytes Id3v2Tag(const std::vector<Id3Frame>& frames, int padding = 0);
// An ID3v1.1 tag.
Bytes Id3v1Tag(const std::string& title, const std::string& artist, int track, int genre);

// ---- Ogg Vorbis -----------------------------------------------------------------
// A tone of the given length encoded with libvorbis, with these comments.
Bytes OggVorbis(int channels, int rate, double seconds, const std::vector<std::string>& comments);
// The comments of an Ogg Vorbis file in order, read with vorbisfile.
std::vector<std::string> OggComments(const std::string& path);
// Decodes the whole file; the number of sample frames (negative on failure).
long long OggDecodedFrames(const std::string& path);

// ---- WAVE ---------------------------------------------------------------------------
struct WavSpec {
  int format = 1;
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  std::uint32_t dataBytes = 176400;
  bool listFirst = false;   // a LIST chunk in front of "fmt "
  bool oddChunk = false;    // an odd-sized chunk (with its pad byte) in front of "data"
  bool declaredOnly = false;  // write the data chunk's header but no samples
};
Bytes Wav(const WavSpec& spec);

// ---- ASF ------------------------------------------------------------------------------
struct AsfAttr {
  std::u16string name;
  int type;  // as the file stores it: 0 text, 1 bytes, 2 BOOL, 3 DWORD, 4 QWORD, 5 WORD, 6 GUID
  Bytes value;
};
Bytes AsfString(const std::u16string& s);
struct AsfSpec {
  std::uint64_t playDuration = 0;  // 100-ns units
  std::uint64_t prerollMs = 0;
  std::uint32_t maxBitrate = 128000;
  bool content = true;
  std::u16string title, author, copyright, description;
  std::vector<AsfAttr> extended;
  std::vector<AsfAttr> library;  // stream-0 records of a Metadata Library object
  struct Codec {
    int type;  // 1 video, 2 audio
    std::u16string name, description;
  };
  std::vector<Codec> codecs;
  int dataBytes = 64;
};
Bytes Asf(const AsfSpec& spec);

// ---- pictures ---------------------------------------------------------------------------
Bytes Jpeg(int width, int height);
Bytes Png(int width, int height);
Bytes Gif(int width, int height);
Bytes Tiff(int width, int height, bool bigEndianHint = false);
Bytes Bmp(int width, int height, bool topDown = false);

}  // namespace fixtures
