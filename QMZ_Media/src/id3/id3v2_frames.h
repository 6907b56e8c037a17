// The contents of the ID3v2 frames the media item and the lyrics kit read
// and write: text frames (T...), URL frames (W...), comments (COMM) and
// lyrics (USLT, SYLT), in the text encodings each version of the tag allows.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "id3v2_tag.h"

namespace QMZ::Media {

// Decodes an ID3 text of the given encoding (0 Latin-1 or legacy bytes,
// 1 UTF-16 with a byte-order mark, 2 UTF-16BE, 3 UTF-8) up to its first
// terminator, as UTF-8.
std::string DecodeId3Text(const unsigned char* p, size_t n, int encoding);

// The (first) text of a text frame's content; nothing when the content is
// empty or names an encoding that does not exist.
std::optional<std::string> TextFrameText(const Id3Bytes& content);

// The address of a URL frame's content.
std::string UrlFrameText(const Id3Bytes& content);

struct Id3Comment {
  std::string language;  // three characters as stored
  std::string description;
  std::string text;
};
// A comment frame's content; nothing when it is cut off or its encoding is unknown.
std::optional<Id3Comment> CommentFrameValue(const Id3Bytes& content);

// The content of a new text frame: plain ASCII as Latin-1; any other text as
// UTF-8 in version 2.4 and as UTF-16 with a byte-order mark in 2.2 and 2.3,
// the encodings those versions define.
Id3Bytes MakeTextContent(int version, std::string_view utf8);

// The content of a new comment with an empty description, in the same encodings.
Id3Bytes MakeCommentContent(int version, std::string_view language, std::string_view utf8);

// The content of new unsynchronised lyrics (USLT) with an empty description,
// lines separated by "\n", in the same encodings.
Id3Bytes MakeUnsyncedLyricsContent(int version, std::string_view language, std::string_view utf8);

// The content of new synchronised lyrics (SYLT): time stamps in
// milliseconds, content type lyrics, an empty description, every text in one
// encoding (the same choice as above, made for all of them).
struct Id3TimedText {
  std::uint32_t ms;
  std::string text;
};
Id3Bytes MakeSyncedLyricsContent(int version, std::string_view language, const std::vector<Id3TimedText>& lines);

}  // namespace QMZ::Media
