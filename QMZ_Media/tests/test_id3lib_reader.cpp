// The cached view id3lib reads MP3 files through answers every call as
// id3lib's own file-stream reader does on the same bytes, the states of a
// stream that read or looked past its end included: id3lib's parsing takes
// its turns from those answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <id3/readers.h>
#pragma GCC diagnostic pop

#include "fixtures.h"
#include "id3lib_reader.h"

using namespace QMZ::Media;

namespace {

// Runs the same random calls on both readers; the first call whose answer
// differs fails the test. (A stream that failed stays failed: short runs
// on fresh readers see the other states too.)
void Compare(ID3_Reader& theirs, ID3_Reader& ours, std::uint32_t size, std::mt19937& rng) {
  for (int step = 0; step < 24; ++step) {
    const unsigned op = rng() % 9;
    SCOPED_TRACE("step " + std::to_string(step) + ", call " + std::to_string(op));
    switch (op) {
      case 0: ASSERT_EQ(theirs.getCur(), ours.getCur()); break;
      case 1: ASSERT_EQ(theirs.getEnd(), ours.getEnd()); break;
      case 2: {
        // Mostly within the file, sometimes at or past its end.
        const std::uint32_t pos = rng() % 4 ? rng() % (size + 1) : size + rng() % 40;
        ASSERT_EQ(theirs.setCur(pos), ours.setCur(pos));
        break;
      }
      case 3: ASSERT_EQ(theirs.peekChar(), ours.peekChar()); break;
      case 4: {
        const ID3_Reader::size_type n = rng() % 8 ? rng() % 64 : rng() % 90000;
        std::string a(n, '\0'), b(n, '\0');
        const auto gotA = theirs.readChars(reinterpret_cast<ID3_Reader::char_type*>(a.data()), n);
        const auto gotB = ours.readChars(reinterpret_cast<ID3_Reader::char_type*>(b.data()), n);
        ASSERT_EQ(gotA, gotB);
        ASSERT_EQ(a.substr(0, gotA), b.substr(0, gotB));
        break;
      }
      case 5: ASSERT_EQ(theirs.readChar(), ours.readChar()); break;
      case 6: ASSERT_EQ(theirs.atEnd(), ours.atEnd()); break;
      case 7: {
        const ID3_Reader::size_type n = rng() % 3000;
        ASSERT_EQ(theirs.skipChars(n), ours.skipChars(n));
        break;
      }
      case 8: ASSERT_EQ(theirs.remainingBytes(), ours.remainingBytes()); break;
    }
  }
}

}  // namespace

TEST(Id3libBlockReader, AnswersAsId3libsFileStreamReader) {
  fixtures::TempDir dir;
  // Empty, tiny, and larger than the cache's blocks; read from the start and
  // from an offset (as for a file whose damaged tag is skipped).
  const struct {
    std::uint32_t size, base;
  } cases[] = {{0, 0}, {1, 0}, {10, 0}, {300, 0}, {200000, 0}, {300, 100}, {200000, 70000}, {50, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes from " + std::to_string(c.base));
    fixtures::Bytes bytes(c.size);
    std::mt19937 fill(c.size);
    for (auto& b : bytes) b = static_cast<unsigned char>(fill() % 8 ? fill() : 0xFF);
    const std::string whole = dir.Path("whole.bin"), part = dir.Path("part.bin");
    fixtures::WriteFile(whole, bytes);
    fixtures::WriteFile(part, c.base < c.size ? fixtures::Bytes(bytes.begin() + c.base, bytes.end()) : fixtures::Bytes());

    struct Fd {
      int fd;
      ~Fd() { if (fd >= 0) ::close(fd); }
    } file{::open(whole.c_str(), O_RDONLY)};
    ASSERT_GE(file.fd, 0);
    FileBlocks blocks(file.fd, c.size);
    std::mt19937 rng(c.size + c.base);
    for (int run = 0; run < 300 && !HasFatalFailure(); ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      std::ifstream stream(part, std::ios::in | std::ios::binary);
      ASSERT_TRUE(stream);
      ID3_IFStreamReader theirs(stream);
      Id3libBlockReader ours(blocks, c.base);
      Compare(theirs, ours, c.size > c.base ? c.size - c.base : 0, rng);
    }
    if (HasFatalFailure()) return;
  }
}
