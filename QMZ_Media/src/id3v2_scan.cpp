#include "id3v2_scan.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "id3_header.h"
#include "plat/text.h"

namespace QMZ::Media {

namespace {

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t SyncSafe(const unsigned char* p) {
  return ((p[0] & 0x7Fu) << 21) | ((p[1] & 0x7Fu) << 14) | ((p[2] & 0x7Fu) << 7) | (p[3] & 0x7Fu);
}

std::vector<unsigned char> Resync(const std::vector<unsigned char>& in) {
  std::vector<unsigned char> out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (in[i] == 0xFF && i + 1 < in.size() && in[i + 1] == 0x00) ++i;
  }
  return out;
}

// The length of a text up to its terminator (one zero byte, or two for UTF-16).
size_t TextLength(const unsigned char* p, size_t n, int encoding) {
  if (encoding == 1 || encoding == 2) {
    for (size_t i = 0; i + 1 < n; i += 2)
      if (p[i] == 0 && p[i + 1] == 0) return i;
    return n & ~size_t(1);
  }
  const void* z = std::memchr(p, 0, n);
  return z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - p) : n;
}

size_t TerminatorSize(int encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

const char* MapV22(const std::string& id) {
  static const char* const table[][2] = {{"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TYE", "TYER"},
                                         {"TCO", "TCON"}, {"TRK", "TRCK"}, {"COM", "COMM"}, {"TCM", "TCOM"},
                                         {"TCR", "TCOP"}, {"WCM", "WCOM"}, {"TEN", "TENC"}};
  for (const auto& row : table)
    if (id == row[0]) return row[1];
  return nullptr;
}

bool ValidId(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
  return true;
}

}  // namespace

std::string DecodeId3Text(const unsigned char* p, size_t n, int encoding) {
  if (encoding == 1 || encoding == 2) {
    bool big = encoding == 2;
    std::u16string wide;
    size_t i = 0;
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
      big = p[0] == 0xFE;
      i = 2;
    }
    for (; i + 1 < n; i += 2) {
      const char16_t c = big ? char16_t((p[i] << 8) | p[i + 1]) : char16_t(p[i] | (p[i + 1] << 8));
      if (c == 0) break;
      wide.push_back(c);
    }
    return plat::Utf16ToUtf8Lossy(wide);
  }
  std::string bytes(reinterpret_cast<const char*>(p), n);
  if (const size_t z = bytes.find('\0'); z != std::string::npos) bytes.resize(z);
  if (encoding == 3 || plat::IsValidUtf8(bytes)) return bytes;
  // Old files of this suite hold Korean text in its legacy code page; other
  // single-byte text is Latin-1.
  if (auto korean = plat::Cp949ToUtf8(bytes)) return *korean;
  std::u16string wide;
  for (unsigned char c : bytes) wide.push_back(c);
  return plat::Utf16ToUtf8Lossy(wide);
}

Id3v2Scan ScanId3v2(const std::string& path) {
  Id3v2Scan scan;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return scan;
  unsigned char head[10];
  if (std::fread(head, 1, 10, f.get()) != 10 || std::memcmp(head, "ID3", 3) != 0) return scan;
  scan.present = true;
  const int version = head[3];
  const unsigned flags = head[5];
  if (version < 2 || version > 4 || head[4] == 0xFF || (head[6] | head[7] | head[8] | head[9]) & 0x80) {
    scan.safe = false;
    return scan;
  }
  const std::uint32_t size = Id3v2TagSize(head);
  // A size that runs past the end of the file is damage: nothing is allocated for it.
  if (fseeko(f.get(), 0, SEEK_END) != 0 || ftello(f.get()) < 10 + static_cast<off_t>(size) ||
      fseeko(f.get(), 10, SEEK_SET) != 0) {
    scan.safe = false;
    return scan;
  }
  std::vector<unsigned char> tag(size);
  if (size > 0 && std::fread(tag.data(), 1, size, f.get()) != size) {
    scan.safe = false;  // the tag runs past the end of the file
    return scan;
  }
  if (version == 2 && (flags & 0x40)) {  // compressed ID3v2.2 tag
    scan.safe = false;
    return scan;
  }
  if (version < 4 && (flags & 0x80)) tag = Resync(tag);
  size_t pos = 0;
  if ((flags & 0x40) && version >= 3) {
    if (tag.size() < 4) {
      scan.safe = false;
      return scan;
    }
    const std::uint64_t ext = version == 4 ? SyncSafe(tag.data()) : std::uint64_t(Be32(tag.data())) + 4;
    if (ext > tag.size() || ext < 4) {
      scan.safe = false;
      return scan;
    }
    pos = static_cast<size_t>(ext);
  }
  const size_t idLen = version == 2 ? 3 : 4;
  const size_t headLen = version == 2 ? 6 : 10;
  bool sawUntitledComment = false;
  while (pos + headLen <= tag.size()) {
    const unsigned char* h = &tag[pos];
    if (h[0] == 0) break;  // padding
    if (!ValidId(h, idLen)) {
      scan.safe = false;
      break;
    }
    std::uint64_t frameSize;
    unsigned frameFlags = 0;
    if (version == 2) frameSize = (std::uint32_t(h[3]) << 16) | (h[4] << 8) | h[5];
    else if (version == 3) frameSize = Be32(h + 4), frameFlags = (h[8] << 8) | h[9];
    else frameSize = SyncSafe(h + 4), frameFlags = (h[8] << 8) | h[9];
    pos += headLen;
    if (frameSize > tag.size() - pos) {
      scan.safe = false;
      break;
    }
    std::string id(reinterpret_cast<const char*>(h), idLen);
    std::vector<unsigned char> data(tag.begin() + static_cast<long>(pos),
                                    tag.begin() + static_cast<long>(pos + frameSize));
    pos += static_cast<size_t>(frameSize);
    if ((version == 3 && (frameFlags & 0x00C0)) || (version == 4 && (frameFlags & 0x000C))) {
      scan.safe = false;  // compressed or encrypted frames are beyond id3lib
      continue;
    }
    if (version == 4) {
      if (frameFlags & 0x0002) data = Resync(data);
      if (frameFlags & 0x0001) {
        if (data.size() < 4) continue;
        data.erase(data.begin(), data.begin() + 4);
      }
    }
    if (version == 2) {
      const char* mapped = MapV22(id);
      if (!mapped) continue;
      id = mapped;
    }
    if (version == 4 && id == "TDRC") id = "TYER";
    if (data.empty()) continue;
    if (id == "WCOM") {
      if (!scan.texts.count(id)) scan.texts[id] = DecodeId3Text(data.data(), data.size(), 0);
      continue;
    }
    const int encoding = data[0];
    if (encoding > 3) continue;
    if (id == "COMM") {
      if (data.size() < 4 || sawUntitledComment) continue;
      size_t p = 4;
      const size_t descLen = TextLength(&data[p], data.size() - p, encoding);
      const bool untitled = descLen == 0;
      p += std::min(data.size() - p, descLen + TerminatorSize(encoding));
      if (untitled || !scan.texts.count(id)) {
        scan.texts[id] = DecodeId3Text(data.data() + p, data.size() - p, encoding);
        sawUntitledComment = untitled;
      }
      continue;
    }
    if (id[0] != 'T' || id == "TXXX" || scan.texts.count(id)) continue;
    scan.texts[id] = DecodeId3Text(data.data() + 1, data.size() - 1, encoding);
  }
  return scan;
}

}  // namespace QMZ::Media
