// The structure of the ID3v2 tag at the start of an MPEG audio file
// (versions 2.2, 2.3 and 2.4): its header and its frames, each kept as the
// bytes the file holds, so that a frame nobody changes is written back
// exactly as it was read. Nothing here knows what a frame means.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace QMZ::Media {

using Id3Bytes = std::vector<unsigned char>;

struct Id3v2Frame {
  std::string id;       // as stored: three characters in 2.2, four in 2.3 and 2.4
  std::uint16_t flags;  // the two flag bytes as stored (always 0 in 2.2)
  Id3Bytes body;        // the frame's data as stored, after its header
};

struct Id3v2Tag {
  int version = 3;   // major version: 2, 3 or 4
  int revision = 0;  // 0 for every tag this suite writes
  unsigned flags = 0;
  std::vector<Id3v2Frame> frames;
};

struct Id3v2Read {
  bool present = false;  // the file begins with an ID3v2 header
  // The whole structure could be read and nothing in it is beyond id3lib
  // (which does not survive some damaged tags, compressed frames among them).
  bool sound = true;
  // Why the tag may not be rewritten: damage, or a feature the editor does
  // not write (version 2.2, unsynchronisation of the whole tag, an extended
  // header, a footer, unknown header flags). Empty when it may.
  std::string unwritable;
  // Bytes the tag takes at the start of the file: header, body and footer.
  std::uint64_t stored_size = 0;
  Id3v2Tag tag;
};

// Reads the tag at the start of the open file (its position is not kept).
// A file without a tag gives present false; a tag that runs past the end of
// the file is damage, and nothing is allocated for the size it claims.
Id3v2Read ReadId3v2(FILE* file);

// The frame's content with the frame's own coding undone: the grouping,
// encryption and length bytes in front of it taken off and, in 2.4,
// unsynchronisation reversed. Nothing for compressed or encrypted frames.
std::optional<Id3Bytes> FrameContent(const Id3v2Frame& frame, int version);

// Marks a frame's data as changed: the status flags stay, the flags that
// describe how the old data was coded (compression, encryption, grouping,
// unsynchronisation, data length) are cleared.
std::uint16_t FlagsForNewContent(std::uint16_t flags, int version);

// The tag as bytes: header, frames and zero padding. The tag takes at least
// room bytes (header included) when its frames fit, so that a rewritten tag
// keeps the audio where it was; a tag that outgrows its room gets some
// padding for the next change. No bytes at all when the tag has no frame
// left; nothing when a size cannot be stored (a tag of 256 MB or more).
std::optional<Id3Bytes> RenderId3v2(const Id3v2Tag& tag, std::uint64_t room);

}  // namespace QMZ::Media
