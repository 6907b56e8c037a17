/*
 * Builds the raw bytes the tests assemble into files: an EXIF block, two small JPEGs and three
 * segments from other standards. FullExif hands back an unbuilt TiffBuilder, so a test can still
 * move the thumbnail or clear a directory before calling Build. The two pictures are encoded on
 * first use and then shared by reference, while the segment functions make fresh bytes on each
 * call.
 */
#include "tests/fixtures.h"

namespace testjpg {

TiffBuilder FullExif(Order order, bool with_thumbnail) {
  TiffBuilder t(order);
  t.ifd0 = {t.Ascii(270, "A test picture"), t.Ascii(271, "Maker"),   t.Ascii(272, "Model X"),
            t.Short(274, 6),                t.Rational(282, 300, 1), t.Rational(283, 240, 1),
            t.Short(296, 3),                t.Ascii(305, "Quil"),     t.Ascii(306, "2024:01:02 03:04:05"),
            t.Ascii(33432, "(c) Someone"),  t.Short(531, 2)};
  // Tags 37377 and 37378 hold exponents, not plain values: 7/1 is read back as 2^7 = 128 and 4/1
  // as about 4.0.
  t.exif = {t.Rational(33434, 1, 125),
            t.Rational(33437, 28, 10),
            t.Short(34855, 400),
            t.Undefined(36864, {'0', '2', '2', '1'}),
            t.Ascii(36867, "2024:01:02 03:04:05"),
            t.Ascii(36868, "2024:01:02 03:04:06"),
            t.SRational(37377, 7, 1),
            t.Rational(37378, 4, 1),
            t.SRational(37380, -2, 3),
            t.Rational(37381, 3, 1),
            t.Rational(37382, 5, 2),
            t.Short(37383, 5),
            t.Short(37385, 25),
            t.Rational(37386, 50, 1),
            t.Undefined(37510, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'e', 'l', 'l', 'o'}),
            t.Undefined(40960, {'0', '1', '0', '0'}),
            t.Short(41986, 1),
            t.Short(41987, 1),
            t.Rational(41988, 3, 2),
            t.Short(41992, 2),
            t.Short(41993, 1),
            t.Short(41994, 2)};
  if (with_thumbnail) {
    t.ifd1 = {t.Short(259, 6), t.Rational(282, 72, 1), t.Rational(283, 72, 1), t.Short(296, 2)};
    t.thumbnail = ThumbPicture();
  }
  return t;
}

const Bytes& BasePicture() {
  // The heap object is kept until the process ends, so references to it stay valid during static
  // destruction too.
  static const Bytes* b = new Bytes(EncodeTestJpeg(64, 48));
  return *b;
}

const Bytes& ThumbPicture() {
  static const Bytes* b = new Bytes(EncodeTestJpeg(32, 24));
  return *b;
}

Bytes XmpSegment() {
  std::string p = "http://ns.adobe.com/xap/1.0/";
  // The 0 byte is pushed separately because appending a literal stops at its first 0.
  p.push_back('\0');
  p += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
  return Segment(0xE1, p);
}

Bytes IccSegment() {
  std::string p = "ICC_PROFILE";
  p.push_back('\0');
  p += "\x01\x01";
  p += std::string(40, 'c');
  return Segment(0xE2, p);
}

Bytes IptcSegment() {
  std::string p = "Photoshop 3.0";
  p.push_back('\0');
  p += "8BIM\x04\x04";
  p += std::string(12, 'i');
  return Segment(0xED, p);
}

}  // namespace testjpg
