// A careful reader of the ID3v2 tag at the start of an MPEG audio file: it
// checks the tag's structure and decodes the text frames the media item
// reads. id3lib is only given tags that pass this check (it does not survive
// some damaged tags, compressed frames among them), and the item's texts
// come from here because id3lib misreads UTF-16 text.
#pragma once
#include <map>
#include <string>

namespace QMZ::Media {

struct Id3v2Scan {
  bool present = false;  // the file begins with an ID3v2 header
  bool safe = true;      // the tag's structure is sound and holds no frame id3lib cannot take
  // Decoded texts (UTF-8) by ID3v2.3 frame id: the first frame of each id;
  // for COMM the first comment without a description (else the first
  // comment); for WCOM its address; TDRC of ID3v2.4 counts as TYER.
  std::map<std::string, std::string> texts;
};

Id3v2Scan ScanId3v2(const std::string& path);

// Decodes an ID3 text of the given encoding (0 Latin-1 or legacy bytes,
// 1 UTF-16 with a byte-order mark, 2 UTF-16BE, 3 UTF-8).
std::string DecodeId3Text(const unsigned char* p, size_t n, int encoding);

}  // namespace QMZ::Media
