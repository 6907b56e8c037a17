// id3lib's view of a file for ID3_Tag::Link, served from cached blocks.
// id3lib's own file reader asks the system for its position and the file's
// end around every byte it reads; this one answers from memory and behaves
// as that reader does in every other way (a standard input file stream:
// positions as 32-bit numbers, a read past the end or at the end sets the
// stream's end and failure states, a failed stream answers nothing until a
// seek), so id3lib finds what it finds through its own.
#pragma once
#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <id3/reader.h>
#pragma GCC diagnostic pop

#include "file_blocks.h"

namespace QMZ::Media {

class Id3libBlockReader : public ID3_Reader {
 public:
  // The bytes of file from offset base to its end, as if they were a file
  // of their own.
  Id3libBlockReader(FileBlocks& file, std::uint64_t base)
      : file_(file), base_(base), size_(base < file.size() ? file.size() - base : 0) {}

  void close() override {}
  pos_type getBeg() override { return 0; }
  pos_type getCur() override;
  pos_type getEnd() override;
  pos_type setCur(pos_type pos) override;
  int_type peekChar() override;
  using ID3_Reader::readChars;
  size_type readChars(char_type buf[], size_type len) override;

 private:
  bool Good() const { return !eof_ && !fail_; }
  // What a stream operation does first: a stream that is not good fails.
  bool Enter() {
    if (Good()) return true;
    fail_ = true;
    return false;
  }

  FileBlocks& file_;
  std::uint64_t base_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
  bool eof_ = false;
  bool fail_ = false;
};

}  // namespace QMZ::Media
