// A source filter the test drives by hand: an output pin per stream that
// offers exactly the types it was given, and Push/End calls that deliver
// samples on the caller's thread.
#pragma once
#include <cstring>
#include <memory>
#include <vector>
#include "plat/media.h"
#include "plat/media_base.h"

namespace wtest {

class PushSource;

class PushPin final : public plat::media::BaseOutputPin {
 public:
  PushPin(plat::media::BaseFilter* f, plat::CriticalSection* lock, std::u16string name, std::vector<AM_MEDIA_TYPE> types)
      : BaseOutputPin(f, lock, std::move(name)), types_(std::move(types)) {}
  std::vector<AM_MEDIA_TYPE> MediaTypes() override { return types_; }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }

  // Delivers `bytes` bytes (a copy of data, or `fill` repeated) with a start time.
  HRESULT Push(REFERENCE_TIME start, size_t bytes, const BYTE* data = nullptr, BYTE fill = 0) {
    plat::ComPtr<IMediaSample> s;
    HRESULT hr = plat::media::CreateMediaSample(bytes, s.Receive());
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    if (data) std::memcpy(p, data, bytes);
    else std::memset(p, fill, bytes);
    s->SetActualDataLength(static_cast<LONG>(bytes));
    REFERENCE_TIME end = start + 1;
    s->SetTime(&start, &end);
    return Deliver(s.get());
  }
  HRESULT End() { return DeliverEndOfStream(); }

 private:
  std::vector<AM_MEDIA_TYPE> types_;
};

class PushSource final : public plat::media::BaseFilter {
 public:
  PushSource(std::vector<AM_MEDIA_TYPE> video, std::vector<AM_MEDIA_TYPE> audio) : BaseFilter(GUID_NULL, &lock_) {
    if (!video.empty()) video_ = std::make_unique<PushPin>(this, &lock_, u"Video", std::move(video));
    if (!audio.empty()) audio_ = std::make_unique<PushPin>(this, &lock_, u"Audio", std::move(audio));
  }
  int GetPinCount() override { return (video_ ? 1 : 0) + (audio_ ? 1 : 0); }
  IPin* GetPin(int i) override {
    std::vector<IPin*> pins;
    if (video_) pins.push_back(video_.get());
    if (audio_) pins.push_back(audio_.get());
    return i >= 0 && i < static_cast<int>(pins.size()) ? pins[static_cast<size_t>(i)] : nullptr;
  }
  PushPin* video() { return video_.get(); }
  PushPin* audio() { return audio_.get(); }

 private:
  plat::CriticalSection lock_;
  std::unique_ptr<PushPin> video_, audio_;
};

}  // namespace wtest
