/*
 * Maps EXIF tag numbers to the way their values are decoded, and enumerated values to English
 * texts. FindTagRule picks the table of the given IFD and searches it, so the same tag can have a
 * rule in one IFD and none in another. The text functions each hand one table to Lookup, which
 * compares whole values. The tables are constant and the returned views point at string literals,
 * so calls need no order or lock and the texts outlive the object that asked for them.
 */
#include "exif_tags.h"

#include <iterator>

namespace pqzjpg {
namespace {

using K = TagKind;

// 34665 and 34853 hold the offsets of further IFDs. The GPS IFD has no Ifd value and therefore no
// table here. 513 and 514 are also listed in kIfd1, and ValueKey gives them the same key for both
// IFDs.
constexpr TagRule kIfd0[] = {
    {258, K::Short},     {259, K::Short},     {262, K::Short},     {274, K::Short},     {277, K::Short},
    {284, K::Short},     {296, K::Short},     {301, K::Short},     {530, K::Short},     {531, K::Short},
    {273, K::Long},      {278, K::Long},      {279, K::Long},      {513, K::Long},      {514, K::Long},
    {34665, K::Long},    {34853, K::Long},    {282, K::Rational},  {283, K::Rational},  {318, K::Rational},
    {319, K::Rational},  {529, K::Rational},  {532, K::Rational},  {270, K::Text},      {271, K::Text},
    {272, K::Text},      {305, K::Text},      {306, K::Text},      {315, K::Text},      {33432, K::Text},
};

// The signed kinds matter for values that can fall below zero: an exposure bias (37380) of -1/3
// has the numerator 0xFFFFFFFF, which read as unsigned would give 4294967295/3.
constexpr TagRule kExif[] = {
    {34850, K::Short},     {34855, K::Short},     {37383, K::Short},     {37384, K::Short},
    {37385, K::Short},     {37396, K::Short},     {40961, K::Short},     {40962, K::Short},
    {40963, K::Short},     {41488, K::Short},     {41492, K::Short},     {41495, K::Short},
    {41985, K::Short},     {41986, K::Short},     {41987, K::Short},     {41989, K::Short},
    {41990, K::Short},     {41991, K::Short},     {41992, K::Short},     {41993, K::Short},
    {41994, K::Short},     {41996, K::Short},     {37121, K::Long},      {33434, K::Rational},
    {33437, K::Rational},  {37122, K::Rational},  {37378, K::Rational},  {37381, K::Rational},
    {37382, K::Rational},  {37386, K::Rational},  {41483, K::Rational},  {41486, K::Rational},
    {41487, K::Rational},  {41493, K::Rational},  {41988, K::Rational},  {37377, K::SRational},
    {37379, K::SRational}, {37380, K::SRational}, {34852, K::Text},      {34856, K::Text},
    {36867, K::Text},      {36868, K::Text},      {40964, K::Text},      {41730, K::Text},
    {41995, K::Text},      {37510, K::Text8},     {36864, K::Version4},  {37520, K::Version4},
    {37521, K::Version4},  {37522, K::Version4},  {40960, K::Version4},  {41728, K::LowShort},
    {41729, K::LowShort},
};

// 282, 283 and 296 have rules in kIfd0 too. ValueKey sets bit 16 for the IFD1 ones, so 282 is
// stored under 65536 + 282 = 65818 and the thumbnail's resolution does not overwrite the
// picture's.
constexpr TagRule kIfd1[] = {
    {259, K::Short}, {296, K::Short}, {513, K::Long}, {514, K::Long}, {282, K::Rational}, {283, K::Rational},
};

// Searches from the first row on, so rows may stand in any order as long as a tag occurs once per
// table. N is deduced from the array, and a new row needs no count to be changed. The kind is
// written only on a match; after false it still holds what the caller put there.
template <std::size_t N>
bool Find(const TagRule (&rules)[N], std::uint16_t tag, TagKind* kind) {
  for (const TagRule& r : rules) {
    if (r.tag == tag) {
      *kind = r.kind;
      return true;
    }
  }
  return false;
}

struct Named {
  unsigned value;
  std::string_view text;
};

// A value without a row gives an empty view, not an error, so unknown values from a file simply
// have no text.
template <std::size_t N>
std::string_view Lookup(const Named (&table)[N], unsigned v) {
  for (const Named& n : table)
    if (n.value == v) return n.text;
  return {};
}

constexpr Named kOrientation[] = {
    {1, "Normal"},
    {2, "Mirrored"},
    {3, "Rotated 180"},
    {4, "Rotated 180, mirrored"},
    {5, "Rotated 90 left, mirrored"},
    {6, "Rotated 90 right"},
    {7, "Rotated 90 right, mirrored"},
    {8, "Rotated 90 left"},
};

constexpr Named kResolutionUnit[] = {{1, "None"}, {2, "Inches"}, {3, "Centimeters"}};

// Short gives 0 for an absent tag without a default, so the text of row 0 does not prove that the
// file holds the tag. The same goes for the tables below that start at 0.
constexpr Named kMetering[] = {
    {0, "Unknown"}, {1, "Average"}, {2, "Center Weighted Average"}, {3, "Spot"},
    {4, "MultiSpot"}, {5, "Pattern"}, {6, "Partial"},
};

// The value is a set of bits, but it is looked up whole: 89 = 64 (red-eye) + 24 (auto mode) + 1
// (fired) has a row, while a combination without one, such as 17, gives an empty text.
constexpr Named kFlash[] = {
    {0, "Flash did not fire"},
    {1, "Flash fired"},
    {5, "Strobe return light not detected."},
    {7, "Strobe return light detected."},
    {9, "Flash fired, compulsory flash mode"},
    {13, "Flash fired, compulsory flash mode, return light not detected"},
    {15, "Flash fired, compulsory flash mode, return light detected"},
    {16, "Flash did not fire, compulsory flash mode"},
    {24, "Flash did not fire, auto mode"},
    {25, "Flash fired, auto mode"},
    {29, "Flash fired, auto mode, return light not detected"},
    {31, "Flash fired, auto mode, return light detected"},
    {32, "No flash function"},
    {65, "Flash fired, red-eye reduction mode"},
    {69, "Flash fired, red-eye reduction mode, return light not detected"},
    {71, "Flash fired, red-eye reduction mode, return light detected"},
    {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
    {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
    {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
    {89, "Flash fired, auto mode, red-eye reduction mode"},
    {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
    {95, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
};

constexpr Named kExposureMode[] = {{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
constexpr Named kWhiteBalance[] = {{0, "Auto white balance"}, {1, "Manual white balance"}};
// Serves both contrast and sharpness, so a changed wording shows up in both fields.
constexpr Named kSoftHard[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
constexpr Named kSaturation[] = {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}};

}  // namespace

bool FindTagRule(Ifd ifd, std::uint16_t tag, TagKind* kind) {
  switch (ifd) {
    case Ifd::Ifd0: return Find(kIfd0, tag, kind);
    case Ifd::Exif: return Find(kExif, tag, kind);
    case Ifd::Ifd1: return Find(kIfd1, tag, kind);
  }
  // Reached only with an Ifd value outside the three enumerators; the tag then counts as one
  // without a rule.
  return false;
}

std::string_view OrientationName(unsigned v) { return Lookup(kOrientation, v); }
std::string_view ResolutionUnitName(unsigned v) { return Lookup(kResolutionUnit, v); }
std::string_view MeteringModeName(unsigned v) { return Lookup(kMetering, v); }
std::string_view FlashName(unsigned v) { return Lookup(kFlash, v); }
std::string_view ExposureModeName(unsigned v) { return Lookup(kExposureMode, v); }
std::string_view WhiteBalanceName(unsigned v) { return Lookup(kWhiteBalance, v); }
std::string_view ContrastName(unsigned v) { return Lookup(kSoftHard, v); }
std::string_view SaturationName(unsigned v) { return Lookup(kSaturation, v); }
std::string_view SharpnessName(unsigned v) { return Lookup(kSoftHard, v); }

}  // namespace pqzjpg
