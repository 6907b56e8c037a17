/*
 * Edits a 128-byte block in place, so bytes that no setter touches go back as they were read.
 * FromBytes copies the block and the setters work at fixed offsets in it. Whether the tag has a
 * track number is read from the block itself: SetText and SetTrack both ask IsV11.
 */
#include "id3v1_tag.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "id3_genres.h"
#include "plat/text.h"

namespace QMZ::Media {

namespace {

// Byte offsets and widths of the text fields.
struct Place {
  size_t offset, width;
};
// The rows stand in the order of Field, whose value SetText uses as the index. The comment covers
// bytes 97 to 126, so kTrackMarker and kTrack are its last two.
constexpr Place kPlaces[] = {{3, 30}, {33, 30}, {63, 30}, {93, 4}, {97, 30}};
constexpr size_t kTrackMarker = 125, kTrack = 126, kGenre = 127;

// The text as Latin-1 bytes; nothing when a character is outside Latin-1.
std::optional<std::string> Latin1(std::string_view utf8) {
  auto wide = plat::Utf8ToUtf16(utf8);
  if (!wide) return std::nullopt;
  std::string out;
  for (char16_t c : *wide) {
    if (c > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool IsV11(const std::array<unsigned char, Id3v1Tag::kSize>& b) { return b[kTrackMarker] == 0 && b[kTrack] != 0; }

}  // namespace

std::optional<Id3v1Tag> Id3v1Tag::FromBytes(const unsigned char* last128) {
  if (!last128 || std::memcmp(last128, "TAG", 3) != 0) return std::nullopt;
  Id3v1Tag tag;
  std::memcpy(tag.bytes_.data(), last128, kSize);
  return tag;
}

void Id3v1Tag::SetText(Field field, std::string_view utf8) {
  const Place place = kPlaces[static_cast<int>(field)];
  // An ID3v1.1 comment leaves its last two bytes to the track number.
  const size_t width = field == Field::kComment && IsV11(bytes_) ? 28 : place.width;
  std::string text = Latin1(utf8).value_or(std::string());
  // A longer date passes this test and is cut to its year below: "2004-05-01" becomes "2004".
  if (field == Field::kYear && (text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, [](char c) {
                                  return c >= '0' && c <= '9';
                                })))
    text.clear();
  text.resize(std::min(text.size(), width));
  // The whole width is zeroed first, or the tail of a longer old text would remain behind a
  // shorter new one.
  std::fill_n(bytes_.begin() + static_cast<long>(place.offset), width, 0);
  std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<long>(place.offset));
}

void Id3v1Tag::SetTrack(int track) {
  if (track >= 1 && track <= 255) {
    bytes_[kTrackMarker] = 0;
    bytes_[kTrack] = static_cast<unsigned char>(track);
  } else if (IsV11(bytes_)) {
    // Without a track number these bytes may be the end of a 30-character comment, so they are
    // left alone then.
    bytes_[kTrack] = 0;
  }
}

void Id3v1Tag::SetGenre(std::string_view name) {
  const int number = Id3GenreNumber(name);
  bytes_[kGenre] = static_cast<unsigned char>(number < 0 ? 255 : number);
}

}  // namespace QMZ::Media
