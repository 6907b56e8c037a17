// Reading a file at given offsets (pread): no shared position, so readers on
// several threads do not disturb each other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pvread {

// A read-only descriptor, or -1 when the file cannot be opened.
int OpenReadOnly(const std::string& path);
void CloseFile(int fd);
// True when size bytes were read at offset.
bool ReadFully(int fd, uint64_t offset, void* buffer, size_t size);
// The file's size, or false.
bool FileLength(int fd, uint64_t* size);

inline uint32_t BigEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint16_t BigEndian16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

}  // namespace pvread
