#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "plat/types.h"

namespace QMZ::Media {

namespace {

struct ChunkHeader {
  char id[4];
  DWORD size;
};

DWORD Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24); }
WORD Le16(const unsigned char* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Reads chunk headers from the current position until one with the wanted
// identifier; the file is then at that chunk's content. Odd-sized chunks are
// followed by a pad byte, which is skipped.
bool SkipToChunk(FILE* f, ChunkHeader* chunk, const char id[4]) {
  for (;;) {
    unsigned char raw[8];
    if (std::fread(raw, 1, 8, f) != 8) return false;
    std::memcpy(chunk->id, raw, 4);
    chunk->size = Le32(raw + 4);
    if (std::memcmp(chunk->id, id, 4) == 0) return true;
    long long skip = static_cast<long long>(chunk->size) + (chunk->size & 1u);
    if (fseeko(f, static_cast<off_t>(skip), SEEK_CUR) != 0) return false;
  }
}

enum class WavSampleFormat { kPcm, kFloat };

// Integer PCM (format tag 1) or IEEE floating point (3), either directly or
// as the sub-format of an extensible block (tag 0xFFFE, whose identifier
// ends like every standard sub-format's); nothing for other formats.
std::optional<WavSampleFormat> SampleFormat(const unsigned char* fmt, size_t size) {
  static const unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  WORD tag = Le16(fmt);
  if (tag == 0xFFFE) {
    if (size < 40 || std::memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) return std::nullopt;
    tag = Le16(fmt + 24);
  }
  if (tag == 1) return WavSampleFormat::kPcm;
  if (tag == 3) return WavSampleFormat::kFloat;
  return std::nullopt;
}

HRESULT ReadFailure(FILE* f) { return std::ferror(f) ? plat::HResultFromErrno(errno ? errno : EIO) : E_FAIL; }

}  // namespace

// ---- WAVE ------------------------------------------------------------------

QMZ_MediaWAV::QMZ_MediaWAV() {
  m_eMediaType = QMZ_MEDIATYPE_WAV;
}

QMZ_MediaWAV::QMZ_MediaWAV(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  m_eFileType = GetFileType(m_strFilePath.c_str());
  m_eMediaType = QMZ_MEDIATYPE_WAV;
  if (readNow) m_bValid = ReadWAVHeaderInfo() >= 0;
}

QMZ_MediaWAV::~QMZ_MediaWAV() = default;

HRESULT QMZ_MediaWAV::Read() {
  m_bValid = ReadWAVHeaderInfo() >= 0;
  return S_OK;
}

QMZ_Media* QMZ_MediaWAV::get_Clone(bool reread, HRESULT* hr) {
  if (reread) return QMZ_Media::get_Clone(true, hr);
  if (hr) *hr = S_OK;
  return new (std::nothrow) QMZ_MediaWAV(*this);
}

bool QMZ_MediaWAV::get_Editable() { return false; }

HRESULT QMZ_MediaWAV::ReadWAVHeaderInfo() {
  FilePtr file(std::fopen(m_strFilePath.c_str(), "rb"));
  if (!file) return E_FAIL;
  FILE* f = file.get();
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, f) != 12) return ReadFailure(f);
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return E_FAIL;

  ChunkHeader chunk{};
  if (!SkipToChunk(f, &chunk, "fmt ") || chunk.size < 16) return E_FAIL;
  // The format block; an extensible one names its real format in the first
  // two bytes of its sub-format identifier, at offset 24.
  unsigned char fmt[40] = {};
  const size_t take = chunk.size < sizeof fmt ? chunk.size : sizeof fmt;
  if (std::fread(fmt, 1, take, f) != take) return ReadFailure(f);
  const std::optional<WavSampleFormat> format = SampleFormat(fmt, take);
  if (!format) return E_FAIL;
  const WORD channels = Le16(fmt + 2);
  const DWORD samplesPerSec = Le32(fmt + 4);
  DWORD avgBytesPerSec = Le32(fmt + 8);
  if (avgBytesPerSec == 0) avgBytesPerSec = samplesPerSec * Le16(fmt + 12);  // rate x block alignment
  long long rest = static_cast<long long>(chunk.size - take) + (chunk.size & 1u);
  if (fseeko(f, static_cast<off_t>(rest), SEEK_CUR) != 0) return E_FAIL;

  const unsigned long long bits = static_cast<unsigned long long>(avgBytesPerSec) * 8u;
  m_nBitRate = bits > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int>(bits);
  m_nSampleRate = samplesPerSec > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(samplesPerSec);
  m_strChannel = channels == 1 ? "mono" : "stereo";
  m_strAudioCodec = *format == WavSampleFormat::kFloat ? "IEEE Float WafeForm" : "PCM WafeForm";

  if (!SkipToChunk(f, &chunk, "data")) return E_FAIL;
  // The whole file's size; the audio is what the data chunk declares, as far
  // as the file holds it (a writer that could not seek back leaves the size
  // at 0 or at its largest value).
  const off_t dataStart = ftello(f);
  if (fseeko(f, 0, SEEK_END) != 0) return ReadFailure(f);
  const off_t end = ftello(f);
  if (dataStart < 0 || end < dataStart) return E_FAIL;
  m_ulFileSize = static_cast<unsigned long>(end);
  const std::uint64_t held = static_cast<std::uint64_t>(end - dataStart);
  std::uint64_t data = chunk.size;
  if (data == 0 || data > held) data = held;
  const std::uint64_t seconds = avgBytesPerSec ? data / avgBytesPerSec : 0;
  m_nDuration = seconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(seconds);
  return S_OK;
}

// ---- CD track --------------------------------------------------------------

// CD audio is always 16-bit stereo at 44,100 Hz.
void QMZ_MediaCDA::SetFixed() {
  m_ulFileSize = 44;
  m_nBitRate = 1411200;
  m_nSampleRate = 44100;
  m_strChannel = "stereo";
  m_eFileType = GetFileType(m_strFilePath.c_str());
  m_eMediaType = QMZ_MEDIATYPE_CDA;
}

QMZ_MediaCDA::QMZ_MediaCDA() { SetFixed(); }

QMZ_MediaCDA::QMZ_MediaCDA(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  SetFixed();
  if (readNow) QMZ_Media::Read();
}

QMZ_MediaCDA::QMZ_MediaCDA(const QMZ_MediaCDA& other) : QMZ_Media(other) { SetFixed(); }

QMZ_MediaCDA::~QMZ_MediaCDA() = default;

QMZ_Media* QMZ_MediaCDA::get_Clone(bool, HRESULT* hr) {
  if (hr) *hr = S_OK;
  QMZ_MediaCDA* copy = new (std::nothrow) QMZ_MediaCDA(*this);
  if (copy) copy->set_ID(get_ID());
  return copy;
}

bool QMZ_MediaCDA::get_Editable() { return false; }
QMZ_MEDIATYPE QMZ_MediaCDA::get_MediaType() { return QMZ_MEDIATYPE_CDA; }

}  // namespace QMZ::Media
