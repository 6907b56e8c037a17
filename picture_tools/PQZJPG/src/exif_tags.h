// The EXIF tags the tool reads, how each value is decoded, and the English
// texts for the enumerated values.
#pragma once
#include <cstdint>
#include <string_view>

namespace pqzjpg {

enum class Ifd : std::uint8_t { Ifd0, Exif, Ifd1 };

enum class TagKind : std::uint8_t {
  Short,      // first two bytes of the value field, in the file's byte order
  Long,       // the 32-bit value field
  Rational,   // unsigned numerator/denominator at the offset in the value field
  SRational,  // the same, signed
  Text,       // count bytes at the offset (in the value field when count <= 4)
  Text8,      // as Text, at most the first 8 bytes (the user comment's code prefix)
  Version4,   // the four bytes of the value field as a text
  LowShort,   // low 16 bits of the value field read as 32 bits
};

struct TagRule {
  std::uint16_t tag;
  TagKind kind;
};

// The rule for a tag in an IFD; false for a tag the tool passes over.
bool FindTagRule(Ifd ifd, std::uint16_t tag, TagKind* kind);

// Values are stored under a key: IFD1's resolutions and resolution unit have
// fields of their own; every other tag (IFD1's compression and thumbnail
// position included) shares one field with IFD0 and the Exif IFD.
constexpr std::uint32_t ValueKey(Ifd ifd, std::uint16_t tag) {
  return (ifd == Ifd::Ifd1 && (tag == 282 || tag == 283 || tag == 296)) ? 0x10000u | tag : tag;
}

// Tag numbers used by name.
namespace tag {
constexpr std::uint16_t kImageDescription = 270;
constexpr std::uint16_t kMake = 271;
constexpr std::uint16_t kModel = 272;
constexpr std::uint16_t kOrientation = 274;
constexpr std::uint16_t kXResolution = 282;
constexpr std::uint16_t kYResolution = 283;
constexpr std::uint16_t kResolutionUnit = 296;
constexpr std::uint16_t kSoftware = 305;
constexpr std::uint16_t kDateTime = 306;
constexpr std::uint16_t kThumbnailOffset = 513;
constexpr std::uint16_t kThumbnailLength = 514;
constexpr std::uint16_t kCopyright = 33432;
constexpr std::uint16_t kExposureTime = 33434;
constexpr std::uint16_t kFNumber = 33437;
constexpr std::uint16_t kExifIfd = 34665;
constexpr std::uint16_t kGpsIfd = 34853;
constexpr std::uint16_t kIsoSpeed = 34855;
constexpr std::uint16_t kExifVersion = 36864;
constexpr std::uint16_t kDateTimeOriginal = 36867;
constexpr std::uint16_t kDateTimeDigitized = 36868;
constexpr std::uint16_t kShutterSpeed = 37377;
constexpr std::uint16_t kAperture = 37378;
constexpr std::uint16_t kExposureBias = 37380;
constexpr std::uint16_t kMaxAperture = 37381;
constexpr std::uint16_t kSubjectDistance = 37382;
constexpr std::uint16_t kMeteringMode = 37383;
constexpr std::uint16_t kFlash = 37385;
constexpr std::uint16_t kFocalLength = 37386;
constexpr std::uint16_t kUserComment = 37510;
constexpr std::uint16_t kFlashPixVersion = 40960;
constexpr std::uint16_t kExposureMode = 41986;
constexpr std::uint16_t kWhiteBalance = 41987;
constexpr std::uint16_t kDigitalZoom = 41988;
constexpr std::uint16_t kContrast = 41992;
constexpr std::uint16_t kSaturation = 41993;
constexpr std::uint16_t kSharpness = 41994;
}  // namespace tag

// English texts of enumerated values; empty for a value without a text.
std::string_view OrientationName(unsigned v);
std::string_view ResolutionUnitName(unsigned v);
std::string_view MeteringModeName(unsigned v);
std::string_view FlashName(unsigned v);
std::string_view ExposureModeName(unsigned v);
std::string_view WhiteBalanceName(unsigned v);
std::string_view ContrastName(unsigned v);
std::string_view SaturationName(unsigned v);
std::string_view SharpnessName(unsigned v);

}  // namespace pqzjpg
