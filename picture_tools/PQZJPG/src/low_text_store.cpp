#include "low_text_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace pqzjpg {
namespace {

constexpr std::uint64_t k4GiB = 1ull << 32;

bool BelowLimit(void* p, std::size_t size) {
  return reinterpret_cast<std::uintptr_t>(p) + size <= k4GiB;
}

// Anonymous memory that ends below 4 GiB, or null.
void* MapLow(std::size_t size) {
#ifdef MAP_32BIT
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p != MAP_FAILED) {
    if (BelowLimit(p, size)) return p;
    ::munmap(p, size);
  }
#endif
  // Without MAP_32BIT, ask for a few places in the low range and keep the
  // first the kernel grants there (never replacing an existing mapping).
  for (std::uintptr_t hint = 0x10000000; hint + size <= k4GiB; hint += 0x10000000) {
    void* q = ::mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED) continue;
    if (BelowLimit(q, size)) return q;
    ::munmap(q, size);
  }
  return nullptr;
}

}  // namespace

LowTextStore::~LowTextStore() {
  if (block_) ::munmap(block_, size_);
}

std::vector<std::uint32_t> LowTextStore::Replace(const std::vector<std::string>& texts) {
  std::vector<std::uint32_t> refs(texts.size(), 0);
  std::size_t need = 0;
  for (const std::string& t : texts) need += t.size() + 1;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t size = (need + page - 1) / page * page;

  std::lock_guard<std::mutex> lock(mutex_);
  void* block = size ? MapLow(size) : nullptr;
  if (block) {
    auto* p = static_cast<char*>(block);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::memcpy(p, texts[i].data(), texts[i].size());
      p[texts[i].size()] = 0;  // the fresh mapping is zeroed; written for clarity
      refs[i] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
      p += texts[i].size() + 1;
    }
    ::mprotect(block, size, PROT_READ);
  }
  if (block_) ::munmap(block_, size_);
  block_ = block;
  size_ = block ? size : 0;
  return refs;
}

}  // namespace pqzjpg
