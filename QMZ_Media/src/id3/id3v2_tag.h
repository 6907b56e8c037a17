// The structure of the ID3v2 tag at the start of an MPEG audio file
// (versions 2.2, 2.3 and 2.4): its header, its extended header and its
// frames, each frame kept as the bytes the file holds, so that a frame
// nobody changes is written back exactly as it was read. Nothing here knows
// what a frame means.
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
  // Made or changed by an editor: its body is the plain content, which the
  // writer unsynchronises in a 2.4 tag whose frames all are.
  bool fresh = false;
};

// What the extended header of a 2.3 or 2.4 tag says; a writer makes it
// again for the tag it writes (new padding size, new checksum).
struct Id3v2Extended {
  bool present = false;
  bool crc = false;            // a CRC-32 of the frames follows
  bool update = false;         // 2.4: the tag updates an earlier one
  bool restrictions = false;   // 2.4: the restriction byte follows
  unsigned char restriction = 0;
};

struct Id3v2Tag {
  int version = 3;   // major version: 2, 3 or 4
  int revision = 0;  // 0 for every tag this suite writes
  unsigned flags = 0;  // 0x80 unsynchronisation, 0x40 extended header, 0x20 experimental, 0x10 footer
  Id3v2Extended extended;
  std::vector<Id3v2Frame> frames;

  bool unsynchronised() const { return (flags & 0x80) != 0; }
};

struct Id3v2Read {
  bool present = false;  // the file begins with an ID3v2 header
  // The whole structure could be read and nothing in it is beyond id3lib
  // (which does not survive some damaged tags, compressed frames among them).
  bool sound = true;
  // Why the tag may not be rewritten: damage, or a feature the editor does
  // not write (version 2.2, a footer, compressed or encrypted frames,
  // unknown header or extended-header flags). Empty when it may.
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
// unsynchronisation reversed (the frame's or, as readers do, the whole
// tag's). Nothing for compressed or encrypted frames.
std::optional<Id3Bytes> FrameContent(const Id3v2Frame& frame, int version, bool tagUnsynchronised = false);

// Marks a frame's data as changed: the status flags stay, the flags that
// describe how the old data was coded (compression, encryption, grouping,
// unsynchronisation, data length) are cleared.
std::uint16_t FlagsForNewContent(std::uint16_t flags, int version);

// Inserts a zero after every 0xFF that is followed by 0xE0 or more or by 0,
// and after a last 0xFF (unsynchronisation), and the reverse.
Id3Bytes Unsynchronise(const unsigned char* p, size_t n);
Id3Bytes Resynchronise(const unsigned char* p, size_t n);

// The tag as bytes: header, extended header (padding size and checksum made
// for the new tag), frames and zero padding, unsynchronised as the tag's
// flag says. The tag takes at least room bytes (header included) when its
// frames fit, so that a rewritten tag keeps the audio where it was; a tag
// that outgrows its room gets some padding for the next change. No bytes at
// all when the tag has no frame left; nothing when a size cannot be stored
// (a tag of 256 MB or more) or the tag is of version 2.2.
std::optional<Id3Bytes> RenderId3v2(const Id3v2Tag& tag, std::uint64_t room);

}  // namespace QMZ::Media
