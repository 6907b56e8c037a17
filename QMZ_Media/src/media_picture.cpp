/*
 * Reads the pixel size and length of a picture file into its item. Both constructors run Init,
 * Read goes through LoadPicture, and m_picture holds the result of the latest load.
 */
#include <new>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "picture_size.h"
#include "plat/debug.h"

namespace QMZ::Media {

void QMZ_MediaSPF::Init() {
  ClearTagFields();
  m_eMediaType = QMZ_MEDIATYPE_SPF;
}

QMZ_MediaSPF::QMZ_MediaSPF() { Init(); }

QMZ_MediaSPF::QMZ_MediaSPF(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  // Init has to come before Read: it clears the tag fields, and Read then fills in a default title
  // where none is set.
  Init();
  if (readNow) Read();
}

// The picture loader is never shared: a copy starts without a loaded picture.
QMZ_MediaSPF::QMZ_MediaSPF(const QMZ_MediaSPF& other) : QMZ_Media(other) {}

QMZ_MediaSPF& QMZ_MediaSPF::operator=(const QMZ_MediaSPF& other) {
  QMZ_Media::operator=(other);
  m_picture = PictureInfo();
  return *this;
}

QMZ_MediaSPF::~QMZ_MediaSPF() { Final(); }

bool QMZ_MediaSPF::LoadPicture() {
  m_picture = PictureInfo();
  PictureSize size;
  std::string error;
  if (!ReadPictureSize(m_strFilePath, &size, &error)) {
    plat::LogF(plat::LogLevel::Warn, "media", "picture %s: %s", m_strFilePath.c_str(), error.c_str());
    // A failed load still records the length that was reported, but not the width and height.
    m_picture.length = static_cast<unsigned long>(size.length);
    return false;
  }
  m_picture.width = size.width;
  m_picture.height = size.height;
  m_picture.length = static_cast<unsigned long>(size.length);
  m_picture.loaded = true;
  return true;
}

HRESULT QMZ_MediaSPF::Read() {
  m_eFileType = GetFileType(m_strFilePath.c_str());
  if (m_strTitle.empty()) SetDefaultTitle();
  // A picture that cannot be read leaves the screen size as it was, and Read still succeeds.
  if (LoadPicture()) {
    m_nScreenWidth = m_picture.width;
    m_nScreenHeight = m_picture.height;
  }
  return S_OK;
}

HRESULT QMZ_MediaSPF::Update() { return S_OK; }

}  // namespace QMZ::Media
