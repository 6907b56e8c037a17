// The ID3v1 tag at the end of an MPEG audio file (128 bytes beginning
// "TAG"), as the editor changes it: a field takes only what ID3v1 can hold.
#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace QMZ::Media {

class Id3v1Tag {
 public:
  static constexpr size_t kSize = 128;
  // The tag in the last 128 bytes of a file; nothing when they hold none.
  static std::optional<Id3v1Tag> FromBytes(const unsigned char* last128);

  enum class Field { kTitle, kArtist, kAlbum, kYear, kComment };
  // A text in ID3v1's character set (Latin-1), cut to the field's width;
  // a text with any other character leaves the field empty rather than
  // holding a garbled form of it. The year takes four digits or nothing.
  void SetText(Field field, std::string_view utf8);
  // Track 1 to 255 makes the tag ID3v1.1 (the last two bytes of the comment
  // hold the number); any other number clears it.
  void SetTrack(int track);
  // The genre's number when the genre list holds the name, else "none" (255).
  void SetGenre(std::string_view name);

  const std::array<unsigned char, kSize>& bytes() const { return bytes_; }

 private:
  std::array<unsigned char, kSize> bytes_{};
};

}  // namespace QMZ::Media
