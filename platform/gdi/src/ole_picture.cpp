// The OLE stand-ins over the picture object: a read-only stream over a
// global memory block, OleLoadPicture and IPicture.
#include <atomic>
#include <cstring>
#include <vector>
#include "plat/debug.h"
#include "plat/picture.h"

namespace {

// Lets picture data held in global memory or another stream be decoded and drawn through COM-style
// interfaces. CreateStreamOnHGlobal wraps a block in a stream, OleLoadPicture reads bytes from a
// stream and decodes them, and the resulting IPicture forwards size and drawing calls to the
// shared picture. Both classes start with one reference, owned by the caller, and delete
// themselves when Release drops the last.
class MemoryStream final : public IStream {
 public:
  MemoryStream(HGLOBAL mem, bool owns) : mem_(mem), owns_(owns), size_(GlobalSize(mem)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // Kept in a local because refs_ no longer exists after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Read(void* buf, ULONG n, ULONG* read) override {
    if (!buf && n) return E_POINTER;
    // Reads stop at the end and still succeed: with size 100 and position 90, asking for 20 gives
    // 10, and at the end gives 0. Callers must compare the count.
    std::size_t take = pos_ < size_ ? std::min<std::size_t>(n, size_ - pos_) : 0;
    if (take) {
      const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(mem_));
      if (!bytes) return STG_E_READFAULT;
      std::memcpy(buf, bytes + pos_, take);
      GlobalUnlock(mem_);
    }
    pos_ += take;
    if (read) *read = static_cast<ULONG>(take);
    return S_OK;
  }
  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* new_pos) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(size_); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG to = base + move;
    // Only positions before the start are refused. One past the end is kept, and Read then returns
    // 0 bytes.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::size_t>(to);
    if (new_pos) *new_pos = static_cast<ULONGLONG>(to);
    return S_OK;
  }
  HRESULT GetSize(ULONGLONG* size) override {
    if (!size) return E_POINTER;
    *size = size_;
    return S_OK;
  }

 private:
  // Private, so the stream can't live on the stack and goes away only through Release.
  ~MemoryStream() {
    if (owns_) GlobalFree(mem_);
  }
  std::atomic<ULONG> refs_{1};
  HGLOBAL mem_;
  bool owns_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class OlePicture final : public IPicture {
 public:
  explicit OlePicture(std::shared_ptr<const plat::gdi::Picture> p) : pic_(std::move(p)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT get_Width(LONG* hm) override {
    if (!hm) return E_POINTER;
    *hm = pic_->himetric_width();
    return S_OK;
  }
  HRESULT get_Height(LONG* hm) override {
    if (!hm) return E_POINTER;
    *hm = pic_->himetric_height();
    return S_OK;
  }
  HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, LONG xsrc, LONG ysrc, LONG cxsrc, LONG cysrc,
                 const RECT*) override {
    // The unnamed rectangle parameter is ignored. Zero extents are refused, but negative ones are
    // passed on.
    if (!dc || cx == 0 || cy == 0) return E_INVALIDARG;
    return pic_->Render(dc, x, y, cx, cy, xsrc, ysrc, cxsrc, cysrc) ? S_OK : E_FAIL;
  }
  std::shared_ptr<const plat::gdi::Picture> picture() const override { return pic_; }

 private:
  ~OlePicture() = default;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<const plat::gdi::Picture> pic_;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL delete_on_release, IStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The lock is only a test that the block is usable. On failure no stream exists and the block
  // still belongs to the caller.
  if (!mem || !GlobalLock(mem)) return E_INVALIDARG;
  GlobalUnlock(mem);
  *out = new MemoryStream(mem, delete_on_release != FALSE);
  return S_OK;
}

IPicture* NewOlePicture(std::shared_ptr<const plat::gdi::Picture> picture) {
  return picture ? new OlePicture(std::move(picture)) : nullptr;
}

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, IPicture** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream || size < 0) return stream ? E_INVALIDARG : E_POINTER;
  ULONGLONG total = 0, here = 0;
  // Seeking by 0 from the current position reads the position without moving it.
  if (FAILED(stream->GetSize(&total)) || FAILED(stream->Seek(0, STREAM_SEEK_CUR, &here))) return STG_E_READFAULT;
  ULONGLONG left = here < total ? total - here : 0;
  // A size of 0 means the rest of the stream. At position 20 of 100, 0 asks for 80 bytes, while a
  // size of 90 fails below.
  ULONGLONG want = size ? static_cast<ULONGLONG>(size) : left;
  if (want > left) return STG_E_READFAULT;
  // Read takes a 32-bit count, so a larger request would be cut short by the cast.
  if (want > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(want));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  ULONG got = 0;
  // A short read counts as failure, so Decode never sees a partly filled buffer.
  if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(want), &got)) || got != want) return STG_E_READFAULT;
  auto pic = plat::gdi::Picture::Decode(bytes.data(), bytes.size());
  if (!pic) {
    plat::Log(plat::LogLevel::Info, "picture", pic.error().message);
    return pic.error().code == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : CTL_E_INVALIDPICTURE;
  }
  *out = NewOlePicture(std::move(*pic));
  return S_OK;
}
