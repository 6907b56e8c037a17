#include "reader/mp4_walk.h"

#include <cstring>
#include <new>

#include "reader/file_reader.h"

namespace pvread {
namespace {

constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 | static_cast<uint32_t>(s[2]) << 8 |
         static_cast<uint32_t>(s[3]);
}

struct Box {
  size_t start = 0;
  size_t payload = 0;  // first byte after the header
  size_t end = 0;
  uint32_t type = 0;
};

// The box at pos of a buffer, which must lie inside [pos, limit): false for a
// size of 0, a size smaller than its header or one that passes its parent.
bool ReadBox(const unsigned char* buf, size_t pos, size_t limit, Box* box) {
  if (pos > limit || limit - pos < 8) return false;
  uint64_t size = BigEndian32(buf + pos);
  size_t header = 8;
  if (size == 1) {  // 64-bit size; only its low 32 bits are taken
    if (limit - pos < 16) return false;
    size = BigEndian32(buf + pos + 12);
    header = 16;
  }
  if (size < header || size > limit - pos) return false;
  box->start = pos;
  box->payload = pos + header;
  box->end = pos + static_cast<size_t>(size);
  box->type = BigEndian32(buf + pos + 4);
  return true;
}

// The first child of [from, end) with the given type.
bool FindChild(const unsigned char* buf, size_t from, size_t end, uint32_t type, Box* found) {
  Box b;
  for (size_t pos = from; pos < end; pos = b.end) {
    if (!ReadBox(buf, pos, end, &b)) return false;
    if (b.type == type) {
      *found = b;
      return true;
    }
  }
  return false;
}

// A full box's table: `count` entries of `words` 32-bit words after `skip`
// bytes of the payload (version and flags, then the count at skip - 4).
bool ReadTable(const unsigned char* buf, const Box& b, size_t skip, size_t words, std::vector<uint32_t>* out) {
  const size_t size = b.end - b.payload;
  if (size < skip) return false;
  const uint64_t count = BigEndian32(buf + b.payload + skip - 4);
  if (count > (size - skip) / (4 * words)) return false;  // more entries than the box holds
  out->resize(static_cast<size_t>(count * words));
  const unsigned char* p = buf + b.payload + skip;
  for (size_t i = 0; i < out->size(); ++i) (*out)[i] = BigEndian32(p + 4 * i);
  return true;
}

bool ReadSampleEntry(const unsigned char* buf, const Box& stsd, TrackTables* t, Mp4Walk* w) {
  if (stsd.end - stsd.payload < 8 || BigEndian32(buf + stsd.payload + 4) == 0) return false;
  Box entry;
  if (!ReadBox(buf, stsd.payload + 8, stsd.end, &entry)) return false;
  for (int i = 0; i < 4; ++i) t->entry[i] = static_cast<char>(buf[entry.start + 4 + i]);
  const size_t size = entry.end - entry.payload;
  const unsigned char* p = buf + entry.payload;
  if (entry.type == Tag("mp4v")) {
    if (size < 28) return false;
    w->has_mp4v = true;
    w->width = BigEndian16(p + 24);
    w->height = BigEndian16(p + 26);
    // The entry's boxes follow its 78 bytes of fields; the VOL sits 35 bytes
    // after the "esds" type (descriptors with four-byte lengths).
    Box esds;
    if (size >= 78 && FindChild(buf, entry.payload + 78, entry.end, Tag("esds"), &esds)) {
      const size_t from = esds.payload + 35;
      if (from < esds.end) {
        const size_t n = esds.end - from < sizeof(w->vol) ? esds.end - from : sizeof(w->vol);
        std::memcpy(w->vol, buf + from, n);
        w->has_vol = true;
      }
    }
  } else if (entry.type == Tag("mp4a")) {
    if (size < 26) return false;
    w->has_mp4a = true;
    w->channels = BigEndian16(p + 16);
    w->sample_bits = BigEndian16(p + 18);
    w->sample_rate = BigEndian16(p + 24);
  }
  return true;
}

// mdia, minf, stbl and the five tables of one track.
bool WalkTrack(const unsigned char* buf, const Box& trak, TrackTables* t, Mp4Walk* w, std::string* why) {
  Box mdia, minf, stbl, b;
  if (!FindChild(buf, trak.payload, trak.end, Tag("mdia"), &mdia)) {
    *why = "a track without a readable mdia box";
    return false;
  }
  Box mdhd;
  if (FindChild(buf, mdia.payload, mdia.end, Tag("mdhd"), &mdhd)) {
    const size_t size = mdhd.end - mdhd.payload;
    const bool v1 = size > 0 && buf[mdhd.payload] == 1;
    const size_t at = v1 ? 20 : 12;
    if (size >= at + 4) t->timescale = BigEndian32(buf + mdhd.payload + at);
  }
  if (!FindChild(buf, mdia.payload, mdia.end, Tag("minf"), &minf)) {
    *why = "a track without a readable minf box";
    return false;
  }
  if (!FindChild(buf, minf.payload, minf.end, Tag("stbl"), &stbl)) {
    *why = "a track without a readable stbl box";
    return false;
  }
  int tables = 0;
  for (size_t pos = stbl.payload; pos < stbl.end && tables < 5; pos = b.end) {
    if (!ReadBox(buf, pos, stbl.end, &b)) {
      *why = "a damaged box in stbl";
      return false;
    }
    bool ok = true;
    if (b.type == Tag("stsd")) {
      ok = ReadSampleEntry(buf, b, t, w);
    } else if (b.type == Tag("stts")) {
      ok = ReadTable(buf, b, 8, 2, &t->times);
    } else if (b.type == Tag("stsc")) {
      ok = ReadTable(buf, b, 8, 3, &t->chunks);
    } else if (b.type == Tag("stsz")) {
      // Every size listed: the constant size field must be 0.
      ok = b.end - b.payload >= 12 && BigEndian32(buf + b.payload + 4) == 0 && ReadTable(buf, b, 12, 1, &t->sample_sizes);
    } else if (b.type == Tag("stco")) {
      ok = ReadTable(buf, b, 8, 1, &t->chunk_offsets);
    } else {
      continue;
    }
    if (!ok) {
      *why = "a damaged or inconsistent sample table";
      return false;
    }
    ++tables;
  }
  return true;
}

uint32_t FrameRate(const TrackTables& t) {
  uint64_t samples = 0, duration = 0;
  for (size_t i = 0; i + 1 < t.times.size(); i += 2) {
    samples += t.times[i];
    duration += static_cast<uint64_t>(t.times[i]) * t.times[i + 1];
  }
  if (duration == 0 || t.timescale == 0) return 0;
  const long double fps = static_cast<long double>(t.timescale) * samples / duration;
  return fps > 1e6L ? 0 : static_cast<uint32_t>(fps + 0.5L);
}

}  // namespace

WalkResult WalkPlainMp4(int fd, uint64_t file_size, Mp4Walk* walk, std::string* why) {
  unsigned char head[16];
  if (file_size < 8 || !ReadFully(fd, 0, head, 8)) {
    *why = "the file is too short";
    return WalkResult::kBadFile;
  }
  uint64_t mdat = BigEndian32(head);
  if (mdat == 1) {
    if (file_size < 16 || !ReadFully(fd, 0, head, 16)) {
      *why = "the file is too short";
      return WalkResult::kBadFile;
    }
    mdat = BigEndian32(head + 12);
  }
  // ftyp right after mdat: exactly 20 bytes, then the moov header.
  unsigned char ftyp[28];
  if (mdat < 8 || mdat + sizeof(ftyp) > file_size || !ReadFully(fd, mdat, ftyp, sizeof(ftyp)) ||
      BigEndian32(ftyp + 4) != Tag("ftyp")) {
    *why = "no ftyp box after mdat";
    return WalkResult::kBadFile;
  }
  const uint64_t moov_start = mdat + 20;
  const uint64_t moov_size = BigEndian32(ftyp + 20);  // its type is not checked
  if (moov_size > file_size - moov_start) {
    *why = "the moov box runs past the end of the file";
    return WalkResult::kBadFile;
  }
  std::vector<unsigned char> moov;
  try {
    moov.resize(static_cast<size_t>(moov_size));
  } catch (const std::bad_alloc&) {
    *why = "no memory for the moov box";
    return WalkResult::kBadFile;
  }
  if (!ReadFully(fd, moov_start, moov.data(), moov.size())) {
    *why = "the moov box cannot be read";
    return WalkResult::kBadFile;
  }
  const unsigned char* buf = moov.data();
  const size_t end = moov.size();
  // Track search: from each box header on, the next bytes "trak"; the sizes
  // of those headers, with 8 for moov's, must stay below moov's size.
  uint64_t seen = 8;
  size_t pos = 8;
  while (walk->tracks < 2 && pos + 8 <= end) {
    seen += BigEndian32(buf + pos);
    if (moov_size <= seen) break;
    size_t at = pos;
    while (at + 4 <= end && std::memcmp(buf + at, "trak", 4) != 0) ++at;
    if (at + 4 > end) break;
    Box trak;
    if (at < 4 || !ReadBox(buf, at - 4, end, &trak) || trak.type != Tag("trak")) {
      *why = "a damaged trak box";
      return WalkResult::kBadFile;
    }
    TrackTables* t = walk->tracks == 0 ? &walk->audio : &walk->video;
    try {
      if (!WalkTrack(buf, trak, t, walk, why)) return WalkResult::kBadFile;
    } catch (const std::bad_alloc&) {
      *why = "no memory for the sample tables";
      return WalkResult::kBadFile;
    }
    ++walk->tracks;
    pos = at + 4;
  }
  if (walk->tracks < 2) return WalkResult::kFewerThanTwoTracks;
  const TrackTables& picture = walk->video.entry == std::string("mp4v") ? walk->video : walk->audio;
  walk->mp4v_frame_rate = FrameRate(picture);
  return WalkResult::kOk;
}

}  // namespace pvread
