// The system reference clock and the plain media sample.
#include <atomic>
#include <ctime>
#include <new>
#include <vector>
#include "plat/media.h"

namespace plat::media {

namespace {

class SystemClock final : public IReferenceClock {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
      *ppv = static_cast<IReferenceClock*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Reads a clock that setting the time of day does not move. Seconds and nanoseconds are joined
  // into 100-ns units: 2 s and 500,000,000 ns give 20,000,000 + 5,000,000 = 25,000,000.
  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (!time) return E_POINTER;
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return E_FAIL;
    *time = static_cast<REFERENCE_TIME>(ts.tv_sec) * UNITS + ts.tv_nsec / 100;
    return S_OK;
  }

 private:
  // Starts at zero; CreateSystemClock adds the caller's first reference.
  std::atomic<ULONG> refs_{0};
};

// A buffer of fixed size with a data length and optional times. The buffer belongs to the sample,
// so a pointer from GetPointer is good only while a reference is held.
class Sample final : public IMediaSample {
 public:
  explicit Sample(size_t bytes) : data_(bytes) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = data_.data();
    return S_OK;
  }
  // The cast cannot overflow, because CreateMediaSample refuses sizes above the largest LONG.
  LONG GetSize() override { return static_cast<LONG>(data_.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
    if (!start || !end) return E_POINTER;
    if (!has_time_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    *end = end_;
    return S_OK;
  }
  // A null start removes the times, after which GetTime fails. A start without an end gets the
  // shortest span, one unit: start 500 gives end 501.
  HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) override {
    if (!start) {
      has_time_ = false;
      return S_OK;
    }
    has_time_ = true;
    start_ = *start;
    end_ = end ? *end : *start + 1;
    return S_OK;
  }
  LONG GetActualDataLength() override { return length_; }
  HRESULT SetActualDataLength(LONG length) override {
    // Valid lengths run from 0 to the full buffer size, both included.
    if (length < 0 || static_cast<size_t>(length) > data_.size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
  }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }

 private:
  std::atomic<ULONG> refs_{0};
  std::vector<BYTE> data_;
  // Stays 0 until SetActualDataLength is called, even though the buffer already has its full size.
  LONG length_ = 0;
  bool has_time_ = false;
  REFERENCE_TIME start_ = 0, end_ = 0;
};

}  // namespace

HRESULT CreateSystemClock(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  auto* c = new (std::nothrow) SystemClock();
  if (!c) return E_OUTOFMEMORY;
  c->AddRef();
  *clock = c;
  return S_OK;
}

HRESULT CreateMediaSample(size_t bytes, IMediaSample** sample) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  // 0x7FFFFFFF is the largest LONG, the type in which GetSize and the data length are expressed.
  if (bytes > 0x7FFFFFFF) return E_INVALIDARG;
  Sample* s = nullptr;
  // Both the object and its buffer are allocated here, and a shortage in either arrives as
  // bad_alloc. If the buffer fails, the language frees the object's memory.
  try {
    s = new Sample(bytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  s->AddRef();
  *sample = s;
  return S_OK;
}

}  // namespace plat::media
