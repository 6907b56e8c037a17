// Keeps a set of texts at addresses below 4 GiB, so that a record with 32-bit
// text fields can point at them. Each Replace puts the new set in a fresh
// read-only block and frees the previous one. Thread-safe.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pqzjpg {

class LowTextStore {
 public:
  LowTextStore() = default;
  ~LowTextStore();
  LowTextStore(const LowTextStore&) = delete;
  LowTextStore& operator=(const LowTextStore&) = delete;

  // Stores each text followed by one 0 byte and returns their 32-bit
  // addresses in the same order. When no memory below 4 GiB is to be had,
  // every address is 0 (which readers take as an empty text).
  std::vector<std::uint32_t> Replace(const std::vector<std::string>& texts);

 private:
  std::mutex mutex_;
  void* block_ = nullptr;  // guarded by mutex_
  std::size_t size_ = 0;   // guarded by mutex_
};

}  // namespace pqzjpg
