// What the media item reads from the ID3v2 tag at the start of an MPEG audio
// file: whether the tag is sound enough for id3lib (which does not survive
// some damaged tags, compressed frames among them) and the texts of the
// frames the item maps, decoded here because id3lib misreads UTF-16 text and
// does not read version 2.4.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "mpeg_vbr.h"

namespace QMZ::Media {

struct Id3v2Scan {
  bool present = false;  // the file begins with an ID3v2 header
  bool safe = true;      // the tag's structure is sound and holds no frame id3lib cannot take
  int version = 0;       // major version of the tag, 0 without one
  int revision = 0;      // the header's revision byte
  unsigned flags = 0;    // the tag header's flags
  std::uint64_t size = 0;  // bytes the tag takes at the start of the file (header and footer included)
  // Decoded texts (UTF-8) by ID3v2.3 frame id: the first frame of each id;
  // for COMM the first comment without a description (else the first
  // comment); for WCOM its address. TYER holds the year of the tag: its TYER
  // frame, else its TDRC frame (TDRC first in a 2.4 tag, where it belongs).
  std::map<std::string, std::string> texts;
  // Every frame of an ID3v2.3 frame id above gave its text (so texts holds
  // each such id the tag has).
  bool all_texts_read = true;

  // What a read that had the file open found beside the tag, so that the
  // item does not open the file again for it: the file's size and the
  // stream's length as its first frame announces it.
  std::optional<std::uint64_t> file_size;
  bool stream_read = false;
  std::optional<MpegStreamLength> stream;
};

Id3v2Scan ScanId3v2(const std::string& path);
// The same from a file already open (its position is not kept).
Id3v2Scan ScanId3v2(FILE* file);

}  // namespace QMZ::Media
