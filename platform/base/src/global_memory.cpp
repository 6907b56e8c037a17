// Global memory blocks: a small header in front of the caller's bytes marks
// a live block, so that stale or foreign handles are refused, not trusted.
#include "plat/global_memory.h"
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace plat {
namespace {

// The two values share their upper half and differ in the lower, so a header reads as live or
// freed from one 64-bit compare.
constexpr std::uint64_t kLive = 0x51A7E6B1C0FFEE01ull;
constexpr std::uint64_t kFreed = 0x51A7E6B1DEADBEEFull;

// Sits directly before the caller's bytes. Its 16-byte alignment also pads its size to a multiple
// of 16, which keeps the data behind it 16-aligned.
struct alignas(16) Header {
  std::uint64_t magic;
  std::size_t size;
  std::atomic<int> locks;
};

// Steps back from the data pointer to its header. Handles given out are multiples of 16, so a
// pointer off that grid is refused before the memory in front of it is read.
Header* HeaderOf(HGLOBAL mem) {
  if (!mem || (reinterpret_cast<std::uintptr_t>(mem) % alignof(Header)) != 0) return nullptr;
  auto* h = reinterpret_cast<Header*>(static_cast<char*>(mem) - sizeof(Header));
  return h->magic == kLive ? h : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  // The cap keeps the size sum below from wrapping round.
  if (bytes > (std::size_t{1} << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The size is rounded up to a multiple of the alignment: with a 32-byte header, 10 bytes give
  // (32 + 10 + 15) / 16 * 16 = 48.
  void* raw = std::aligned_alloc(alignof(Header), (sizeof(Header) + bytes + alignof(Header) - 1) / alignof(Header) * alignof(Header));
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* h = new (raw) Header{kLive, bytes, {0}};
  char* data = reinterpret_cast<char*>(h) + sizeof(Header);
  if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes);
  return data;
}

void* GlobalLock(HGLOBAL mem) {
  Header* h = HeaderOf(mem);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  h->locks++;
  return mem;
}

// TRUE means locks remain. FALSE is also the normal result of the last unlock; only a refused
// handle sets the last error.
BOOL GlobalUnlock(HGLOBAL mem) {
  Header* h = HeaderOf(mem);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (h->locks > 0) h->locks--;
  return h->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL mem) {
  Header* h = HeaderOf(mem);
  return h ? h->size : 0;
}

// Null means the block was freed; getting the handle back means failure. The lock count is not
// consulted.
HGLOBAL GlobalFree(HGLOBAL mem) {
  Header* h = HeaderOf(mem);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  h->magic = kFreed;
  h->~Header();
  std::free(h);
  return nullptr;
}

}  // namespace plat
