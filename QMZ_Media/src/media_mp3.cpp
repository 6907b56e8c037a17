// MPEG audio items over id3lib: stream properties, ID3v1/ID3v2 tags.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <id3/misc_support.h>
#include <id3/tag.h>
#pragma GCC diagnostic pop

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Media/QMZ_MediaString.h"
#include "file_blocks.h"
#include "id3_genres.h"
#include "id3_header.h"
#include "id3lib_reader.h"
#include "id3v2_editor.h"
#include "id3v2_scan.h"
#include "mp3_tag_write.h"
#include "mpeg_vbr.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/text.h"
#include "write_check.h"

namespace QMZ::Media {

namespace {

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Text of a single-byte field: UTF-8 as it stands; other bytes are legacy
// Korean (CP949) text, or else Latin-1.
std::string NarrowFieldText(const char* raw) {
  if (!raw) return std::string();
  std::string_view bytes(raw);
  if (plat::IsValidUtf8(bytes)) return std::string(bytes);
  if (auto korean = plat::Cp949ToUtf8(bytes)) return *korean;
  std::u16string wide;
  for (unsigned char c : bytes) wide.push_back(c);
  return plat::Utf16ToUtf8Lossy(wide);
}

std::string FieldText(const ID3_Frame* frame, ID3_FieldID fieldId) {
  if (!frame) return std::string();
  ID3_Field* field = frame->GetField(fieldId);
  if (!field) return std::string();
  const ID3_TextEnc enc = field->GetEncoding();
  // id3lib misreads UTF-16 fields (it reads past their end): such texts are
  // taken from the item's own tag reader instead.
  if (ID3TE_IS_DOUBLE_BYTE_ENC(enc)) return std::string();
  return NarrowFieldText(field->GetRawText());
}

std::string FrameText(const ID3_Tag* tag, ID3_FrameID id) {
  const ID3_Frame* frame = tag->Find(id);
  if (!frame) return std::string();
  return FieldText(frame, id == ID3FID_WWWCOMMERCIALINFO ? ID3FN_URL : ID3FN_TEXT);
}

bool HasFrame(const ID3_Tag* tag, ID3_FrameID id) { return tag->Find(id) != nullptr; }

void RemoveFrames(ID3_Tag* tag, ID3_FrameID id) {
  while (ID3_Frame* frame = tag->Find(id)) delete tag->RemoveFrame(frame);
}

// Puts text into a field: plain ASCII as a single-byte text, anything else as
// UTF-16 so that every reader gets the characters back.
void SetFieldText(ID3_Frame* frame, ID3_FieldID fieldId, const std::string& text) {
  ID3_Field* field = frame->GetField(fieldId);
  if (!field) return;
  if (IsAscii(text)) {
    field->Set(text.c_str());
    return;
  }
  if (ID3_Field* enc = frame->GetField(ID3FN_TEXTENC)) enc->Set(ID3TE_UTF16);
  field->SetEncoding(ID3TE_UTF16);
  std::u16string wide = plat::Utf8ToUtf16Lossy(text);
  // id3lib takes UTF-16 units byte-swapped on this platform.
  std::vector<unicode_t> units;
  for (char16_t c : wide) units.push_back(static_cast<unicode_t>((c >> 8) | ((c & 0xFF) << 8)));
  units.push_back(0);
  field->Set(units.data());
}

// The first comment without a description, else the first comment. (The
// tag's iterators are not used: id3lib's iterator objects cannot be deleted
// through the type it hands out.)
const ID3_Frame* FindComment(const ID3_Tag* tag) {
  if (const ID3_Frame* untitled = tag->Find(ID3FID_COMMENT, ID3FN_DESCRIPTION, "")) return untitled;
  return tag->Find(ID3FID_COMMENT);
}

void ReplaceComment(ID3_Tag* tag, const std::string& text) {
  while (ID3_Frame* victim = tag->Find(ID3FID_COMMENT, ID3FN_DESCRIPTION, "")) delete tag->RemoveFrame(victim);
  if (text.empty()) return;
  auto* frame = new ID3_Frame(ID3FID_COMMENT);
  frame->GetField(ID3FN_LANGUAGE)->Set("eng");
  frame->GetField(ID3FN_DESCRIPTION)->Set("");
  SetFieldText(frame, ID3FN_TEXT, text);
  tag->AttachFrame(frame);
}

// Where the audio begins for id3lib when it must not see a damaged ID3v2
// tag: after the size the tag's header announces (the high bits of its size
// bytes ignored), however far that is.
std::uint64_t SkippedTagEnd(FileBlocks& file) {
  unsigned char head[10];
  if (file.Read(0, head, 10) != 10) return 0;
  return 10 + ((std::uint64_t(head[6] & 0x7F) << 21) | ((head[7] & 0x7F) << 14) | ((head[8] & 0x7F) << 7) |
               (head[9] & 0x7F));
}

// id3lib need not parse the ID3v2 tag when the item's own reader has every
// text the item takes from it: id3lib is then shown the file from the end
// of the tag on, and finds there exactly what it would find after parsing
// the tag. That holds for a plain 2.3 or 2.4 tag (no extended header, no
// footer, which id3lib measures alike) followed straight by a frame header,
// when the file is at least twice the tag's size (id3lib compares the
// stream's size with a position in the whole file where it looks for a
// Xing header) and nothing is appended at the end (checked after the link:
// the readers of those tags look at the frames the ID3v2 tag gave).
bool CanSkipParsedTag(const Id3v2Scan& scan, FileBlocks& file) {
  if (!scan.present || !scan.safe || !scan.all_texts_read) return false;
  if ((scan.version != 3 && scan.version != 4) || scan.revision != 0 || (scan.flags & 0x50)) return false;
  const std::uint64_t size = file.size();
  if (size >= 0xFFFFFFFFull || size < 2 * scan.size + 256) return false;
  const int sync = file.At(scan.size), next = file.At(scan.size + 1);
  return sync == 0xFF && next >= 0xE0;
}

}  // namespace

QMZ_MediaMP3::QMZ_MediaMP3() { Init(); }

QMZ_MediaMP3::QMZ_MediaMP3(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  Init();
  if (readNow) Read();
}

QMZ_MediaMP3::~QMZ_MediaMP3() = default;

void QMZ_MediaMP3::Init() {
  ClearTagFields();
  m_eMediaType = QMZ_MEDIATYPE_MP3;
}

HRESULT QMZ_MediaMP3::Read() {
  m_eFileType = GetFileType(m_strFilePath.c_str());
  m_bTagSkipped = false;
  HRESULT hr = QMZ_E_MEDIA_BADSTREAM;
  // One opening serves the tag reader, id3lib and the stream's length.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(m_strFilePath.c_str(), "rb"), std::fclose);
  struct stat st {};
  if (file && fstat(fileno(file.get()), &st) == 0 && st.st_size >= 0) {
    Id3v2Scan scan = ScanId3v2(file.get());
    FileBlocks blocks(fileno(file.get()), static_cast<std::uint64_t>(st.st_size));
    scan.file_size = blocks.size();
    scan.stream_read = true;
    scan.stream = ReadMpegStreamLength(blocks, scan.size);
    m_bTagSkipped = scan.present && !scan.safe;
    // id3lib reads the file from base on, as if the bytes before were not there.
    std::uint64_t base = 0;
    if (m_bTagSkipped) {
      plat::LogF(plat::LogLevel::Info, "media", "%s: damaged or unsupported ID3v2 tag skipped", m_strFilePath.c_str());
      base = SkippedTagEnd(blocks);
    }
    auto link = [&](std::uint64_t from, ID3_Tag* tag) {
      Id3libBlockReader reader(blocks, from);
      tag->Link(reader, static_cast<flags_t>(ID3TT_ALL));
    };
    ID3_Tag tag;
    if (!m_bTagSkipped && CanSkipParsedTag(scan, blocks)) {
      link(scan.size, &tag);
      if (tag.GetAppendedBytes() != 0) {
        tag.Clear();
        link(0, &tag);
      }
    } else {
      link(base, &tag);
    }
    if (tag.GetMp3HeaderInfo()) hr = ReadTag(&tag, &scan);
    tag.Clear();
  }
  if (m_strTitle.empty()) SetDefaultTitle();
  m_bValid = hr >= 0;
  return hr;
}

HRESULT QMZ_MediaMP3::ReadTag(ID3_Tag* tag) {
  const Id3v2Scan scan = ScanId3v2(m_strFilePath);
  return ReadTag(tag, &scan);
}

HRESULT QMZ_MediaMP3::ReadTag(ID3_Tag* tag, const Id3v2Scan* scan) {
  if (!tag || !scan) return E_FAIL;
  // The file's size: as the read found it, else asked of the system.
  auto fileSize = [&]() -> std::optional<std::uint64_t> {
    if (scan->file_size) return scan->file_size;
    if (auto size = plat::FileSize(m_strFilePath)) return *size;
    return std::nullopt;
  };
  HRESULT hr = QMZ_E_MEDIA_BADSTREAM;
  if (const Mp3_Headerinfo* info = tag->GetMp3HeaderInfo()) {
    hr = S_OK;
    m_nBitRate = info->vbr_bitrate ? static_cast<int>(info->vbr_bitrate) : static_cast<int>(info->bitrate);
    if (m_nBitRate < 0) m_nBitRate = 0;
    m_nSampleRate = static_cast<int>(info->frequency);
    m_nDuration = static_cast<int>(info->time);
    std::string codec;
    switch (info->version) {
      case MPEGVERSION_2_5: codec = "MPEG 2.5"; break;
      case MPEGVERSION_2: codec = "MPEG 2.0"; break;
      case MPEGVERSION_1: codec = "MPEG 1.0"; break;
      default: break;
    }
    switch (info->layer) {
      case MPEGLAYER_III: codec += " layer 3"; break;
      case MPEGLAYER_II: codec += " layer 2"; break;
      case MPEGLAYER_I: codec += " layer 1"; break;
      default: break;
    }
    m_strAudioCodec = codec;
    switch (info->channelmode) {
      case MP3CHANNELMODE_STEREO: m_strChannel = "stereo"; break;
      case MP3CHANNELMODE_JOINT_STEREO: m_strChannel = "joint stereo"; break;
      case MP3CHANNELMODE_DUAL_CHANNEL: m_strChannel = "dual channel"; break;
      case MP3CHANNELMODE_SINGLE_CHANNEL: m_strChannel = "single channel"; break;
      default: m_strChannel.clear(); break;
    }
    // id3lib misses the Xing header behind a large ID3v2 tag and then takes
    // the file for one of constant bit rate: the length the first frame
    // announces is read here, wherever the tag ends.
    const std::optional<MpegStreamLength> length =
        scan->stream_read ? scan->stream : ReadMpegStreamLength(m_strFilePath, scan->size);
    if (length && length->Seconds() > 0) {
      const double seconds = length->Seconds();
      m_nDuration = seconds > 2147483647.0 ? 2147483647 : static_cast<int>(seconds);
      if (length->variable) {
        std::uint64_t bytes = length->bytes;
        if (bytes == 0)
          if (auto size = fileSize(); size && *size > scan->size) bytes = *size - scan->size;
        const double average = double(bytes) * 8 / seconds;
        if (average > 0 && average < 2147483647.0) m_nBitRate = static_cast<int>(average);
      }
    }
  }
  // The file's whole size (64-bit), not id3lib's 32-bit count.
  if (auto size = fileSize()) m_ulFileSize = static_cast<unsigned long>(*size);
  else m_ulFileSize = static_cast<unsigned long>(tag->GetFileSize());

  // Each field from the ID3v2 tag, else from what id3lib found (the ID3v1
  // tag); a field that neither holds keeps its value.
  auto text = [&](const char* id, ID3_FrameID fid, std::string* out) {
    if (auto it = scan->texts.find(id); it != scan->texts.end()) *out = it->second;
    else if (HasFrame(tag, fid)) *out = FrameText(tag, fid);
    else return false;
    return true;
  };
  std::string value;
  // "3/12": track 3 of 12.
  if (text("TRCK", ID3FID_TRACKNUM, &value)) {
    m_nTrackNumber = std::atoi(value.c_str());
    const size_t slash = value.find('/');
    m_nTrackMaxNumber = slash == std::string::npos ? 0 : std::atoi(value.c_str() + slash + 1);
  }
  text("TIT2", ID3FID_TITLE, &m_strTitle);
  text("TPE1", ID3FID_LEADARTIST, &m_strArtist);
  text("TALB", ID3FID_ALBUM, &m_strAlbum);
  text("TYER", ID3FID_YEAR, &m_strYear);
  text("TCOM", ID3FID_COMPOSER, &m_strComposer);
  text("TCOP", ID3FID_COPYRIGHT, &m_strCopyright);
  text("WCOM", ID3FID_WWWCOMMERCIALINFO, &m_strURL);
  text("TENC", ID3FID_ENCODEDBY, &m_strEncodedBy);
  if (auto it = scan->texts.find("COMM"); it != scan->texts.end()) m_strComment = it->second;
  else if (const ID3_Frame* comment = FindComment(tag)) m_strComment = FieldText(comment, ID3FN_TEXT);
  if (text("TCON", ID3FID_CONTENTTYPE, &value)) m_strGenre = DecodeId3Genre(value);
  return hr;
}

std::string QMZ_MediaMP3::get_ID3Genre(ID3_Tag* tag) {
  if (!tag || !HasFrame(tag, ID3FID_CONTENTTYPE)) return std::string();
  return DecodeId3Genre(FrameText(tag, ID3FID_CONTENTTYPE));
}

void QMZ_MediaMP3::set_ID3String(ID3_Tag* tag, long frameId, const char* text, bool replace) {
  if (!tag || !text) return;
  const auto id = static_cast<ID3_FrameID>(frameId);
  if (replace) RemoveFrames(tag, id);
  else if (HasFrame(tag, id)) return;
  auto* frame = new ID3_Frame(id);
  SetFieldText(frame, id == ID3FID_WWWCOMMERCIALINFO ? ID3FN_URL : ID3FN_TEXT, text);
  tag->AttachFrame(frame);
}

HRESULT QMZ_MediaMP3::UpdateTag(ID3_Tag* tag) {
  // An empty text removes the frame; the other frames of the tag stay.
  auto put = [&](ID3_FrameID id, const std::string& text) {
    if (text.empty()) RemoveFrames(tag, id);
    else set_ID3String(tag, id, text.c_str(), true);
  };
  put(ID3FID_TITLE, m_strTitle);
  put(ID3FID_LEADARTIST, m_strArtist);
  put(ID3FID_ALBUM, m_strAlbum);
  put(ID3FID_YEAR, m_strYear);
  ReplaceComment(tag, m_strComment);
  put(ID3FID_COMPOSER, m_strComposer);
  put(ID3FID_CONTENTTYPE, m_strGenre);
  put(ID3FID_COPYRIGHT, m_strCopyright);
  // The whole track number; 0 or less leaves the stored one as it is.
  if (m_nTrackNumber > 0) put(ID3FID_TRACKNUM, std::to_string(m_nTrackNumber));
  const flags_t written = tag->Update(static_cast<flags_t>(ID3TT_ID3));
  if (written & ID3TT_ID3V2) return S_OK;
  // With every frame gone there is no ID3v2 tag to write: id3lib removes the
  // old one instead, which is what was asked for.
  if (tag->NumFrames() == 0 && tag->GetFileName() && !ScanId3v2(tag->GetFileName()).present) return S_OK;
  return E_FAIL;
}

HRESULT QMZ_MediaMP3::Update() {
  if (!get_Editable()) return E_FAIL;
  if (HRESULT writable = CheckWritable(m_strFilePath); writable < 0) return writable;
  // The tags go through an editor of our own: id3lib does not read version
  // 2.4 and rewrites every tag as 2.3 from the frames it understands.
  Id3v2Editor editor;
  if (HRESULT hr = editor.Open(m_strFilePath); hr < 0) return hr;
  // Only what differs from the file as it is now is written.
  QMZ_MediaMP3 stored(m_strFilePath.c_str(), true);
  PutChangedTags(editor, *this, stored);
  const HRESULT hr = editor.Save();
  if (hr < 0) plat::LogF(plat::LogLevel::Warn, "media", "%s: the ID3 tag could not be written", m_strFilePath.c_str());
  return hr;
}

QMZ_Media* QMZ_MediaMP3::get_Clone(bool reread, HRESULT* hr) {
  if (reread) return QMZ_Media::get_Clone(true, hr);
  if (hr) *hr = S_OK;
  return new (std::nothrow) QMZ_MediaMP3(*this);
}

unsigned QMZ_MediaMP3::get_ID3V2Size() {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(m_strFilePath.c_str(), "rb"), std::fclose);
  if (!f) return 0;
  unsigned char head[10];
  if (std::fread(head, 1, 10, f.get()) != 10) return 0;
  std::uint64_t size = Id3v2TagSize(head);
  if (size == 0) return 0;
  if (fseeko(f.get(), 0, SEEK_END) == 0) {
    const off_t end = ftello(f.get());
    if (end >= 0 && size > static_cast<std::uint64_t>(end)) size = static_cast<std::uint64_t>(end);
  }
  return static_cast<unsigned>(size);
}

HRESULT QMZ_MediaMP3::GetLDBLyricsBuffer(unsigned char** buffer, int& size) {
  if (!buffer) return E_INVALIDARG;
  size = static_cast<int>(get_ID3V2Size()) + 256;
  *buffer = new unsigned char[static_cast<size_t>(size)]();
  if (FILE* f = std::fopen(m_strFilePath.c_str(), "rb")) {
    size_t got = std::fread(*buffer, 1, static_cast<size_t>(size), f);
    (void)got;  // a shorter file leaves the rest zero
    std::fclose(f);
  }
  return S_OK;
}

}  // namespace QMZ::Media
