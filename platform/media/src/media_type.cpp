/*
 * Builds media types for uncompressed video and PCM audio, reads the headers back out of their
 * format blocks, and works out picture sizes. The picture code rests on PictureLayout: the size
 * functions take compression and bit depth from it, and the video builders put the resulting size
 * into both the media type and the bitmap header. The readers compare the format type, then the
 * block's length, before they copy. A subtype with no known layout yields a size of 0 and no
 * error.
 */
#include <cstring>
#include "plat/media.h"

namespace plat::media {

namespace {

template <typename T>
bool ReadBlock(const AM_MEDIA_TYPE& mt, size_t offset, T* out) {
  // The whole of T must fit behind the offset. A 40-byte bitmap header at byte 72 needs a block of
  // 112 bytes, so one of 100 is refused and *out stays as it was.
  if (mt.format.size() < offset + sizeof(T)) return false;
  std::memcpy(out, mt.format.data() + offset, sizeof(T));
  return true;
}

// The four-character code and bits per pixel of a picture subtype.
bool PictureLayout(const GUID& subtype, DWORD* compression, WORD* bits) {
  DWORD fourcc = 0;
  if (subtype == MEDIASUBTYPE_RGB24) {
    *compression = BI_RGB;
    *bits = 24;
    return true;
  }
  if (subtype == MEDIASUBTYPE_RGB32) {
    *compression = BI_RGB;
    *bits = 32;
    return true;
  }
  // On false the outputs may be half set: an unlisted four-character code still reaches
  // *compression, while *bits keeps the caller's value. Callers therefore start both at 0.
  if (!IsFourCCGuid(subtype, &fourcc)) return false;
  *compression = fourcc;
  if (fourcc == MAKEFOURCC('Y', 'U', 'Y', '2') || fourcc == MAKEFOURCC('U', 'Y', 'V', 'Y') ||
      fourcc == MAKEFOURCC('Y', 'V', 'Y', 'U')) {
    *bits = 16;
    return true;
  }
  if (fourcc == MAKEFOURCC('Y', 'V', '1', '2') || fourcc == MAKEFOURCC('I', '4', '2', '0') ||
      fourcc == MAKEFOURCC('I', 'Y', 'U', 'V')) {
    *bits = 12;
    return true;
  }
  return false;
}

BITMAPINFOHEADER PictureHeader(const GUID& subtype, int width, int height, bool top_down) {
  BITMAPINFOHEADER h;
  DWORD compression = 0;
  WORD bits = 0;
  PictureLayout(subtype, &compression, &bits);
  h.biWidth = width;
  // A negative height marks top-down rows, which applies to RGB alone; for YUV subtypes top_down
  // has no effect. The size below is taken from the unsigned height, as PictureBytes returns 0 for
  // a negative one.
  h.biHeight = (top_down && compression == BI_RGB) ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  h.biSizeImage = static_cast<DWORD>(PictureBytes(subtype, width, height));
  return h;
}

AM_MEDIA_TYPE VideoTypeShell(const GUID& subtype, int width, int height) {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = static_cast<ULONG>(PictureBytes(subtype, width, height));
  return mt;
}

}  // namespace

bool VideoHeaderOf(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* out) {
  if (mt.formattype == FORMAT_VideoInfo) return ReadBlock(mt, offsetof(VIDEOINFOHEADER, bmiHeader), out);
  if (mt.formattype == FORMAT_VideoInfo2) return ReadBlock(mt, offsetof(VIDEOINFOHEADER2, bmiHeader), out);
  return false;
}

bool WaveFormatOf(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out) {
  if (mt.formattype != FORMAT_WaveFormatEx) return false;
  return ReadBlock(mt, 0, out);
}

AM_MEDIA_TYPE MakeVideoType(const GUID& subtype, int width, int height, REFERENCE_TIME frame_time,
                            bool top_down) {
  AM_MEDIA_TYPE mt = VideoTypeShell(subtype, width, height);
  VIDEOINFOHEADER vih;
  vih.rcSource = RECT{0, 0, width, height};
  vih.rcTarget = vih.rcSource;
  vih.AvgTimePerFrame = frame_time;
  vih.bmiHeader = PictureHeader(subtype, width, height, top_down);
  mt.formattype = FORMAT_VideoInfo;
  mt.SetFormat(vih);
  return mt;
}

AM_MEDIA_TYPE MakeVideoType2(const GUID& subtype, int width, int height, REFERENCE_TIME frame_time,
                             bool top_down) {
  AM_MEDIA_TYPE mt = VideoTypeShell(subtype, width, height);
  VIDEOINFOHEADER2 vih;
  vih.rcSource = RECT{0, 0, width, height};
  vih.rcTarget = vih.rcSource;
  vih.AvgTimePerFrame = frame_time;
  vih.dwPictAspectRatioX = static_cast<DWORD>(width);
  vih.dwPictAspectRatioY = static_cast<DWORD>(height);
  vih.bmiHeader = PictureHeader(subtype, width, height, top_down);
  mt.formattype = FORMAT_VideoInfo2;
  mt.SetFormat(vih);
  return mt;
}

AM_MEDIA_TYPE MakePcmType(int rate, int channels, int bits) {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = static_cast<ULONG>(channels * bits / 8);
  WAVEFORMATEX wf;
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = static_cast<WORD>(channels);
  wf.nSamplesPerSec = static_cast<DWORD>(rate);
  wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  // Needs the two fields set above: 44100 Hz in 16-bit stereo has blocks of 4 bytes, so 176400
  // bytes per second.
  wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
  wf.wBitsPerSample = static_cast<WORD>(bits);
  mt.formattype = FORMAT_WaveFormatEx;
  mt.SetFormat(wf);
  return mt;
}

int RowBytes(const GUID& subtype, int width) {
  DWORD compression = 0;
  WORD bits = 0;
  if (!PictureLayout(subtype, &compression, &bits)) return 0;
  // RGB rows are padded to a multiple of 4 bytes: 175 pixels at 24 bits are 525 bytes, rounded up
  // to 528.
  if (compression == BI_RGB) return ((width * bits / 8) + 3) & ~3;
  if (bits == 16) return width * 2;
  // The 12-bit formats are planar, so this is a row of the luma plane; PictureBytes adds the
  // chroma planes itself.
  return width;
}

int PictureBytes(const GUID& subtype, int width, int height) {
  DWORD compression = 0;
  WORD bits = 0;
  if (!PictureLayout(subtype, &compression, &bits) || width <= 0 || height <= 0) return 0;
  // One full luma plane and two chroma planes halved both ways: 176x144 gives 25344 + 2 * 6336 =
  // 38016. Odd sizes round down in the chroma planes.
  if (bits == 12) return width * height + 2 * ((width / 2) * (height / 2));
  return RowBytes(subtype, width) * height;
}

std::string SubtypeName(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return "RGB24";
  if (subtype == MEDIASUBTYPE_RGB32) return "RGB32";
  if (subtype == MEDIASUBTYPE_PCM) return "PCM";
  DWORD fourcc = 0;
  // Smaller codes have zero upper bytes and would put NUL characters into the name, so they are
  // printed as a GUID.
  if (IsFourCCGuid(subtype, &fourcc) && fourcc > 0xFFFF) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((fourcc >> (8 * i)) & 0xFF));
    return s;
  }
  return GuidToString(subtype);
}

}  // namespace plat::media
