/*
 * Parses an ID3v2 tag into frames of raw bytes and builds a tag from such frames. ReadId3v2 checks
 * a size against the bytes present before relying on it and gives two verdicts: sound turns false
 * for damage and for compressed or encrypted frames, while unwritable holds a reason against
 * rewriting. FrameContent and FlagsForNewContent serve whoever reads or replaces a frame's data
 * between reading and rendering. RenderId3v2 does not look at either verdict, so its caller has
 * to.
 */
#include "id3v2_tag.h"

#include <cstring>

namespace QMZ::Media {

namespace {

constexpr std::uint32_t kMaxSyncSafe = 0x0FFFFFFF;
// Room left for later changes when a tag has to grow.
constexpr std::uint64_t kGrowthPadding = 1024;

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Four 7-bit groups; false when a high bit is set (the number is not sync-safe).
bool SyncSafe(const unsigned char* p, std::uint32_t* out) {
  // The bytes 00 00 02 01 read as 2 * 128 + 1 = 257. On failure *out keeps its old value.
  if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
  *out = (std::uint32_t(p[0]) << 21) | (std::uint32_t(p[1]) << 14) | (std::uint32_t(p[2]) << 7) | p[3];
  return true;
}

// Bits above the lowest 28 are dropped silently, so callers compare with kMaxSyncSafe first.
void PutSyncSafe(Id3Bytes& out, std::uint32_t v) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<unsigned char>((v >> shift) & 0x7F));
}

void PutBe(Id3Bytes& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Undoes unsynchronisation: every FF 00 becomes FF.
Id3Bytes Resync(const unsigned char* p, size_t n) {
  Id3Bytes out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    // Stepping over the zero keeps it from being examined again: FF 00 00 becomes FF 00. A last FF
    // has no successor and is copied as it is.
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
  }
  return out;
}

bool ValidId(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
  return true;
}

// Damage overwrites an earlier reason, whereas Unwritable keeps the first one given.
void Damage(Id3v2Read& r, const char* why) {
  r.sound = false;
  r.unwritable = std::string("damaged: ") + why;
}

void Unwritable(Id3v2Read& r, const char* why) {
  if (r.unwritable.empty()) r.unwritable = why;
}

}  // namespace

Id3v2Read ReadId3v2(FILE* f) {
  Id3v2Read r;
  unsigned char head[10];
  // A file shorter than ten bytes counts as having no tag, not as damaged.
  if (!f || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 10, f) != 10 || std::memcmp(head, "ID3", 3) != 0)
    return r;
  r.present = true;
  r.tag.version = head[3];
  r.tag.revision = head[4];
  r.tag.flags = head[5];
  const int version = r.tag.version;
  std::uint32_t size = 0;
  // On this return stored_size is still 0, as no size could be relied on.
  if (version < 2 || version > 4 || head[4] == 0xFF || !SyncSafe(head + 6, &size)) {
    Damage(r, "the header is no ID3v2 header this reader knows");
    return r;
  }
  const bool footer = version == 4 && (r.tag.flags & 0x10);
  // The size in the header counts neither the header nor the footer: 257 with a footer makes 277
  // bytes in the file.
  r.stored_size = 10 + std::uint64_t(size) + (footer ? 10 : 0);
  if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) < static_cast<off_t>(r.stored_size) || fseeko(f, 10, SEEK_SET) != 0) {
    Damage(r, "the tag runs past the end of the file");
    return r;
  }
  Id3Bytes body(size);
  if (size > 0 && std::fread(body.data(), 1, size, f) != size) {
    Damage(r, "the tag could not be read whole");
    return r;
  }
  // In 2.2 this bit means compression of the whole tag, in later versions an extended header, so
  // no frame can be read here.
  if (version == 2 && (r.tag.flags & 0x40)) {
    Damage(r, "a compressed ID3v2.2 tag");
    return r;
  }
  const unsigned known = version == 2 ? 0xC0 : version == 3 ? 0xE0 : 0xF0;
  if (r.tag.flags & ~known) Unwritable(r, "unknown tag flags");
  if (version == 2) Unwritable(r, "an ID3v2.2 tag");
  if (r.tag.flags & 0x80) {
    Unwritable(r, "an unsynchronised tag");
    // Up to 2.3 unsynchronisation covers the whole tag and frame sizes count the restored bytes,
    // so it has to be undone before the frames are walked. In 2.4 the sizes count stored bytes,
    // and the body stays as it is.
    if (version < 4) body = Resync(body.data(), body.size());
  }
  if (footer) Unwritable(r, "a tag with a footer");

  size_t pos = 0;
  if ((r.tag.flags & 0x40) && version >= 3) {
    Unwritable(r, "an extended header");
    std::uint32_t ext = 0;
    if (body.size() < 4 || (version == 4 && !SyncSafe(body.data(), &ext))) {
      Damage(r, "the extended header is cut off");
      return r;
    }
    // The 2.4 size includes its own four bytes, the 2.3 size does not: a stored 6 skips 6 bytes in
    // 2.4 and 10 in 2.3. The sum is made in 64 bits so that a huge size cannot wrap.
    const std::uint64_t skip = version == 4 ? ext : std::uint64_t(Be32(body.data())) + 4;
    if (skip > body.size() || skip < 4) {
      Damage(r, "the extended header runs past the tag");
      return r;
    }
    pos = static_cast<size_t>(skip);
  }

  const size_t idLen = version == 2 ? 3 : 4;
  const size_t headLen = version == 2 ? 6 : 10;
  while (pos + headLen <= body.size()) {
    const unsigned char* h = &body[pos];
    if (h[0] == 0) break;  // padding
    // Damage inside the loop ends the walk, but the frames read up to there stay in r.tag.
    if (!ValidId(h, idLen)) {
      Damage(r, "a frame with an invalid identifier");
      break;
    }
    std::uint32_t frameSize = 0;
    std::uint16_t flags = 0;
    if (version == 2) {
      frameSize = (std::uint32_t(h[3]) << 16) | (std::uint32_t(h[4]) << 8) | h[5];
    } else {
      flags = static_cast<std::uint16_t>((h[8] << 8) | h[9]);
      if (version == 3) {
        frameSize = Be32(h + 4);
      } else if (!SyncSafe(h + 4, &frameSize)) {
        Damage(r, "a frame size that is not sync-safe");
        break;
      }
    }
    pos += headLen;
    // The loop condition keeps pos within the body, so this subtraction cannot wrap, while pos +
    // frameSize could with a 32-bit size_t.
    if (frameSize > body.size() - pos) {
      Damage(r, "a frame runs past the end of the tag");
      break;
    }
    // h still points at the frame's header, although pos has moved on to its data.
    Id3v2Frame frame{std::string(reinterpret_cast<const char*>(h), idLen), flags,
                     Id3Bytes(body.begin() + static_cast<long>(pos), body.begin() + static_cast<long>(pos + frameSize))};
    pos += frameSize;
    // Compressed or encrypted frames are beyond id3lib; the editor keeps them as they are.
    if ((version == 3 && (flags & 0x00C0)) || (version == 4 && (flags & 0x000C))) r.sound = false;
    r.tag.frames.push_back(std::move(frame));
  }
  return r;
}

std::optional<Id3Bytes> FrameContent(const Id3v2Frame& frame, int version) {
  const Id3Bytes& b = frame.body;
  size_t skip = 0;
  if (version == 3) {
    if (frame.flags & 0x00C0) return std::nullopt;  // compressed or encrypted
    if (frame.flags & 0x0020) skip = 1;              // group identifier
  } else if (version == 4) {
    if (frame.flags & 0x000C) return std::nullopt;
    if (frame.flags & 0x0040) skip += 1;  // group identifier
    if (frame.flags & 0x0001) skip += 4;  // data length
  }
  // In 2.4, flags 0x0041 skip five bytes. A body of exactly that length gives empty content, a
  // shorter one nothing.
  if (skip > b.size()) return std::nullopt;
  if (version == 4 && (frame.flags & 0x0002)) return Resync(b.data() + skip, b.size() - skip);
  return Id3Bytes(b.begin() + static_cast<long>(skip), b.end());
}

// The masks keep the three status bits, which sit one place lower in 2.4: there 0x4003 becomes
// 0x4000.
std::uint16_t FlagsForNewContent(std::uint16_t flags, int version) {
  if (version == 3) return flags & 0xE000;  // tag and file alter preservation, read only
  if (version == 4) return flags & 0x7000;
  return 0;
}

std::optional<Id3Bytes> RenderId3v2(const Id3v2Tag& tag, std::uint64_t room) {
  if (tag.frames.empty()) return Id3Bytes();
  const int version = tag.version;
  // The flags byte is copied from the tag, but the body below is only plain frames and padding.
  // The four zeros hold the place of the size.
  Id3Bytes out = {'I', 'D', '3', static_cast<unsigned char>(version), static_cast<unsigned char>(tag.revision),
                  static_cast<unsigned char>(tag.flags), 0, 0, 0, 0};
  for (const Id3v2Frame& frame : tag.frames) {
    const std::uint64_t n = frame.body.size();
    const size_t idLen = version == 2 ? 3 : 4;
    // The identifier has a fixed width in each version, so one of the wrong length would shift all
    // that follows; the whole rendering is refused.
    if (frame.id.size() != idLen) return std::nullopt;
    out.insert(out.end(), frame.id.begin(), frame.id.end());
    if (version == 2) {
      if (n > 0xFFFFFF) return std::nullopt;
      PutBe(out, n, 3);
    } else {
      if (n > (version == 4 ? kMaxSyncSafe : 0xFFFFFFFFull)) return std::nullopt;
      if (version == 4) PutSyncSafe(out, static_cast<std::uint32_t>(n));
      else PutBe(out, n, 4);
      PutBe(out, frame.flags, 2);
    }
    out.insert(out.end(), frame.body.begin(), frame.body.end());
  }
  const std::uint64_t used = out.size();
  // With room 4096, frames ending at 3000 give a tag of 4096 bytes, while frames ending at 5000
  // give 6024. An exact fit gets no padding.
  const std::uint64_t total = used <= room ? room : used + kGrowthPadding;
  if (total - 10 > kMaxSyncSafe) return std::nullopt;
  out.resize(static_cast<size_t>(total), 0);
  Id3Bytes size;
  // The size can be stored only now that the padding is settled, and it leaves out the ten header
  // bytes.
  PutSyncSafe(size, static_cast<std::uint32_t>(total - 10));
  std::copy(size.begin(), size.end(), out.begin() + 6);
  return out;
}

}  // namespace QMZ::Media
