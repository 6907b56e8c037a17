// Video and portable-video items: their properties come from the conversion
// control that the main program has loaded (see QMZ_VideoConverter.h).
#include <atomic>
#include <cstring>
#include <exception>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Media/QMZ_VideoConverter.h"
#include "plat/debug.h"
#include "plat/library.h"

namespace QMZ::Media {

namespace {

std::atomic<QMZ_VideoConverterQuery> g_query{nullptr};

// The process-wide entry points. Each changes only from unset to its
// resolved address; a name that did not resolve is tried again next time.
struct EntryPoints {
  std::atomic<void*> fn[8] = {};
  std::atomic<QMZ_VideoConverterBinding*> firstBinding{nullptr};
};
EntryPoints g_entries;

constexpr const char* kFilmshiftNames[7] = {
    "InitializeFilmshiftDll",          "ConvertFile",
    "GetTranscodingPos",               "StopTranscoding",
    "SetMarkModelTypeMotionPictureFile", "GetMarkModelTypeMotionPictureFile",
    "GetMotionPictureFileInfo"};
constexpr int kGetMark = 5;
constexpr int kGetInfo = 6;
constexpr int kCheckCodec = 7;

// Asks the main window for its binding and binds the entry points; null when
// there is none.
QMZ_VideoConverterBinding* FindConverter() {
  QMZ_VideoConverterQuery query = g_query.load();
  if (!query) return nullptr;
  QMZ_VideoConverterBinding* binding = query();
  if (!binding) return nullptr;
  QMZ_VideoConverterBinding* expected = nullptr;
  g_entries.firstBinding.compare_exchange_strong(expected, binding);
  for (int i = 0; i < 7; ++i) {
    if (binding->hFilmshiftDll && !g_entries.fn[i].load()) {
      if (void* p = plat::SymbolOf(binding->hFilmshiftDll, kFilmshiftNames[i])) g_entries.fn[i].store(p);
    }
  }
  if (binding->hKW_AVI && !g_entries.fn[kCheckCodec].load()) {
    if (void* p = plat::SymbolOf(binding->hKW_AVI, "kw_Check_AVICodec")) g_entries.fn[kCheckCodec].store(p);
  }
  return binding;
}

HRESULT CallGetInfo(const char* path, MotionPictureFileInfo* info) {
  auto fn = reinterpret_cast<PFN_GetMotionPictureFileInfo>(g_entries.fn[kGetInfo].load());
  if (!fn) return E_FAIL;
  try {
    std::string copy(path);
    return fn(copy.data(), info) ? S_OK : E_FAIL;
  } catch (...) {
    plat::LogF(plat::LogLevel::Warn, "media", "conversion control failed on %s", path);
    return E_FAIL;
  }
}

// The model mark of a converted file; empty when there is none. The control
// copies the mark without a length limit, so it gets a large buffer and any
// text of 100 characters or more is refused.
std::string CallGetMark(const char* path) {
  auto fn = reinterpret_cast<PFN_GetMarkModelTypeMotionPictureFile>(g_entries.fn[kGetMark].load());
  if (!fn) return std::string();
  std::string buffer(4096, '\0');
  try {
    if (!fn(path, buffer.data())) return std::string();
  } catch (...) {
    return std::string();
  }
  size_t len = strnlen(buffer.data(), buffer.size());
  if (len >= 100) {
    plat::LogF(plat::LogLevel::Warn, "media", "%s: model mark of %zu characters refused (at most 99)", path, len);
    return std::string();
  }
  return std::string(buffer.data(), len);
}

std::string BoundedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

void QMZ_SetVideoConverterQuery(QMZ_VideoConverterQuery query) { g_query.store(query); }

// Shared by the video and portable-video items: fills the stream fields from
// the conversion control. 0 without a binding or control.
static HRESULT ReadMotionPicture(QMZ_VideoConverterBinding* binding, const std::string& path,
                                 MotionPictureFileInfo* info) {
  std::memset(info, 0, sizeof *info);
  if (!binding->hFilmshiftDll) return S_OK;
  return CallGetInfo(path.c_str(), info);
}

#define QMZ_COPY_MOTION_INFO(info)                                              \
  do {                                                                          \
    m_strVideoCodec = BoundedText((info).szVideoCodec, sizeof (info).szVideoCodec); \
    m_nMicroSecPerFrame = (info).nMicroSecPerFrame;                             \
    m_nDuration = (info).nDuration;                                             \
    m_nVideoBitRate = (info).nVideoBitRate;                                     \
    m_nScreenWidth = (info).wWidth;                                             \
    m_nScreenHeight = (info).wHeight;                                           \
    m_strAudioCodec = BoundedText((info).szAudioCodec, sizeof (info).szAudioCodec); \
    m_nBitRate = (info).nAudioBitRate;                                          \
    m_nSampleRate = (info).nSampleRate;                                         \
  } while (0)

// ---- motion picture --------------------------------------------------------

void QMZ_MediaMPF::Init() {
  m_eMediaType = QMZ_MEDIATYPE_MPF;
  m_eFileType = GetFileType(m_strFilePath.c_str());
}

QMZ_MediaMPF::QMZ_MediaMPF() { Init(); }

QMZ_MediaMPF::QMZ_MediaMPF(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  Init();
  if (readNow) Read();
}

QMZ_MediaMPF::~QMZ_MediaMPF() { Final(); }

HRESULT QMZ_MediaMPF::Read() {
  if (m_strTitle.empty()) SetDefaultTitle();
  QMZ_VideoConverterBinding* binding = FindConverter();
  if (!binding) return S_OK;
  MotionPictureFileInfo info;
  HRESULT hr = ReadMotionPicture(binding, m_strFilePath, &info);
  if (hr >= 0) QMZ_COPY_MOTION_INFO(info);
  return hr;
}

HRESULT QMZ_MediaMPF::Update() { return S_OK; }

// ---- portable video ----------------------------------------------------------

void QMZ_MediaQVX::Init() {
  m_eMediaType = QMZ_MEDIATYPE_QVX;
  m_eFileType = GetFileType(m_strFilePath.c_str());
}

QMZ_MediaQVX::QMZ_MediaQVX() { Init(); }

QMZ_MediaQVX::QMZ_MediaQVX(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  Init();
  if (readNow) Read();
}

QMZ_MediaQVX::~QMZ_MediaQVX() { Final(); }

HRESULT QMZ_MediaQVX::Read() {
  m_eFileType = GetFileType(m_strFilePath.c_str());
  if (m_strTitle.empty()) SetDefaultTitle();
  QMZ_VideoConverterBinding* binding = FindConverter();
  if (!binding) return S_OK;
  m_strComment = binding->hFilmshiftDll ? CallGetMark(m_strFilePath.c_str()) : std::string();
  MotionPictureFileInfo info;
  HRESULT hr = ReadMotionPicture(binding, m_strFilePath, &info);
  if (hr >= 0) QMZ_COPY_MOTION_INFO(info);
  return hr;
}

HRESULT QMZ_MediaQVX::Update() { return S_OK; }

}  // namespace QMZ::Media
