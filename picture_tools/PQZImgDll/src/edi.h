// EDI picture containers: multi-page documents, each page a fixed header,
// eight texts, two optional data blocks, the picture (a JPEG, a bitmap
// compressed with LZW or bzip2, or a bzip2-compressed metafile) and
// trailing records. Only read here.
//
// Reading never writes to the container and checks every length, count and
// offset against what is there; decompressed output is bounded (a bitmap
// by the size its own header states, other blocks by kMaxEdiBlockBytes).
// A load decodes into fresh objects and hands them over only when the
// wanted page was read whole.
//
// Call under the export lock: the page index cache is module-wide.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PQZImgDll/PQZImgDll.h"
#include "lzw.h"
#include "picture_tools/bitmap.h"
#include "picture_tools/memory_stream.h"
#include "picture_tools/metafile.h"
#include "plat/result.h"

namespace pqzimg {

constexpr std::size_t kMaxEdiBlockBytes = std::size_t{64} << 20;
constexpr int kMaxEdiBands = 50;
constexpr int kEdiBandRows = 500;

// A bound on decompressed output from what has come out so far (a bitmap's
// header states its size): 0 while unknown, an error when what is there
// already shows the output is no good.
using OutputLimit = std::function<plat::Result<std::uint64_t>(const pqz::MemoryStream&)>;

// A container's bytes: a file opened for reading only, or a memory stream.
class EdiSource {
 public:
  virtual ~EdiSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly n bytes at pos; false when they are not all there.
  virtual bool ReadAt(std::uint64_t pos, void* out, std::size_t n) const = 0;
  // Says which container this is, for the page index cache.
  virtual std::string Identity() const = 0;
  virtual std::string Name() const = 0;
};
plat::Result<std::unique_ptr<EdiSource>> OpenEdiFile(std::string_view path);
std::unique_ptr<EdiSource> EdiStream(const pqz::MemoryStream& stream);

// The adapter between a container and the LZW coder: OnGetData reads the
// asked count from the input at its position, OnSetData appends to the
// output stream (or, counting only, keeps the first block and adds up the
// sizes). The output stops the coder once it passes limit().
class TEDI {
 public:
  // Reads from the container from position on.
  TEDI(const EdiSource* input, std::uint64_t position);
  // Owns an input stream of the bytes.
  explicit TEDI(std::vector<std::uint8_t> bytes);
  void Attach(TCustomCompressor& coder);
  pqz::MemoryStream& output() { return output_; }
  bool count_only = false;
  std::vector<std::uint8_t> first_block;
  std::uint64_t total = 0;
  // Bound on the output (kMaxEdiBlockBytes while it says 0); past it, or
  // when it fails, the coder is stopped and error() says why.
  OutputLimit limit;
  const std::string& error() const { return error_; }

 private:
  pqz::MemoryStream own_bytes_;
  std::unique_ptr<EdiSource> own_;
  const EdiSource* input_;
  std::uint64_t position_;
  pqz::MemoryStream output_;
  std::string error_;
};

// ---- blocks (edi_blocks.cpp) -----------------------------------------------------

enum class EdiBlock { A, B, Bitmap, Metafile };
// How a block is stored in a version: compressed at all (block B before
// version 7 is not), with its 18-byte beginning "BZIP0001BZh91AY&SY" left
// out, with its bytes inverted.
struct EdiBlockForm {
  bool compressed = true, beginning_left_out = false, inverted = false;
};
EdiBlockForm BlockForm(EdiBlock block, int version);
// The stored bytes made whole again (beginning put back, bytes inverted
// back): the 8-byte method tag and a bzip2 stream.
std::vector<std::uint8_t> RestoreBlock(EdiBlockForm form, std::vector<std::uint8_t> stored);
// A tagged bzip2 block decompressed; refused past `limit` bytes of output
// (kMaxEdiBlockBytes while it says 0) or when the stream ends early.
plat::Result<std::vector<std::uint8_t>> Bunzip(const std::vector<std::uint8_t>& tagged, const OutputLimit& limit);
// The bound on a BMP file from its first bytes: 0 while too few are there
// to tell, else the size its header states (file header, palette, rows) with
// room for run-length coding; an error for a header that is no BMP or
// states a picture past the limits.
plat::Result<std::uint64_t> BmpFileBound(const pqz::MemoryStream& so_far);

// The fixed beginning of a JPEG page's stream: 163 bytes before version 6
// (start, JFIF segment, two tables of ones, the start of the frame header),
// 25 from version 6 on (start, JFIF segment, the first table's marker).
std::vector<std::uint8_t> JpegBeginning(int version);
// A JPEG page's picture: one stream, or bands of 500 rows (data beginning
// FF 00 FF) drawn into one 24-bit bitmap.
plat::Result<pqz::Bitmap> DecodeJpegPage(int version, const std::vector<std::uint8_t>& data);

// ---- containers (edi.cpp) ---------------------------------------------------------------

// The page index cache: entry 0 the page count, entry i where page i + 1
// starts (0 while unknown). count -1 gives two entries with entry 0 = 0,
// any other count count + 1 entries with entry 0 = count.
void ResetEdiPageIndex(std::int32_t count);
const std::vector<std::int32_t>& EdiPageIndex();

// The first page's header and texts 1 to 6; the record is left as it was
// when the container does not start with a page.
bool ReadEdiHeader(std::string_view file_name, TEDIHead& head);
bool ReadEdiHeaderFromStream(const pqz::MemoryStream& stream, TEDIHead& head);

struct EdiLoad {
  pqz::Bitmap* bitmap = nullptr;
  pqz::Metafile* metafile = nullptr;
  TEDIHead* head = nullptr;
  std::int32_t page = 0;
  std::string title;
  bool has_title = false;
  pqz::MemoryStream* block_a = nullptr;
  pqz::MemoryStream* block_b = nullptr;
};
// The work of LoadFromEDIFile on an open container. An error names the
// page and field; nothing is handed over then.
plat::Status LoadEdiPage(const EdiSource& source, const EdiLoad& load);

}  // namespace pqzimg
