// Lyrics conversion before a song goes to the player: the song's tag block
// (ID3v2 of an MP3, the ASF header of a WMA) is handed to the lyrics
// converter for the connected model, and a converted copy of the song is
// written to the user's private temporary folder. The copy is what is sent,
// under the song's own name; the user's file is never changed.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "QMZ_Device/QMZ_Device.h"
#include "hooks_internal.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Device {

namespace {

// The ASF header object's GUID as stored in the file.
const unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// 0 MP3, 1 WMA, -1 anything else: the first three characters after the
// last dot, ignoring case.
int TypeOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return -1;
  const std::string ext = plat::ToLowerAscii(path.substr(dot + 1, 3));
  if (ext == "mp3") return 0;
  if (ext == "wma") return 1;
  return -1;
}

bool ReadAt(int fd, std::uint64_t offset, void* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The tag block at the start of the file; empty when there is none.
std::vector<unsigned char> TagBlock(int fd, int type, std::uint64_t file_size) {
  if (type == 0) {
    unsigned char h[10];
    if (!ReadAt(fd, 0, h, sizeof h) || std::memcmp(h, "ID3", 3) != 0) return {};
    const std::uint64_t size = (std::uint64_t(h[6] & 0x7F) << 21) | (std::uint64_t(h[7] & 0x7F) << 14) |
                               (std::uint64_t(h[8] & 0x7F) << 7) | std::uint64_t(h[9] & 0x7F);
    if (size == 0 || size + 10 > file_size) return {};
    std::vector<unsigned char> block(size + 10);
    if (!ReadAt(fd, 0, block.data(), block.size())) return {};
    return block;
  }
  unsigned char h[24];
  if (!ReadAt(fd, 0, h, sizeof h) || std::memcmp(h, kAsfHeader, 16) != 0) return {};
  std::uint64_t size = 0;
  for (int i = 3; i >= 0; --i) size = (size << 8) | h[16 + i];  // the low 32 bits count
  if (size < 24 || size > file_size) return {};
  std::vector<unsigned char> block(size);
  if (!ReadAt(fd, 0, block.data(), block.size())) return {};
  return block;
}

}  // namespace

std::string QMZ_Folder::SetLylicFileWithDevce(const std::string& path) {
  const int type = TypeOf(path);
  if (type < 0 || !m_pDevice) return path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return path;
  auto size = plat::FileSize(path);
  std::vector<unsigned char> block = size ? TagBlock(fd, type, *size) : std::vector<unsigned char>();
  if (block.empty() || block.size() > 0x7FFFFFFF - 65535) {
    ::close(fd);
    return path;
  }
  const size_t room = type == 0 ? 65535 : block.size() + 60000;
  std::vector<unsigned char> out(room, 0);
  int out_length = static_cast<int>(room);
  const std::string model = m_pDevice->GetStorageLabel();
  const std::string settings = plat::Join(plat::ProgramFolder(), "PlayerInfos.ini");
  const int rc = ConvertLyrics(block.data(), static_cast<int>(block.size()), type, out.data(), &out_length,
                               model.c_str(), settings.c_str());
  if (rc != 0 || out_length <= 0 || static_cast<size_t>(out_length) > room) {
    ::close(fd);
    return path;
  }
  size_t head = static_cast<size_t>(out_length);
  if (type == 1) {
    // The converted header is as long as its own size field says.
    if (head < 24 || std::memcmp(out.data(), kAsfHeader, 16) != 0) {
      ::close(fd);
      return path;
    }
    std::uint64_t own = 0;
    for (int i = 3; i >= 0; --i) own = (own << 8) | out[16 + i];
    if (own < 24 || own > head) {
      ::close(fd);
      return path;
    }
    head = static_cast<size_t>(own);
  }
  // converted block + the song's bytes after its old block
  auto temp = plat::UniqueTempFile(plat::TempFolder(), "lyrics-");
  if (!temp) {
    ::close(fd);
    return path;
  }
  plat::TempFileGuard guard(*temp);
  const int w = ::open(temp->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = w >= 0;
  auto put = [&](const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (ok && n > 0) {
      const ssize_t k = ::write(w, p, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        ok = false;
        break;
      }
      p += k;
      n -= static_cast<size_t>(k);
    }
  };
  put(out.data(), head);
  std::vector<char> buf(65536);
  std::uint64_t offset = block.size();
  while (ok) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    put(buf.data(), static_cast<size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  if (w >= 0 && ::close(w) != 0) ok = false;
  if (!ok) {
    plat::Log(plat::LogLevel::Warn, "device", "cannot write the converted copy of " + path);
    return path;
  }
  guard.Keep();
  return *temp;
}

}  // namespace QMZ::Device
