/*
 * Parses an ID3v2 tag into a list of frames and builds the bytes of a tag from such a list.
 * ReadId3v2 checks the header, loads the body, undoes the whole-tag coding used before 2.4, steps
 * over the extended header and cuts the rest into frames. Problems are recorded in the result, in
 * sound and unwritable. FrameContent strips one frame's own prefixes and coding. RenderId3v2 joins
 * stored bodies with fresh ones, to which RenderFrames adds any coding, and fits the tag into the
 * old one's room when it can.
 */
#include "id3v2_tag.h"

#include <zlib.h>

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
  // OR-ing the four bytes tests all their high bits at once. The bytes 00 00 02 01 give 2 * 128 +
  // 1 = 257.
  if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
  *out = (std::uint32_t(p[0]) << 21) | (std::uint32_t(p[1]) << 14) | (std::uint32_t(p[2]) << 7) | p[3];
  return true;
}

// Bits above the given groups are dropped without notice, so the value has to be in range already.
// Four groups hold 28 bits; the five used for a checksum hold 35, enough for its 32.
void PutSyncSafe(Id3Bytes& out, std::uint64_t v, int groups = 4) {
  for (int shift = 7 * (groups - 1); shift >= 0; shift -= 7)
    out.push_back(static_cast<unsigned char>((v >> shift) & 0x7F));
}

void PutBe(Id3Bytes& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

bool ValidId(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
  return true;
}

// Damage replaces an earlier reason, whereas Unwritable keeps the first one and leaves sound as it
// is.
void Damage(Id3v2Read& r, const char* why) {
  r.sound = false;
  r.unwritable = std::string("damaged: ") + why;
}

void Unwritable(Id3v2Read& r, const char* why) {
  if (r.unwritable.empty()) r.unwritable = why;
}

std::uint32_t Crc32(const Id3Bytes& data, size_t from, size_t to) {
  uLong crc = crc32(0L, Z_NULL, 0);
  if (to > from) crc = crc32(crc, data.data() + from, static_cast<uInt>(to - from));
  return static_cast<std::uint32_t>(crc);
}

// Reads the extended header at the start of body; the bytes it takes, or 0
// when it is damaged (reported in r).
size_t ReadExtended(Id3v2Read& r, const Id3Bytes& body) {
  Id3v2Extended& ext = r.tag.extended;
  ext.present = true;
  if (body.size() < 6) {
    Damage(r, "the extended header is cut off");
    return 0;
  }
  if (r.tag.version == 3) {
    // In 2.3 this size leaves out its own four bytes: 6 stands for 10 bytes in all, and 10, with a
    // checksum, for 14. Hence the + 4 below.
    const std::uint32_t size = Be32(body.data());
    if (size != 6 && size != 10) {
      Damage(r, "the extended header has a size ID3v2.3 does not define");
      return 0;
    }
    if (body.size() < size + 4) {
      Damage(r, "the extended header runs past the tag");
      return 0;
    }
    const unsigned flags = (unsigned(body[4]) << 8) | body[5];
    ext.crc = (flags & 0x8000) != 0;
    if (flags & 0x7FFF) Unwritable(r, "unknown extended-header flags");
    if (ext.crc != (size == 10)) {
      Damage(r, "the extended header's size does not match its checksum flag");
      return 0;
    }
    return size + 4;
  }
  std::uint32_t size = 0;
  // In 2.4 the size is sync-safe and counts itself, so it is returned without an addition.
  if (!SyncSafe(body.data(), &size) || size < 6 || size > body.size()) {
    Damage(r, "the extended header runs past the tag");
    return 0;
  }
  // The layout behind an unknown count cannot be followed, but the size still leads past it, so
  // the frames can be read.
  if (body[4] != 1) {
    Unwritable(r, "an extended header with an unknown number of flag bytes");
    return size;
  }
  const unsigned flags = body[5];
  if (flags & 0x8F) Unwritable(r, "unknown extended-header flags");
  size_t pos = 6;
  // Each flag that is set has its data, led by its length, in flag order.
  auto data = [&](unsigned bit, size_t want) -> const unsigned char* {
    // Null means either that the flag is clear or that its data are damaged; the test of r.sound
    // at the end tells the two apart. pos advances only past data that fit.
    if (!(flags & bit)) return nullptr;
    if (pos >= size || body[pos] != want || pos + 1 + want > size) {
      Damage(r, "the extended header's flag data are cut off or sized wrongly");
      return nullptr;
    }
    const unsigned char* p = &body[pos + 1];
    pos += 1 + want;
    return p;
  };
  ext.update = (flags & 0x40) != 0;
  // Called for its check and for the step over the length byte, since the update flag carries no
  // data.
  data(0x40, 0);
  ext.crc = (flags & 0x20) != 0;
  // The stored checksum is skipped, not compared; MakeExtended computes a new one.
  data(0x20, 5);
  if (const unsigned char* p = data(0x10, 1)) {
    ext.restrictions = true;
    ext.restriction = p[0];
  }
  return r.sound ? size : 0;
}

// The extended header for a tag whose frames are frames[from, to) of body
// and that is followed by padding bytes of padding.
Id3Bytes MakeExtended(const Id3v2Tag& tag, const Id3Bytes& frames, std::uint64_t padding) {
  const Id3v2Extended& ext = tag.extended;
  Id3Bytes out;
  if (tag.version == 3) {
    PutBe(out, ext.crc ? 10 : 6, 4);
    PutBe(out, ext.crc ? 0x8000 : 0, 2);
    PutBe(out, padding, 4);
    // The checksum of 2.3 covers the frames only, before unsynchronisation.
    if (ext.crc) PutBe(out, Crc32(frames, 0, frames.size()), 4);
    return out;
  }
  // Six fixed bytes, then a length byte and the data for each flag: with checksum and restrictions
  // 6 + 6 + 2 = 14. The padding size has no field here, unlike in 2.3.
  const size_t size = 6 + (ext.update ? 1 : 0) + (ext.crc ? 6 : 0) + (ext.restrictions ? 2 : 0);
  PutSyncSafe(out, size);
  out.push_back(1);
  out.push_back(static_cast<unsigned char>((ext.update ? 0x40 : 0) | (ext.crc ? 0x20 : 0) | (ext.restrictions ? 0x10 : 0)));
  if (ext.update) out.push_back(0);
  if (ext.crc) {
    // The checksum of 2.4 covers the frames and the padding.
    Id3Bytes covered = frames;
    covered.resize(covered.size() + static_cast<size_t>(padding), 0);
    out.push_back(5);
    PutSyncSafe(out, Crc32(covered, 0, covered.size()), 5);
  }
  if (ext.restrictions) {
    out.push_back(1);
    out.push_back(ext.restriction);
  }
  return out;
}

// The frames of a 2.3 or 2.4 tag in stored form; nothing when one is too large.
std::optional<Id3Bytes> RenderFrames(const Id3v2Tag& tag) {
  const int version = tag.version;
  Id3Bytes out;
  for (const Id3v2Frame& frame : tag.frames) {
    if (frame.id.size() != 4) return std::nullopt;
    std::uint16_t flags = frame.flags;
    const Id3Bytes* body = &frame.body;
    Id3Bytes coded;
    // A 2.4 tag marked unsynchronised has every frame unsynchronised.
    if (version == 4 && frame.fresh && tag.unsynchronised()) {
      // The size written below is that of the coded body, so the coding comes first. Frames that
      // are not fresh still hold their stored bytes and flags, and coding them here could do it
      // twice.
      coded = Unsynchronise(frame.body.data(), frame.body.size());
      body = &coded;
      flags |= 0x0002;
    }
    const std::uint64_t n = body->size();
    if (n > (version == 4 ? kMaxSyncSafe : 0xFFFFFFFFull)) return std::nullopt;
    out.insert(out.end(), frame.id.begin(), frame.id.end());
    // A body of 257 bytes has its size written as 00 00 02 01 in 2.4 and as 00 00 01 01 in 2.3.
    if (version == 4) PutSyncSafe(out, n);
    else PutBe(out, n, 4);
    PutBe(out, flags, 2);
    out.insert(out.end(), body->begin(), body->end());
  }
  return out;
}

}  // namespace

Id3Bytes Unsynchronise(const unsigned char* p, size_t n) {
  Id3Bytes out;
  out.reserve(n + n / 64 + 1);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    // A zero goes in where the next byte could complete a sync pattern: FF E0 becomes FF 00 E0. FF
    // 00 becomes FF 00 00, or Resynchronise would take the real zero for an inserted one. A final
    // FF gets a zero too, as what will follow it is not known here.
    if (p[i] == 0xFF && (i + 1 == n || p[i + 1] >= 0xE0 || p[i + 1] == 0x00)) out.push_back(0x00);
  }
  return out;
}

Id3Bytes Resynchronise(const unsigned char* p, size_t n) {
  Id3Bytes out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    // Only one zero is skipped, so FF 00 00 comes back as FF 00.
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
  }
  return out;
}

Id3v2Read ReadId3v2(FILE* f) {
  Id3v2Read r;
  unsigned char head[10];
  if (!f || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 10, f) != 10 || std::memcmp(head, "ID3", 3) != 0)
    return r;
  r.present = true;
  r.tag.version = head[3];
  r.tag.revision = head[4];
  r.tag.flags = head[5];
  const int version = r.tag.version;
  std::uint32_t size = 0;
  if (version < 2 || version > 4 || head[4] == 0xFF || !SyncSafe(head + 6, &size)) {
    Damage(r, "the header is no ID3v2 header this reader knows");
    return r;
  }
  const bool footer = version == 4 && (r.tag.flags & 0x10);
  r.stored_size = 10 + std::uint64_t(size) + (footer ? 10 : 0);
  // The size is compared with the file before body is allocated, so a false size cannot ask for
  // more memory than the file has bytes.
  if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) < static_cast<off_t>(r.stored_size) || fseeko(f, 10, SEEK_SET) != 0) {
    Damage(r, "the tag runs past the end of the file");
    return r;
  }
  Id3Bytes body(size);
  if (size > 0 && std::fread(body.data(), 1, size, f) != size) {
    Damage(r, "the tag could not be read whole");
    return r;
  }
  if (version == 2 && (r.tag.flags & 0x40)) {
    Damage(r, "a compressed ID3v2.2 tag");
    return r;
  }
  const unsigned known = version == 2 ? 0xC0 : version == 3 ? 0xE0 : 0xF0;
  if (r.tag.flags & ~known) Unwritable(r, "unknown tag flags");
  if (version == 2) Unwritable(r, "an ID3v2.2 tag");
  // Before 2.4 the whole tag after its header is unsynchronised; in 2.4
  // each frame is, and says so itself.
  if ((r.tag.flags & 0x80) && version < 4) body = Resynchronise(body.data(), body.size());
  if (footer) Unwritable(r, "a tag with a footer");

  size_t pos = 0;
  // In 2.2 this bit marks compression, which is dealt with above; it means an extended header only
  // from 2.3 on.
  if ((r.tag.flags & 0x40) && version >= 3) {
    pos = ReadExtended(r, body);
    if (pos == 0) return r;
  }

  const size_t idLen = version == 2 ? 3 : 4;
  const size_t headLen = version == 2 ? 6 : 10;
  while (pos + headLen <= body.size()) {
    const unsigned char* h = &body[pos];
    if (h[0] == 0) break;  // padding
    if (!ValidId(h, idLen)) {
      Damage(r, "a frame with an invalid identifier");
      // Frames read before the damage stay in the result, and sound is false by now.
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
    // The loop condition covered the frame header, so pos is at most body.size() and the
    // subtraction cannot wrap.
    if (frameSize > body.size() - pos) {
      Damage(r, "a frame runs past the end of the tag");
      break;
    }
    // The body keeps any group and length prefixes, so that RenderFrames can write an untouched
    // frame back with its flags still matching.
    Id3v2Frame frame{std::string(reinterpret_cast<const char*>(h), idLen), flags,
                     Id3Bytes(body.begin() + static_cast<long>(pos), body.begin() + static_cast<long>(pos + frameSize))};
    pos += frameSize;
    // Compressed or encrypted frames are beyond id3lib, and an editor that
    // cannot read them cannot tell what it would keep.
    if ((version == 3 && (flags & 0x00C0)) || (version == 4 && (flags & 0x000C))) {
      r.sound = false;
      Unwritable(r, "a compressed or encrypted frame");
    }
    r.tag.frames.push_back(std::move(frame));
  }
  return r;
}

std::optional<Id3Bytes> FrameContent(const Id3v2Frame& frame, int version, bool tagUnsynchronised) {
  const Id3Bytes& b = frame.body;
  // Fresh content has neither prefixes nor coding yet, whatever the tag's flags say.
  if (frame.fresh) return b;
  size_t skip = 0;
  if (version == 3) {
    if (frame.flags & 0x00C0) return std::nullopt;  // compressed or encrypted
    if (frame.flags & 0x0020) skip = 1;              // group identifier
  } else if (version == 4) {
    if (frame.flags & 0x000C) return std::nullopt;
    if (frame.flags & 0x0040) skip += 1;  // group identifier
    // Both prefixes may be present, which makes 1 + 4 = 5 bytes to skip.
    if (frame.flags & 0x0001) skip += 4;  // data length
  }
  if (skip > b.size()) return std::nullopt;
  // In 2.3 the tag's flag is ignored: ReadId3v2 has already undone that coding, and a second pass
  // would drop real zeros after FF.
  if (version == 4 && ((frame.flags & 0x0002) || tagUnsynchronised)) return Resynchronise(b.data() + skip, b.size() - skip);
  return Id3Bytes(b.begin() + static_cast<long>(skip), b.end());
}

// Only status bits survive. A format bit left set, such as 0x0040 in 2.4, would make FrameContent
// skip a byte of real content once the saved tag is read again.
std::uint16_t FlagsForNewContent(std::uint16_t flags, int version) {
  if (version == 3) return flags & 0xE000;  // tag and file alter preservation, read only
  if (version == 4) return flags & 0x7000;
  return 0;
}

std::optional<Id3Bytes> RenderId3v2(const Id3v2Tag& tag, std::uint64_t room) {
  if (tag.frames.empty()) return Id3Bytes();
  if (tag.version != 3 && tag.version != 4) return std::nullopt;
  const std::optional<Id3Bytes> frames = RenderFrames(tag);
  if (!frames) return std::nullopt;
  const bool whole = tag.unsynchronised() && tag.version == 3;  // the body is unsynchronised as one
  const bool extended = tag.extended.present;
  unsigned flags = tag.flags & ~0x40u;
  if (extended) flags |= 0x40;

  // The stored body without padding, for a given padding size (the 2.3
  // extended header holds it, and unsynchronisation may lengthen that).
  auto bodyFor = [&](std::uint64_t padding) {
    Id3Bytes body = extended ? MakeExtended(tag, *frames, padding) : Id3Bytes();
    body.insert(body.end(), frames->begin(), frames->end());
    if (whole) body = Unsynchronise(body.data(), body.size());
    return body;
  };
  Id3Bytes body = bodyFor(0);
  std::uint64_t padding = 0;
  if (10 + body.size() <= room) {
    // Fill the room; the padding size may change the body's length, so
    // settle it in a few rounds.
    for (int round = 0; round < 4; ++round) {
      // Without an extended header the body has the same length for any padding, so the first
      // round settles it: with room 2048 and a body of 1000 bytes, want is 1038 and 10 + 1000 +
      // 1038 = 2048.
      const std::uint64_t want = room - 10 - body.size();
      Id3Bytes next = bodyFor(want);
      if (10 + next.size() + want == room) {
        padding = want;
        body = std::move(next);
        break;
      }
      if (10 + next.size() > room) break;
      body = std::move(next);
      padding = room - 10 - body.size();
    }
    if (10 + body.size() + padding != room) {
      padding = kGrowthPadding;
      body = bodyFor(padding);
    }
  } else {
    // A file without a tag has room 0 and comes here. A body of 500 bytes then makes a tag of 10 +
    // 500 + 1024 = 1534 bytes, and the audio moves back to make way for it.
    padding = kGrowthPadding;
    body = bodyFor(padding);
  }
  const std::uint64_t total = 10 + body.size() + padding;
  // The stored size leaves out the 10-byte header: for a total of 1534 it is 1524, written as 00
  // 00 0B 74.
  if (total - 10 > kMaxSyncSafe) return std::nullopt;
  Id3Bytes out = {'I', 'D', '3', static_cast<unsigned char>(tag.version), static_cast<unsigned char>(tag.revision),
                  static_cast<unsigned char>(flags)};
  PutSyncSafe(out, total - 10);
  out.insert(out.end(), body.begin(), body.end());
  // The padding has to be zeros, because a zero where an identifier would start is what ends the
  // frame loop in ReadId3v2.
  out.resize(static_cast<size_t>(total), 0);
  return out;
}

}  // namespace QMZ::Media
