/*
 * Serves id3lib's reads from cached blocks, keeping a position relative to base_ and the end and
 * failure states of an input stream. Enter guards each position change and read, so once fail_ is
 * set they deliver nothing more.
 */
#include "id3lib_reader.h"

namespace QMZ::Media {

ID3_Reader::pos_type Id3libBlockReader::getCur() {
  if (!Enter()) return static_cast<pos_type>(-1);
  return static_cast<pos_type>(pos_);
}

ID3_Reader::pos_type Id3libBlockReader::setCur(pos_type pos) {
  eof_ = false;  // a seek clears the end state first
  if (Enter()) pos_ = pos;
  return pos;
}

ID3_Reader::pos_type Id3libBlockReader::getEnd() {
  const pos_type cur = getCur();
  eof_ = false;
  if (Enter()) pos_ = size_;
  const pos_type end = getCur();
  setCur(cur);
  return end;
}

ID3_Reader::int_type Id3libBlockReader::peekChar() {
  if (!Enter()) return END_OF_READER;
  const int c = pos_ < size_ ? file_.At(base_ + pos_) : -1;
  if (c < 0) {
    eof_ = true;
    return END_OF_READER;
  }
  return static_cast<int_type>(c);
}

ID3_Reader::size_type Id3libBlockReader::readChars(char_type buf[], size_type len) {
  if (!Enter()) return 0;
  size_t got = 0;
  if (pos_ < size_) {
    const std::uint64_t left = size_ - pos_;
    got = file_.Read(base_ + pos_, buf, len < left ? len : static_cast<size_t>(left));
  }
  pos_ += got;
  // A short read sets both states. peekChar at the end sets only eof_, which setCur clears, so
  // seeking recovers from that.
  if (got != len) eof_ = fail_ = true;
  return static_cast<size_type>(got);
}

}  // namespace QMZ::Media
