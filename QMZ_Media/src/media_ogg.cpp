// Ogg Vorbis items: stream properties and comments through vorbisfile; the
// comments are written back by rewriting the comment header.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <vorbis/vorbisfile.h>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Media/QMZ_MediaString.h"
#include "id3_header.h"
#include "ogg_comments.h"
#include "ogg_vcedit.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "write_check.h"
#include "plat/text.h"

namespace QMZ::Media {

namespace {

size_t ReadCb(void* ptr, size_t size, size_t n, void* f) { return std::fread(ptr, size, n, static_cast<FILE*>(f)); }
int SeekCb(void* f, ogg_int64_t off, int whence) { return fseeko(static_cast<FILE*>(f), static_cast<off_t>(off), whence); }
int CloseCb(void* f) { return std::fclose(static_cast<FILE*>(f)); }
long TellCb(void* f) { return static_cast<long>(ftello(static_cast<FILE*>(f))); }
const ov_callbacks kCallbacks = {ReadCb, SeekCb, CloseCb, TellCb};

// An open vorbisfile state that owns its file and clears itself.
class VorbisFile {
 public:
  // 0, QMZ_E_MEDIA_CANTOPEN when the file cannot be opened, or
  // QMZ_E_MEDIA_BADSTREAM when it is no Ogg Vorbis file.
  HRESULT Open(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return QMZ_E_MEDIA_CANTOPEN;
    if (ov_open_callbacks(f, &vf_, nullptr, 0, kCallbacks) < 0) {
      std::fclose(f);  // vorbisfile leaves a file it refused open
      return QMZ_E_MEDIA_BADSTREAM;
    }
    open_ = true;
    return S_OK;
  }
  ~VorbisFile() {
    if (open_) ov_clear(&vf_);
  }
  OggVorbis_File* get() { return &vf_; }

 private:
  OggVorbis_File vf_{};
  bool open_ = false;
};

int ClampSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return seconds > 2147483647.0 ? 2147483647 : static_cast<int>(seconds);
}

}  // namespace

QMZ_MediaOGG::QMZ_MediaOGG() {
  m_eMediaType = QMZ_MEDIATYPE_OGG;
  m_extra.reserve(100);
}

QMZ_MediaOGG::QMZ_MediaOGG(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  m_eMediaType = QMZ_MEDIATYPE_OGG;
  if (readNow) Read();
}

QMZ_MediaOGG::~QMZ_MediaOGG() = default;

HRESULT QMZ_MediaOGG::Read() {
  m_eFileType = GetFileType(m_strFilePath.c_str());
  // One opening serves both: vorbisfile's opening (headers, codebooks, the
  // search for the last page) is most of the cost of a read.
  VorbisFile vf;
  HRESULT hr = vf.Open(m_strFilePath);
  if (hr >= 0) {
    TakeHeaderInfo(vf.get());
    m_extra.clear();
    m_extra.reserve(100);
    TakeComments(vf.get());
    hr = 1;
  }
  if (m_strTitle.empty()) SetDefaultTitle();
  m_bValid = hr >= 0;
  return hr;
}

HRESULT QMZ_MediaOGG::ReadHeaderInfo() {
  VorbisFile vf;
  HRESULT hr = vf.Open(m_strFilePath);
  if (hr < 0) return hr;
  TakeHeaderInfo(vf.get());
  return S_OK;
}

void QMZ_MediaOGG::TakeHeaderInfo(OggVorbis_File* file) {
  m_nDuration = ClampSeconds(ov_time_total(file, -1));
  if (vorbis_info* info = ov_info(file, -1)) {
    m_nSampleRate = static_cast<int>(info->rate);
    switch (info->channels) {
      case 1: m_strChannel = "mono"; break;
      case 2: m_strChannel = "stereo"; break;
      case 6: m_strChannel = "5.1 channel"; break;
      case 8: m_strChannel = "7.1 channel"; break;
      default: break;
    }
  }
  long bitrate = ov_bitrate(file, -1);
  m_nBitRate = bitrate > 0 ? static_cast<int>(bitrate) : 0;
}

namespace {
// The mapped comment keys.
constexpr const char* kKeys[11] = {"TITLE",       "ARTIST",   "ALBUM",     "GENRE", "COMMENT",  "DATE",
                                   "TRACKNUMBER", "COMPOSER", "COPYRIGHT", "URL",   "ENCODEDBY"};
// The keys writers use for the number of tracks; the first is written.
constexpr const char* kTotalKeys[2] = {"TRACKTOTAL", "TOTALTRACKS"};

bool IsTrackTotalKey(std::string_view key) {
  for (const char* k : kTotalKeys)
    if (plat::EqualsNoCaseAscii(key, k)) return true;
  return false;
}
}  // namespace

HRESULT QMZ_MediaOGG::Ogg_Tag_Read_File_Tag() {
  m_extra.clear();
  m_extra.reserve(100);
  VorbisFile vf;
  if (vf.Open(m_strFilePath) < 0) return E_FAIL;
  TakeComments(vf.get());
  return 1;
}

void QMZ_MediaOGG::TakeComments(OggVorbis_File* file) {
  m_nDuration = ClampSeconds(ov_time_total(file, -1));
  std::string* fields[] = {&m_strTitle,   &m_strArtist,    &m_strAlbum, &m_strGenre,
                           &m_strComment, &m_strYear,      nullptr,     &m_strComposer,
                           &m_strCopyright, &m_strURL,     &m_strEncodedBy};
  vorbis_comment* vc = ov_comment(file, -1);
  for (int i = 0; vc && i < vc->comments; ++i) {
    if (!vc->user_comments[i] || vc->comment_lengths[i] < 0) continue;
    const std::string comment(vc->user_comments[i], static_cast<size_t>(vc->comment_lengths[i]));
    // The key runs to the first "="; the value is everything after it.
    const size_t eq = comment.find('=');
    const std::string key = eq == std::string::npos ? std::string() : TrimString(comment.substr(0, eq), " ");
    const std::string value = eq == std::string::npos ? std::string() : comment.substr(eq + 1);
    int mapped = -1;
    for (int k = 0; k < 11 && !key.empty(); ++k)
      if (plat::EqualsNoCaseAscii(key, kKeys[k])) mapped = k;
    if (mapped < 0) {
      // Kept whole, as the file holds it.
      m_extra.push_back(comment);
      if (IsTrackTotalKey(key) && !value.empty()) m_nTrackMaxNumber = std::atoi(value.c_str());
      continue;
    }
    if (value.empty()) continue;
    if (mapped == 6) {
      // "3/12": track 3 of 12.
      m_nTrackNumber = std::atoi(value.c_str());
      if (const size_t slash = value.find('/'); slash != std::string::npos)
        m_nTrackMaxNumber = std::atoi(value.c_str() + slash + 1);
      continue;
    }
    char* text = nullptr;
    if (Utf8ToAnsi(value.c_str(), &text) >= 0) {
      *fields[mapped] = text;
      delete[] text;
    }
  }
}

HRESULT QMZ_MediaOGG::Update() {
  if (!get_Editable()) return E_FAIL;
  return Ogg_Tag_Write_File_Tag();
}

HRESULT QMZ_MediaOGG::Ogg_Tag_Write_File_Tag() {
  m_strLastError.clear();
  if (HRESULT writable = CheckWritable(m_strFilePath); writable < 0) return writable;
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(m_strFilePath.c_str(), "rb"), std::fclose);
  if (!in) return E_FAIL;

  // A leading ID3v2 tag is carried over unchanged in front of the Ogg data.
  std::vector<unsigned char> prefix;
  unsigned char head[10];
  if (std::fread(head, 1, 10, in.get()) == 10 && Id3v2TagSize(head) > 0) {
    const std::uint64_t length = std::uint64_t(Id3v2TagSize(head)) + 10 + ((head[5] & 0x10) ? 10 : 0);
    if (auto size = plat::FileSize(m_strFilePath); size && length < *size) {
      prefix.resize(static_cast<size_t>(length));
      if (fseeko(in.get(), 0, SEEK_SET) != 0 || std::fread(prefix.data(), 1, prefix.size(), in.get()) != prefix.size())
        return E_FAIL;
    }
  }
  if (fseeko(in.get(), static_cast<off_t>(prefix.size()), SEEK_SET) != 0) return E_FAIL;

  QMZ_OGG_VCEdit state;
  if (!state.Open(in.get())) {
    m_strLastError = state.LastError();
    return E_FAIL;
  }

  // Only the fields that differ from the file as it is now are written;
  // every other comment stays as the file holds it. An emptied field takes
  // its comment away.
  QMZ_MediaOGG stored(m_strFilePath.c_str(), true);
  std::vector<OggFieldChange> changes;
  auto change = [&](std::vector<std::string> keys, const std::string& value) {
    char* utf8 = nullptr;
    if (AnsiToUtf8(value.c_str(), &utf8) < 0) return;  // text that cannot be written is left as it was
    changes.push_back(OggFieldChange{std::move(keys), utf8});
    delete[] utf8;
  };
  const std::string QMZ_MediaOGG::*fields[] = {&QMZ_MediaOGG::m_strTitle,     &QMZ_MediaOGG::m_strArtist,
                                               &QMZ_MediaOGG::m_strAlbum,     &QMZ_MediaOGG::m_strGenre,
                                               &QMZ_MediaOGG::m_strComment,   &QMZ_MediaOGG::m_strYear,
                                               nullptr,                       &QMZ_MediaOGG::m_strComposer,
                                               &QMZ_MediaOGG::m_strCopyright, &QMZ_MediaOGG::m_strURL,
                                               &QMZ_MediaOGG::m_strEncodedBy};
  for (int k = 0; k < 11; ++k)
    if (fields[k] && this->*fields[k] != stored.*fields[k]) change({kKeys[k]}, this->*fields[k]);
  if (m_nTrackNumber != stored.m_nTrackNumber || m_nTrackMaxNumber != stored.m_nTrackMaxNumber) {
    // The number alone; the total beside it, in place of any older one.
    change({kKeys[6]}, m_nTrackNumber > 0 ? std::to_string(m_nTrackNumber) : std::string());
    change({kTotalKeys[0], kTotalKeys[1]}, m_nTrackMaxNumber > 0 ? std::to_string(m_nTrackMaxNumber) : std::string());
  }
  if (changes.empty()) return S_OK;
  const std::vector<std::string> comments = RewriteOggComments(state.Comments(), changes);

  // The new file is written beside the old one and renamed over it.
  plat::AtomicFile out;
  if (auto st = out.Open(m_strFilePath); !st) {
    m_strLastError = st.error().message;
    return ErrorHr(st.error());
  }
  if (!prefix.empty() && !out.Write(prefix.data(), prefix.size())) {
    m_strLastError = "Error writing stream to output. Output stream may be corrupted or truncated.";
    return E_FAIL;
  }
  if (!state.Write(comments, out)) {
    m_strLastError = state.LastError();
    return E_FAIL;
  }
  in.reset();
  if (auto st = out.Commit(); !st) {
    m_strLastError = st.error().message;
    return ErrorHr(st.error());
  }
  return S_OK;
}

QMZ_Media* QMZ_MediaOGG::get_Clone(bool reread, HRESULT* hr) {
  if (reread) return QMZ_Media::get_Clone(true, hr);
  if (hr) *hr = S_OK;
  return new (std::nothrow) QMZ_MediaOGG(*this);
}

}  // namespace QMZ::Media
