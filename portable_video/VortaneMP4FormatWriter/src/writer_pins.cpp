// The writer's input pins: which types they accept, and their sample and
// end-of-stream paths into the filter.
#include <cstdlib>
#include "plat/debug.h"
#include "writer_filter.h"

namespace vortane {

namespace {

constexpr DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// Both limits are inclusive, so 16 and 4096 pass. The height is taken without its sign because a
// top-down bitmap has a negative biHeight: -240 counts as 240. YUV sides must also be even, as
// chroma is shared between neighbouring pixels.
bool UsableSize(const BITMAPINFOHEADER& h, bool yuv) {
  const int w = h.biWidth, ht = std::abs(h.biHeight);
  if (w < 16 || ht < 16 || w > 4096 || ht > 4096) return false;
  return !yuv || ((w % 2) == 0 && (ht % 2) == 0);
}

}  // namespace

VideoInputPin::VideoInputPin(WriterFilter* filter, plat::CriticalSection* lock)
    : BaseInputPin(filter, lock, u"Video In"), owner_(filter) {}

// RGB24 is accepted whatever was requested; YV12 and YUY2 pass only while requested_ names that
// same format.
HRESULT VideoInputPin::CheckMediaType(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (mt->majortype != MEDIATYPE_Video) return E_FAIL;
  BITMAPINFOHEADER h;
  if (!plat::media::VideoHeaderOf(*mt, &h)) return E_FAIL;
  if (mt->subtype == MEDIASUBTYPE_RGB24) {
    plat::OutputDebugString("CheckMedaiType() - MEDIASUBTYPE_RGB24");
    // A picture this small or this large cannot be converted.
    return UsableSize(h, false) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  const DWORD fourcc = h.biCompression;
  if ((fourcc != kYV12 && fourcc != kYUY2) || fourcc != requested_.load()) return E_FAIL;
  // The subtype must agree with biCompression, because SetMediaType later rebuilds subtype_ from
  // biCompression alone.
  if (mt->subtype != FourCCGuid(fourcc)) return E_FAIL;
  return UsableSize(h, true) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoInputPin::SetMediaType(const AM_MEDIA_TYPE* mt) {
  HRESULT hr = BaseInputPin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  // Relies on the type having passed CheckMediaType, which reads the header with the same call and
  // checks the result.
  plat::media::VideoHeaderOf(*mt, &header_);
  subtype_ = mt->subtype == MEDIASUBTYPE_RGB24 ? MEDIASUBTYPE_RGB24 : FourCCGuid(header_.biCompression);
  return S_OK;
}

BITMAPINFOHEADER VideoInputPin::header() const {
  std::lock_guard<plat::CriticalSection> g(*lock_);
  return header_;
}

GUID VideoInputPin::subtype() const {
  std::lock_guard<plat::CriticalSection> g(*lock_);
  return subtype_;
}

HRESULT VideoInputPin::Receive(IMediaSample* sample) {
  // The result of ReceiveVideo is not passed upstream; a null sample is skipped and also answers
  // S_OK.
  if (sample) owner_->ReceiveVideo(sample);
  return S_OK;
}

HRESULT VideoInputPin::EndOfStream() {
  // True names the video stream; the audio pin passes false. If the filter reports failure, the
  // base class is not told of the end and the caller still gets S_OK.
  HRESULT hr = owner_->EndOfStreamFrom(true);
  if (FAILED(hr)) return S_OK;
  return BaseInputPin::EndOfStream();
}

AudioInputPin::AudioInputPin(WriterFilter* filter, plat::CriticalSection* lock)
    : BaseInputPin(filter, lock, u"Audio In"), owner_(filter) {}

void AudioInputPin::SetAcceptedRate(int hz) {
  std::lock_guard<plat::CriticalSection> g(*lock_);
  rate_ = hz;
}

HRESULT AudioInputPin::CheckMediaType(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  WAVEFORMATEX wf;
  if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM || !plat::media::WaveFormatOf(*mt, &wf))
    return E_FAIL;
  int rate = 0;
  {
    // The lock covers only the copy of rate_, which SetAcceptedRate may change from outside; the
    // checks below all use that one value.
    std::lock_guard<plat::CriticalSection> g(*lock_);
    rate = rate_;
  }
  // MP3 frames of 1152 samples exist only at the MPEG-1 rates.
  const bool mpeg1 = rate == 32000 || rate == 44100 || rate == 48000;
  // Matching the accepted rate is not enough: with rate_ at 22050, a 22050 Hz stream is still
  // refused.
  if (wf.wBitsPerSample != 16 || static_cast<int>(wf.nSamplesPerSec) != rate || wf.nChannels != 2 || !mpeg1)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AudioInputPin::Receive(IMediaSample* sample) {
  if (sample) owner_->ReceiveAudio(sample);
  return S_OK;
}

HRESULT AudioInputPin::EndOfStream() {
  HRESULT hr = owner_->EndOfStreamFrom(false);
  if (FAILED(hr)) return S_OK;
  return BaseInputPin::EndOfStream();
}

}  // namespace vortane
