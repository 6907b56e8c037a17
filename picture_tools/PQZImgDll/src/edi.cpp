// EDI containers: the sources, the page layout, the page index cache, the
// header readers and the page load.
#include "edi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture_tools/codecs.h"
#include "plat/text.h"

namespace pqzimg {
namespace {

// A page's picture data larger than this is refused before it is read.
constexpr std::uint64_t kMaxEdiPictureBytes = std::uint64_t{256} << 20;

plat::Error Bad(const std::string& what) { return plat::MakeError(ERROR_INVALID_DATA, what); }

// Reads the least significant byte first: 34 12 gives 0x1234. The result has room for 4 bytes at
// most.
std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Owns the descriptor and closes it when destroyed. The size is fixed at construction.
class FileSource final : public EdiSource {
 public:
  FileSource(int fd, std::string path, std::uint64_t size, std::string identity)
      : fd_(fd), path_(std::move(path)), size_(size), identity_(std::move(identity)) {}
  ~FileSource() override { ::close(fd_); }
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t pos, void* out, std::size_t n) const override {
    // Written as a subtraction because pos + n could wrap.
    if (pos > size_ || n > size_ - pos) return false;
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      // pread may return fewer bytes than asked, so the loop runs until n is used up. A result of
      // 0 means the file has become shorter since it was opened; out may then be partly filled.
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(pos));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got, pos += static_cast<std::uint64_t>(got), n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::string Identity() const override { return identity_; }
  std::string Name() const override { return path_; }

 private:
  int fd_;
  std::string path_;
  std::uint64_t size_;
  std::string identity_;
};

// Keeps only a reference, so the stream must outlive this source.
class StreamSource final : public EdiSource {
 public:
  explicit StreamSource(const pqz::MemoryStream& s) : s_(s) {}
  std::uint64_t size() const override { return s_.size(); }
  bool ReadAt(std::uint64_t pos, void* out, std::size_t n) const override {
    if (pos > s_.size() || n > s_.size() - pos) return false;
    if (n) std::memcpy(out, s_.data() + pos, n);
    return true;
  }
  std::string Identity() const override {
    // The contents take no part in the identity: the same stream object at the same size counts as
    // the same container, and its cached page positions are used again.
    return "stream " + std::to_string(reinterpret_cast<std::uintptr_t>(&s_)) + " " + std::to_string(s_.size());
  }
  std::string Name() const override { return "the container stream"; }

 private:
  const pqz::MemoryStream& s_;
};

// Old containers' texts are CP949; text that does not convert keeps its
// ASCII and shows '?' for the rest.
std::string TextOf(const std::vector<std::uint8_t>& raw) {
  const std::string_view s(reinterpret_cast<const char*>(raw.data()), raw.size());
  // CP949 is tried first, so bytes valid in both encodings are read as CP949. The last fallback
  // goes byte by byte: a two-byte character outside ASCII can become two question marks.
  if (auto u = plat::Cp949ToUtf8(s)) return *u;
  if (plat::IsValidUtf8(s)) return std::string(s);
  std::string out;
  for (char c : s) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return out;
}

// Control characters and NUL are cut as well as spaces. Without the unsigned cast, UTF-8 bytes
// from 0x80 up could compare as negative and be cut too.
std::string Trim(std::string s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// One page's layout, read from its start.
struct Page {
  int version = 0;
  std::uint8_t header[80] = {};
  std::vector<std::uint8_t> texts[8];
  // Positions count from the start of the container. The blocks and the picture are only located
  // here, and end is where the next page begins.
  std::uint64_t a_at = 0, a_size = 0, b_at = 0, b_size = 0, pic_at = 0, pic_size = 0, end = 0;
  std::uint32_t flags() const { return Le(header + 38, 2); }
  std::uint32_t page_count() const { return Le(header + 36, 2); }
};

// Walks one page from pos, with p at the next unread byte. Each step checks that its bytes exist
// before p moves, so p stays within size and size - p cannot wrap. With texts_only it stops before
// the seventh text, leaving the part positions and end at 0.
plat::Status ReadPage(const EdiSource& src, std::uint64_t pos, Page* page, bool texts_only = false) {
  const std::uint64_t size = src.size();
  std::uint8_t* h = page->header;
  if (!src.ReadAt(pos, h, 72)) return Bad("header cut short at byte " + std::to_string(pos));
  // Four bytes are compared, so the zero after the three letters belongs to the signature.
  if (std::memcmp(h, "EDI", 4) != 0) return Bad("no \"EDI\" signature at byte " + std::to_string(pos));
  page->version = static_cast<int>(Le(h + 4, 2));
  std::uint64_t p = pos + 72;
  if (page->version >= 3) {
    if (!src.ReadAt(pos + 72, h + 72, 8)) return Bad("header cut short at byte " + std::to_string(pos + 72));
    p += 8;
  } else {
    // Versions 0 to 2 have no fields past 72; those that would lie there count as 0.
    std::memset(h + 72, 0, 8);
    std::memset(h + 44, 0, 4);
    // This also clears the picture sizes at 64 and 66 that LoadEdiPage reads for a metafile.
    std::memset(h + 60, 0, 16);
  }
  // Before version 4 a text's length is one byte, which limits it to 255 bytes.
  const int width = page->version >= 4 ? 4 : 1;
  static const char* kNames[8] = {"title", "text 2", "text 3", "text 4", "description", "text 6", "text 7", "text 8"};
  for (int t = 0; t < 8; ++t) {
    if (texts_only && t == 6) return {};
    std::uint8_t len_bytes[4] = {};
    if (!src.ReadAt(p, len_bytes, static_cast<std::size_t>(width)))
      return Bad(std::string(kNames[t]) + ": length cut short at byte " + std::to_string(p));
    p += static_cast<std::uint64_t>(width);
    const std::uint64_t len = Le(len_bytes, width);
    if (len > size - p)
      return Bad(std::string(kNames[t]) + " of " + std::to_string(len) + " bytes at byte " + std::to_string(p) + ", " +
                 std::to_string(size - p) + " are left");
    if (t < 6) {
      page->texts[t].resize(static_cast<std::size_t>(len));
      if (len && !src.ReadAt(p, page->texts[t].data(), static_cast<std::size_t>(len)))
        return Bad(std::string(kNames[t]) + " could not be read");
    }
    p += len;
  }
  if (texts_only) return {};
  auto part = [&](const char* what, std::uint64_t n, std::uint64_t* at, std::uint64_t* sz) -> plat::Status {
    if (n > size - p)
      return Bad(std::string(what) + " of " + std::to_string(n) + " bytes at byte " + std::to_string(p) + ", " +
                 std::to_string(size - p) + " are left");
    *at = p, *sz = n;
    p += n;
    return {};
  };
  PLAT_TRY(part("block A", Le(h + 42, 2), &page->a_at, &page->a_size));
  PLAT_TRY(part("block B", Le(h + 52, 4), &page->b_at, &page->b_size));
  PLAT_TRY(part("picture", Le(h + 56, 4), &page->pic_at, &page->pic_size));
  const std::uint32_t records = Le(h + 48, 4) & 0xFF;
  for (std::uint32_t i = 0; i < records; ++i) {
    std::uint8_t fixed[25];
    if (!src.ReadAt(p, fixed, sizeof fixed))
      return Bad("trailing record " + std::to_string(i + 1) + " cut short at byte " + std::to_string(p));
    // A record is 25 fixed bytes plus two variable parts, sized by byte 24 and by bytes 4 to 7:
    // with 10 and 100 it takes 135 bytes. The 64-bit sum cannot wrap, and as it is at least 25, p
    // moves on with each record.
    const std::uint64_t skip = 25 + std::uint64_t{fixed[24]} + Le(fixed + 4, 4);
    if (skip > size - p)
      return Bad("trailing record " + std::to_string(i + 1) + " of " + std::to_string(skip) + " bytes at byte " +
                 std::to_string(p) + ", " + std::to_string(size - p) + " are left");
    p += skip;
  }
  page->end = p;
  return {};
}

plat::Result<std::vector<std::uint8_t>> ReadPart(const EdiSource& src, std::uint64_t at, std::uint64_t size,
                                                 const char* what) {
  if (size > kMaxEdiPictureBytes) return Bad(std::string(what) + " of " + std::to_string(size) + " bytes is larger than one is read");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  if (size && !src.ReadAt(at, out.data(), out.size())) return Bad(std::string(what) + " could not be read");
  return out;
}

// Leads from stored bytes to usable ones: ReadPart, then RestoreBlock according to the version's
// form, then Bunzip under the limit. A form without compression returns the stored bytes as they
// are.
plat::Result<std::vector<std::uint8_t>> Decompressed(const EdiSource& src, std::uint64_t at, std::uint64_t size,
                                                     EdiBlock block, int version, const OutputLimit& limit,
                                                     const char* what) {
  auto stored = ReadPart(src, at, size, what);
  if (!stored) return stored.take_error();
  const EdiBlockForm form = BlockForm(block, version);
  if (!form.compressed) return stored;
  auto out = Bunzip(RestoreBlock(form, std::move(stored.value())), limit);
  if (!out) return Bad(std::string(what) + ": " + out.error().message);
  return out;
}

const OutputLimit kBmpLimit = [](const pqz::MemoryStream& so_far) { return BmpFileBound(so_far); };

struct PageIndex {
  std::vector<std::int32_t> entries;
  std::string identity;  // the container the entries belong to; empty: the next one
};

PageIndex& Index() {
  static PageIndex* index = new PageIndex;
  return *index;
}

// position is the end of page counter and so the start of the next one: SetEntry(2, p) records
// where page 3 starts. A position beyond 31 bits is not stored; while an entry is 0, LoadEdiPage
// walks from the first page instead.
void SetEntry(std::int32_t counter, std::uint64_t position) {
  auto& e = Index().entries;
  if (counter < 0 || position > 0x7FFFFFFFu) return;
  if (static_cast<std::size_t>(counter) >= e.size()) e.resize(static_cast<std::size_t>(counter) + 1, 0);
  e[static_cast<std::size_t>(counter)] = static_cast<std::int32_t>(position);
}

void FillHead(const Page& page, TEDIHead& head) {
  std::memcpy(head.header, page.header, 80);
  for (int t = 0; t < 6; ++t) head.s.texts[t] = TextOf(page.texts[t]);
}

}  // namespace

plat::Result<std::unique_ptr<EdiSource>> OpenEdiFile(std::string_view path) {
  const std::string p(path);
  // Read only: the container is never written, and read-only files load.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return plat::MakeError(ERROR_FILE_NOT_FOUND, p + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return plat::MakeError(ERROR_FILE_NOT_FOUND, p + ": not a file");
  }
  // Device, inode, size and modification time are included so that a file replaced or rewritten
  // under the same path does not inherit the old page positions.
  const std::string identity = "file " + p + " " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + " " +
                               std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec);
  return std::unique_ptr<EdiSource>(new FileSource(fd, p, static_cast<std::uint64_t>(st.st_size), identity));
}

std::unique_ptr<EdiSource> EdiStream(const pqz::MemoryStream& stream) { return std::make_unique<StreamSource>(stream); }

void ResetEdiPageIndex(std::int32_t count) {
  PageIndex& index = Index();
  // An empty identity lets the next container loaded adopt these entries instead of clearing them.
  index.identity.clear();
  if (count == -1) {
    index.entries.assign(2, 0);
  } else {
    // A count of 3 gives the entries 3, 0, 0, 0. The upper bound matches the 16-bit page count in
    // a page header.
    index.entries.assign(static_cast<std::size_t>(std::clamp(count, 0, 65535)) + 1, 0);
    index.entries[0] = std::clamp(count, 0, 65535);
  }
}

const std::vector<std::int32_t>& EdiPageIndex() { return Index().entries; }

bool ReadEdiHeaderFromStream(const pqz::MemoryStream& stream, TEDIHead& head) {
  Page page;
  if (!ReadPage(StreamSource(stream), 0, &page, true)) return false;
  FillHead(page, head);
  return true;
}

bool ReadEdiHeader(std::string_view file_name, TEDIHead& head) {
  auto src = OpenEdiFile(file_name);
  if (!src) return false;
  Page page;
  if (!ReadPage(**src, 0, &page, true)) return false;
  FillHead(page, head);
  return true;
}

// Page -1 means the first page or, with has_title set, the first page bearing that title. Pages
// are walked in order unless the index allows a jump, and the wanted one is decoded into locals
// before the caller's objects are assigned.
plat::Status LoadEdiPage(const EdiSource& src, const EdiLoad& load) {
  if (load.page == 0 || load.page < -1) return Bad("page " + std::to_string(load.page) + " names no page");
  PageIndex& index = Index();
  const std::string identity = src.Identity();
  if (index.identity != identity) {
    // Positions of another container mean nothing here; a freshly reset
    // index is taken on by this one.
    if (!index.identity.empty()) index.entries.clear();
    index.identity = identity;
  }
  std::int32_t counter = 0, page_count = 1;
  std::uint64_t pos = 0;
  const auto& e = index.entries;
  // The jump needs the page count as well as the position, because page 1, which states the count,
  // is not read then. For page 3, entry 2 holds the start and counter begins at 2, so the loop
  // raises it to 3.
  if (load.page > 1 && e.size() > static_cast<std::size_t>(load.page - 1) && e[static_cast<std::size_t>(load.page - 1)] > 0 &&
      e[0] > 0) {
    pos = static_cast<std::uint64_t>(e[static_cast<std::size_t>(load.page - 1)]);
    counter = load.page - 1;
    page_count = e[0];
  }
  // page_count is 1 at first to let page 1 in, whose header then supplies the real count.
  while (pos < src.size() && counter < page_count) {
    ++counter;
    Page page;
    const std::string where = "page " + std::to_string(counter);
    if (auto st = ReadPage(src, pos, &page); !st) return Bad(where + ": " + st.error().message);
    if (counter == 1) {
      page_count = static_cast<std::int32_t>(page.page_count());
      // ResetEdiPageIndex clears the identity, so it must be set again afterwards.
      if (index.entries.empty()) ResetEdiPageIndex(page_count), index.identity = identity;
      if (index.entries[0] == 0) index.entries[0] = page_count;
    }
    // load.title is compared as given, so it matches only as UTF-8 without surrounding blanks.
    const std::string title = Trim(TextOf(page.texts[0]));
    const bool wanted = load.page == counter || (load.page == -1 && (!load.has_title || title == load.title));
    if (!wanted) {
      // Passed pages are recorded too: after walking over pages 1 to 4, later loads can jump
      // straight to pages 2 to 5.
      SetEntry(counter, page.end);
      pos = page.end;
      continue;
    }
    // The wanted page, decoded into fresh objects.
    const int v = page.version;
    std::vector<std::uint8_t> a, b;
    if (page.a_size > 0 && load.block_a) {
      auto r = Decompressed(src, page.a_at, page.a_size, EdiBlock::A, v, nullptr, "block A");
      if (!r) return Bad(where + ": " + r.error().message);
      a = std::move(r.value());
    }
    if (page.b_size > 0 && load.block_b) {
      auto r = Decompressed(src, page.b_at, page.b_size, EdiBlock::B, v, nullptr, "block B");
      if (!r) return Bad(where + ": " + r.error().message);
      b = std::move(r.value());
    }
    // Value 4 is tested first and marks a metafile. Value 1 marks a bitmap, packed with bzip2 if 2
    // is also set and with LZW if not. With neither 4 nor 1 the data is a JPEG picture. If the
    // caller gave no object for the kind found, the picture is left undecoded, which is not an
    // error.
    const std::uint32_t flags = page.flags();
    pqz::Bitmap bitmap;
    pqz::Metafile metafile;
    bool have_bitmap = false, have_metafile = false;
    if (flags & 4) {
      if (load.metafile) {
        auto r = Decompressed(src, page.pic_at, page.pic_size, EdiBlock::Metafile, v, nullptr, "metafile");
        if (!r) return Bad(where + ": " + r.error().message);
        auto m = pqz::Metafile::Read(r->data(), r->size());
        if (!m) return Bad(where + ": metafile: " + m.error().message);
        metafile = std::move(m.value());
        if (metafile.width() == 0) metafile.SetSize(static_cast<int>(Le(page.header + 64, 2)), static_cast<int>(Le(page.header + 66, 2)));
        have_metafile = true;
      }
    } else if (flags & 1) {
      if (load.bitmap) {
        std::vector<std::uint8_t> bmp;
        if (flags & 2) {
          auto r = Decompressed(src, page.pic_at, page.pic_size, EdiBlock::Bitmap, v, kBmpLimit, "bzip2 bitmap");
          if (!r) return Bad(where + ": " + r.error().message);
          bmp = std::move(r.value());
        } else {
          if (page.pic_size > 0x7FFFFFFFu || page.pic_size > kMaxEdiPictureBytes)
            return Bad(where + ": LZW bitmap of " + std::to_string(page.pic_size) + " bytes is larger than one is read");
          TLZWCompressor lzw;
          TEDI adapter(&src, page.pic_at);
          adapter.limit = kBmpLimit;
          adapter.Attach(lzw);
          // The coder is offered the whole compressed size as one buffer, with a minimum of 1 for
          // an empty picture.
          lzw.SetInBufferSize(static_cast<std::int32_t>(std::max<std::uint64_t>(page.pic_size, 1)));
          lzw.SetOutBufferSize(0x200000);
          lzw.Run();
          // The adapter is asked first because it stops the coder when the output passes the
          // limit, and its message gives the reason.
          if (!adapter.error().empty()) return Bad(where + ": LZW bitmap: " + adapter.error());
          if (!lzw.error().empty()) return Bad(where + ": LZW bitmap: " + lzw.error());
          bmp = adapter.output().TakeBytes();
        }
        auto d = pqz::DecodeBmp(bmp.data(), bmp.size());
        if (!d) return Bad(where + ": bitmap: " + d.error().message);
        bitmap = std::move(d->bitmap);
        have_bitmap = true;
      }
    } else if (load.bitmap) {
      auto data = ReadPart(src, page.pic_at, page.pic_size, "JPEG picture");
      if (!data) return Bad(where + ": " + data.error().message);
      auto r = DecodeJpegPage(v, *data);
      if (!r) return Bad(where + ": " + r.error().message);
      bitmap = std::move(r.value());
      have_bitmap = true;
    }
    // No error return follows this point, so a load that reports an error has not changed the
    // caller's objects.
    SetEntry(counter, page.end);
    // Read whole: hand everything over.
    if (have_bitmap) *load.bitmap = std::move(bitmap);
    if (have_metafile) *load.metafile = std::move(metafile);
    // A page without this block leaves the caller's stream as it was, earlier contents included.
    // Otherwise the stream is rewound after writing, ready to be read from the start.
    if (load.block_a && page.a_size > 0) {
      load.block_a->Clear();
      load.block_a->Write(a.data(), a.size());
      load.block_a->Seek(0);
    }
    if (load.block_b && page.b_size > 0) {
      load.block_b->Clear();
      load.block_b->Write(b.data(), b.size());
      load.block_b->Seek(0);
    }
    if (load.head) FillHead(page, *load.head);
    return {};
  }
  // Reached when the container ends or the page count is used up before a page matches.
  return Bad("page " + std::to_string(load.page) + (load.has_title ? " titled \"" + load.title + "\"" : std::string()) +
             " is not in the container (" + std::to_string(counter) + " pages read)");
}

}  // namespace pqzimg
