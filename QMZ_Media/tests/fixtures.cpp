/*
 * Builds small media files in memory, byte by byte for MPEG, ID3, WAVE, ASF and BMP and through
 * the format's own library for Ogg Vorbis, JPEG, PNG, GIF and TIFF. The Put functions and Append
 * add to the end of a Bytes buffer, so the order of calls is the file layout. Length fields are
 * either computed from a part that was built first or, for the ASF file size, patched in at the
 * end. WriteFile and ReadFile move the buffers to and from disk, while OggComments and
 * OggDecodedFrames read an Ogg file back through vorbisfile.
 */
#include "fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "plat/file.h"

namespace fixtures {

// Throws when no folder can be made, so a constructed object has a folder to work in.
TempDir::TempDir() {
  auto dir = plat::UniqueTempFolder("media-test");
  if (!dir) throw std::runtime_error(dir.error().message);
  dir_ = *dir;
}

// The result is dropped because a destructor has no way to report it; a failed removal leaves the
// folder behind.
TempDir::~TempDir() { (void)plat::DeleteFolderTree(dir_); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers both a failed open and a failed write, since either leaves the stream in a
  // failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty buffer, the same as an empty file.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// more must be a different vector from out, because insert does not accept iterators into the
// vector it changes.
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes the low bytes of v, highest first: 0x0102 in 4 bytes becomes 00 00 01 02. Higher bits
// that do not fit are dropped; bytes may be at most 8.
void PutBe(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The same with the lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00.
void PutLe(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Adds the bare characters, with neither length nor terminator; callers write those themselves
// where a format wants them.
void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// Writes no byte order mark. "A" with a terminator becomes 41 00 00 00; a surrogate pair takes
// four bytes.
Bytes Utf16Le(const std::u16string& s, bool terminator) {
  Bytes out;
  for (char16_t c : s) PutLe(out, c, 2);
  if (terminator) PutLe(out, 0, 2);
  return out;
}

// ---- MPEG audio and ID3 ---------------------------------------------------------

Bytes MpegFrames(int count, int channelMode) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    // The frame length follows from the header below: 144 * 128000 / 44100 is 417.96, cut to 417
    // without padding. A different length would put the next frame's sync bytes where a parser
    // does not look. Side information and audio data stay zero.
    Bytes frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;  // MPEG-1, layer III, no CRC
    frame[2] = 0x90;  // 128 kbps, 44.1 kHz, no padding
    // The mode is the top two bits, so joint stereo (1) gives 0x40.
    frame[3] = static_cast<std::uint8_t>(channelMode << 6);
    Append(out, frame);
  }
  return out;
}

Bytes XingFrame(std::uint32_t frames, std::uint32_t bytes) {
  // Joint stereo matters here: a single channel frame has less side information, and the header
  // would belong at another offset.
  Bytes frame = MpegFrames(1, 1);
  // The Xing header follows the 32 bytes of side information.
  Bytes xing;
  PutText(xing, "Xing");
  PutBe(xing, 3, 4);  // frames and bytes present
  PutBe(xing, frames, 4);
  PutBe(xing, bytes, 4);
  // Offset 36 is the 4-byte frame header plus those 32 bytes. The 16 bytes overwrite zeros, so the
  // frame keeps its length of 417.
  std::copy(xing.begin(), xing.end(), frame.begin() + 36);
  return frame;
}

Id3Frame TextFrame(const std::string& id, const std::string& latin1) {
  // The leading 0 is the encoding byte for Latin-1. The text runs to the end of the frame and has
  // no terminator.
  Bytes body{0};
  PutText(body, latin1);
  return {id, body};
}

Id3Frame TextFrameUtf16(const std::string& id, const std::u16string& text) {
  // Encoding byte 1 means UTF-16 with a byte order mark; FF FE announces the little-endian units
  // that follow.
  Bytes body{1, 0xFF, 0xFE};
  Append(body, Utf16Le(text, false));
  return {id, body};
}

Id3Frame UrlFrame(const std::string& id, const std::string& url) {
  // URL frames have no encoding byte, so the body is the address alone.
  Bytes body;
  PutText(body, url);
  return {id, body};
}

Id3Frame CommentFrame(const std::string& description, const std::string& text) {
  // Layout: encoding, three-letter language, description, a zero that ends the description, then
  // the text up to the frame's end.
  Bytes body{0};
  PutText(body, "eng");
  PutText(body, description);
  body.push_back(0);
  PutText(body, text);
  return {"COMM", body};
}

Id3Frame UsltFrame(const std::string& text) {
  Bytes body{0};
  PutText(body, "eng");
  body.push_back(0);  // empty descriptor
  PutText(body, text);
  return {"USLT", body};
}

Id3Frame SyltFrame(const std::vector<std::pair<std::string, std::uint32_t>>& lines) {
  Bytes body{0};
  PutText(body, "eng");
  body.push_back(2);  // milliseconds
  body.push_back(1);  // lyrics
  body.push_back(0);  // empty descriptor
  for (const auto& [text, ms] : lines) {
    PutText(body, text);
    body.push_back(0);
    // Each timestamp follows its text and the text's zero byte, as a 4-byte big-endian number.
    PutBe(body, ms, 4);
  }
  return {"SYLT", body};
}

// Spreads 28 bits over four bytes of 7 bits each, so that no size byte can look like an MPEG sync
// byte. 257 becomes 00 00 02 01; bits above the 28th are lost.
static void PutSyncSafe(Bytes& out, std::uint32_t v) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}

Bytes Id3v2Tag(const std::vector<Id3Frame>& frames, int padding) {
  Bytes body;
  for (const auto& f : frames) {
    PutText(body, f.id);
    // A version 2.3 frame size is a plain 32-bit number, unlike the tag size below, and leaves out
    // the 10-byte frame header.
    PutBe(body, f.body.size(), 4);
    PutBe(body, 0, 2);
    Append(body, f.body);
  }
  body.insert(body.end(), static_cast<size_t>(padding), 0);
  Bytes tag;
  PutText(tag, "ID3");
  tag.push_back(3);
  tag.push_back(0);
  tag.push_back(0);
  // The size covers frames and padding but not the tag's own 10-byte header, which is why the body
  // is finished first.
  PutSyncSafe(tag, static_cast<std::uint32_t>(body.size()));
  Append(tag, body);
  return tag;
}

Bytes Id3v1Tag(const std::string& title, const std::string& artist, int track, int genre) {
  // The fields have fixed places: title at 3 and artist at 33, each 30 bytes, cut when longer and
  // filled up with zeros when shorter. Album, year and comment stay empty.
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  std::memcpy(tag.data() + 3, title.data(), std::min<size_t>(30, title.size()));
  std::memcpy(tag.data() + 33, artist.data(), std::min<size_t>(30, artist.size()));
  // The zero in front of the track number is what tells version 1.1 from 1.0, where this byte
  // belongs to the comment.
  tag[125] = 0;
  tag[126] = static_cast<std::uint8_t>(track);
  tag[127] = static_cast<std::uint8_t>(genre);
  return tag;
}

// ---- Ogg Vorbis ------------------------------------------------------------------

Bytes OggVorbis(int channels, int rate, double seconds, const std::vector<std::string>& comments) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const auto& c : comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed serial number makes the stream's pages carry the same identity on each run.
  ogg_stream_init(&os, 12345);
  Bytes out;
  // A page's header and body are two separate buffers owned by libogg and valid only until the
  // next call on the stream, so they are copied at once.
  auto emit = [&](const ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  // Flushing forces the headers out now, so the first audio packet begins on a page of its own, as
  // Vorbis in Ogg requires.
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) emit(og);

  // Fractions of a sample are cut. With a length of 0 the loop goes straight to its end-of-stream
  // branch.
  const long total = static_cast<long>(seconds * rate);
  long done = 0;
  bool eos = false;
  while (!eos) {
    // At most 1024 samples a turn: a total of 2500 gives 1024, 1024 and 452, and the fourth turn
    // gets 0.
    const long n = std::min<long>(1024, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(done + i) / rate + c));
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      // Writing 0 samples tells the encoder that the input has ended; it then marks the last
      // packet, and libogg sets the end flag on that packet's page.
      vorbis_analysis_wrote(&vd, 0);
    }
    // One write may yield no block or several, and a block no packet or several, so each stage is
    // drained before the next input.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          emit(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Pages that pageout held back as too small are flushed here. Setting eos afterwards ends the
    // loop even if no page carried the end flag.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        emit(og);
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  // The block is cleared before the dsp state and the info last, since each was set up from the
  // one after it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<std::string> OggComments(const std::string& path) {
  OggVorbis_File vf;
  std::vector<std::string> out;
  // A file that vorbisfile cannot open gives an empty list, just as one without comments does.
  if (ov_fopen(path.c_str(), &vf) != 0) return out;
  vorbis_comment* vc = ov_comment(&vf, -1);
  for (int i = 0; vc && i < vc->comments; ++i)
    out.emplace_back(vc->user_comments[i], static_cast<size_t>(vc->comment_lengths[i]));
  ov_clear(&vf);
  return out;
}

long long OggDecodedFrames(const std::string& path) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return -1;
  long long frames = 0;
  char buffer[8192];
  int section = 0;
  for (;;) {
    // Asks for little-endian, signed 16-bit samples. The return value is a byte count, 0 at the
    // end and negative for an error or a gap in the data.
    long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n < 0) {
      ov_clear(&vf);
      return -1;
    }
    if (n == 0) break;
    // Two bytes for each channel make one sample frame: 4096 stereo bytes count as 1024.
    frames += n / (2 * ov_info(&vf, -1)->channels);
  }
  ov_clear(&vf);
  return frames;
}

// ---- WAVE ---------------------------------------------------------------------------

Bytes Wav(const WavSpec& spec) {
  Bytes body;
  PutText(body, "WAVE");
  if (spec.listFirst) {
    PutText(body, "LIST");
    // Exactly the length of the ten characters below, so the next chunk starts right behind them.
    PutLe(body, 10, 4);
    PutText(body, "INFOabcdef");
  }
  PutText(body, "fmt ");
  PutLe(body, 16, 4);
  // Bytes in one sample frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of
  // 176400.
  const int block = spec.channels * spec.bits / 8;
  PutLe(body, static_cast<std::uint64_t>(spec.format), 2);
  PutLe(body, static_cast<std::uint64_t>(spec.channels), 2);
  PutLe(body, static_cast<std::uint64_t>(spec.rate), 4);
  PutLe(body, static_cast<std::uint64_t>(spec.rate * block), 4);
  PutLe(body, static_cast<std::uint64_t>(block), 2);
  PutLe(body, static_cast<std::uint64_t>(spec.bits), 2);
  if (spec.oddChunk) {
    PutText(body, "junk");
    // The declared length leaves out the pad byte; a reader has to round 3 up to 4 to find the
    // data chunk.
    PutLe(body, 3, 4);
    PutText(body, "abc");
    body.push_back(0);  // pad byte
  }
  PutText(body, "data");
  PutLe(body, spec.dataBytes, 4);
  // With declaredOnly the chunk still announces dataBytes, while the RIFF size below counts only
  // the bytes present.
  if (!spec.declaredOnly) body.insert(body.end(), spec.dataBytes, 0);
  Bytes out;
  PutText(out, "RIFF");
  PutLe(out, body.size(), 4);
  Append(out, body);
  return out;
}

// ---- ASF ------------------------------------------------------------------------------

namespace {
// Object identifiers in the byte order the file stores, so they are copied without conversion.
const std::uint8_t kHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const std::uint8_t kFileProps[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const std::uint8_t kContent[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const std::uint8_t kExtended[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
const std::uint8_t kCodecList[16] = {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11, 0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
const std::uint8_t kExtension[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const std::uint8_t kLibrary[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49, 0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
const std::uint8_t kData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The size field counts the whole object, so 24 is added for the identifier (16) and the field
// itself (8): 80 bytes of content give 104.
Bytes Object(const std::uint8_t guid[16], const Bytes& content) {
  Bytes out(guid, guid + 16);
  PutLe(out, content.size() + 24, 8);
  Append(out, content);
  return out;
}
}  // namespace

Bytes AsfString(const std::u16string& s) { return Utf16Le(s, true); }

// Collects the header's objects in a list first, because the header states their number and total
// size ahead of them. The data object and the file size follow once the header is complete.
Bytes Asf(const AsfSpec& spec) {
  std::vector<Bytes> objects;
  Bytes fp(16, 0x11);                 // file id
  PutLe(fp, 0, 8);                    // file size, patched below
  PutLe(fp, 0, 8);                    // creation date
  PutLe(fp, 1, 8);                    // packets
  PutLe(fp, spec.playDuration, 8);
  PutLe(fp, spec.playDuration, 8);    // send duration
  PutLe(fp, spec.prerollMs, 8);
  PutLe(fp, 2, 4);                    // flags: seekable
  PutLe(fp, 64, 4);
  PutLe(fp, 64, 4);
  PutLe(fp, spec.maxBitrate, 4);
  // Must stay the first entry: the patch at the end finds the file size field by its fixed offset.
  objects.push_back(Object(kFileProps, fp));
  if (spec.content) {
    Bytes c;
    const std::u16string texts[5] = {spec.title, spec.author, spec.copyright, spec.description, u""};
    // The five lengths come together ahead of the five texts. They are in bytes and include the
    // terminator: "abc" gives 8.
    for (const auto& t : texts) PutLe(c, (t.size() + 1) * 2, 2);
    for (const auto& t : texts) Append(c, Utf16Le(t, true));
    objects.push_back(Object(kContent, c));
  }
  if (!spec.codecs.empty()) {
    Bytes c(16, 0x41);
    PutLe(c, spec.codecs.size(), 4);
    for (const auto& codec : spec.codecs) {
      PutLe(c, static_cast<std::uint64_t>(codec.type), 2);
      // Codec texts are counted in UTF-16 units, not bytes, so "abc" gives 4 here.
      PutLe(c, codec.name.size() + 1, 2);
      Append(c, Utf16Le(codec.name, true));
      PutLe(c, codec.description.size() + 1, 2);
      Append(c, Utf16Le(codec.description, true));
      PutLe(c, 2, 2);
      PutLe(c, 0x0161, 2);
    }
    objects.push_back(Object(kCodecList, c));
  }
  if (!spec.extended.empty()) {
    Bytes e;
    PutLe(e, spec.extended.size(), 2);
    for (const auto& a : spec.extended) {
      // Here the length is in bytes again, and each name stands directly behind its length.
      PutLe(e, (a.name.size() + 1) * 2, 2);
      Append(e, Utf16Le(a.name, true));
      PutLe(e, static_cast<std::uint64_t>(a.type), 2);
      PutLe(e, a.value.size(), 2);
      Append(e, a.value);
    }
    objects.push_back(Object(kExtended, e));
  }
  if (!spec.library.empty()) {
    Bytes lib;
    PutLe(lib, spec.library.size(), 2);
    for (const auto& a : spec.library) {
      // The first zero is a reserved field, the second the stream number; 0 applies the record to
      // the whole file.
      PutLe(lib, 0, 2);
      PutLe(lib, 0, 2);
      PutLe(lib, (a.name.size() + 1) * 2, 2);
      PutLe(lib, static_cast<std::uint64_t>(a.type), 2);
      // Library records differ from the extended ones above: the value length takes 4 bytes, and
      // name and value both follow after the fixed fields.
      PutLe(lib, a.value.size(), 4);
      Append(lib, Utf16Le(a.name, true));
      Append(lib, a.value);
    }
    // The library object does not stand on its own: it is nested in the header extension, whose 18
    // leading bytes are followed by the nested data's size.
    Bytes libObject = Object(kLibrary, lib);
    Bytes ext(18, 0x07);
    PutLe(ext, libObject.size(), 4);
    Append(ext, libObject);
    objects.push_back(Object(kExtension, ext));
  }
  Bytes header(kHeader, kHeader + 16);
  // The fixed part of the header: identifier 16, size 8, object count 4 and two reserved bytes.
  size_t total = 30;
  for (const auto& o : objects) total += o.size();
  PutLe(header, total, 8);
  PutLe(header, objects.size(), 4);
  header.push_back(1);
  header.push_back(2);
  for (const auto& o : objects) Append(header, o);
  Bytes data(kData, kData + 16);
  // 50 is the 24-byte object head plus the 26 bytes that stand between it and the packets.
  PutLe(data, static_cast<std::uint64_t>(spec.dataBytes) + 50, 8);
  data.insert(data.end(), 26 + static_cast<size_t>(spec.dataBytes), 0x5A);
  Append(header, data);
  // The file size field of the File Properties object (offset 40 of the object).
  const size_t fileSizeAt = 30 + 40;
  // Runs after the data was appended, so header.size() is the length of the whole file. The 40 is
  // the 24-byte object head and the 16-byte file id.
  for (int i = 0; i < 8; ++i) header[fileSizeAt + static_cast<size_t>(i)] = static_cast<std::uint8_t>(header.size() >> (8 * i));
  return header;
}

// ---- pictures ---------------------------------------------------------------------------

Bytes Jpeg(int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One grey component makes one byte a pixel; the same row serves for every line.
  std::vector<JSAMPLE> row(static_cast<size_t>(width), 128);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // libjpeg sets mem and size to their final values in jpeg_finish_compress, so the copy waits for
  // it. The buffer is the caller's to free.
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

Bytes Png(int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  // Sends libpng's output to the callback, which gets out back through the io pointer and appends
  // each piece.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width), 200);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Gif(int width, int height) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), data, data + n);
        // giflib takes any count other than n as a failed write.
        return n;
      },
      &error);
  GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  // Without a colour map of its own the image uses the screen's map, where index 1 is white.
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(width), 1);
  for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
  GifFreeMapObject(map);
  // Closing writes the trailer byte, so out is complete only after this call.
  EGifCloseFile(gif, &error);
  return out;
}

Bytes Tiff(int width, int height, bool bigEndian) {
  auto dir = plat::UniqueTempFolder("tiff");
  const std::string path = *dir + "/p.tif";
  // In libtiff's mode "b" means big-endian, not binary, and "l" little-endian; this yields the
  // "MM" or "II" signature.
  TIFF* tif = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<unsigned char> row(static_cast<size_t>(width), 90);
  for (int y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
  // Closing writes the tag directory with width and height, so the file is read back only
  // afterwards.
  TIFFClose(tif);
  Bytes out = ReadFile(path);
  (void)plat::DeleteFolderTree(*dir);
  return out;
}

Bytes Bmp(int width, int height, bool topDown) {
  // Rows are padded to a multiple of four bytes: width 5 needs 15 and gets (15 + 3) & ~3 = 16.
  const int stride = (width * 3 + 3) & ~3;
  Bytes out;
  PutText(out, "BM");
  // The pixels start at 54, after the 14-byte file header and the 40-byte info header.
  PutLe(out, static_cast<std::uint64_t>(54 + stride * height), 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  // A negative height tells readers that the top row comes first; 10 is stored as F6 FF FF FF.
  PutLe(out, static_cast<std::uint32_t>(topDown ? -height : height), 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, static_cast<std::uint64_t>(stride * height), 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  out.insert(out.end(), static_cast<size_t>(stride * height), 0x40);
  return out;
}

}  // namespace fixtures
