/*
 * Holds a file's two tags in memory between Open and Save. Open must succeed first: it records the
 * sizes of the file and of its old ID3v2 tag, from which Save works out where the audio lies.
 * Replace and Remove edit the frame list and set changed_, while edits made through v1() are found
 * by comparison with v1_before_. Save then writes a whole new file from the rendered tag, the
 * copied audio and the ID3v1 block.
 */
#include "id3v2_editor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/result.h"
#include "write_check.h"

namespace QMZ::Media {

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

bool Picks(const Id3v2Frame& frame, std::string_view id, const Id3v2Editor::FramePick& pick) {
  return frame.id == id && (!pick || pick(frame));
}

}  // namespace

HRESULT Id3v2Editor::Open(const std::string& path) {
  // A link is followed to the file it names, so the rename of Save replaces
  // that file and leaves the link as it is.
  char* target = ::realpath(path.c_str(), nullptr);
  if (!target) return plat::HResultFromErrno(errno);
  path_ = target;
  std::free(target);
  FilePtr f(std::fopen(path_.c_str(), "rb"), std::fclose);
  if (!f) return plat::HResultFromErrno(errno);
  Id3v2Read read = ReadId3v2(f.get());
  if (read.present && !read.unwritable.empty()) {
    plat::LogF(plat::LogLevel::Warn, "media", "%s: the ID3v2 tag is not rewritten (%s)", path_.c_str(),
               read.unwritable.c_str());
    return E_FAIL;
  }
  if (fseeko(f.get(), 0, SEEK_END) != 0) return plat::HResultFromErrno(errno);
  file_size_ = static_cast<std::uint64_t>(ftello(f.get()));
  stored_size_ = read.stored_size;
  tag_ = read.present ? std::move(read.tag) : Id3v2Tag{};
  unsigned char last[Id3v1Tag::kSize];
  // The ID3v1 tag must lie wholly behind the ID3v2 tag; this also keeps audioEnd - stored_size_ in
  // Save from wrapping below zero.
  if (file_size_ >= stored_size_ + Id3v1Tag::kSize &&
      fseeko(f.get(), static_cast<off_t>(file_size_ - Id3v1Tag::kSize), SEEK_SET) == 0 &&
      std::fread(last, 1, sizeof last, f.get()) == sizeof last) {
    v1_ = Id3v1Tag::FromBytes(last);
    v1_before_ = v1_;
  }
  return S_OK;
}

// The pointers lead into tag_.frames, so a later Replace or Remove can leave them dangling.
std::vector<const Id3v2Frame*> Id3v2Editor::FindAll(std::string_view id) const {
  std::vector<const Id3v2Frame*> out;
  for (const Id3v2Frame& frame : tag_.frames)
    if (frame.id == id) out.push_back(&frame);
  return out;
}

const Id3v2Frame* Id3v2Editor::Find(std::string_view id) const {
  for (const Id3v2Frame& frame : tag_.frames)
    if (frame.id == id) return &frame;
  return nullptr;
}

void Id3v2Editor::Replace(std::string_view id, Id3Bytes content, const FramePick& pick) {
  auto& frames = tag_.frames;
  changed_ = true;
  for (auto it = frames.begin(); it != frames.end(); ++it) {
    if (!Picks(*it, id, pick)) continue;
    // The old flags may announce prefixes or a coding that the new content lacks. With fresh set,
    // FrameContent and RenderFrames take the body as plain content.
    it->flags = FlagsForNewContent(it->flags, tag_.version);
    it->body = std::move(content);
    it->fresh = true;
    const size_t kept = static_cast<size_t>(it - frames.begin()) + 1;
    // The content has been moved into the first match, so further matches can only be erased; the
    // scan starts behind that frame to spare it.
    for (auto rest = frames.begin() + static_cast<long>(kept); rest != frames.end();)
      rest = Picks(*rest, id, pick) ? frames.erase(rest) : rest + 1;
    return;
  }
  frames.push_back(Id3v2Frame{std::string(id), 0, std::move(content), true});
}

void Id3v2Editor::Remove(std::string_view id, const FramePick& pick) {
  auto& frames = tag_.frames;
  for (auto it = frames.begin(); it != frames.end();) {
    if (Picks(*it, id, pick)) {
      it = frames.erase(it);
      changed_ = true;
    } else {
      ++it;
    }
  }
}

HRESULT Id3v2Editor::Save() {
  // Open sets both copies together, so v1_before_ has a value whenever v1_ has one.
  const bool v1Changed = v1_ && v1_->bytes() != v1_before_->bytes();
  if (!changed_ && !v1Changed) return S_OK;
  if (HRESULT writable = CheckWritable(path_); writable < 0) return writable;
  // With no frames left this is an empty block rather than a failure, and the new file then starts
  // with the audio.
  const std::optional<Id3Bytes> head = RenderId3v2(tag_, stored_size_);
  if (!head) {
    plat::LogF(plat::LogLevel::Warn, "media", "%s: the ID3v2 tag would be too large to store", path_.c_str());
    return E_FAIL;
  }
  FilePtr in(std::fopen(path_.c_str(), "rb"), std::fclose);
  if (!in) return plat::HResultFromErrno(errno);
  const std::uint64_t audioEnd = file_size_ - (v1_ ? Id3v1Tag::kSize : 0);
  if (fseeko(in.get(), static_cast<off_t>(stored_size_), SEEK_SET) != 0) return plat::HResultFromErrno(errno);
  plat::AtomicFile out;
  if (auto st = out.Open(path_); !st) return ErrorHr(st.error());
  if (auto st = out.Write(head->data(), head->size()); !st) return ErrorHr(st.error());
  std::vector<unsigned char> buffer(1 << 20);
  for (std::uint64_t left = audioEnd - stored_size_; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, buffer.size()));
    // The loop asks for exactly the bytes Open counted, so a short read is an error. Returning
    // before Commit leaves the old file in place.
    if (std::fread(buffer.data(), 1, want, in.get()) != want) {
      plat::LogF(plat::LogLevel::Warn, "media", "%s: the file changed while its tags were written", path_.c_str());
      return E_FAIL;
    }
    if (auto st = out.Write(buffer.data(), want); !st) return ErrorHr(st.error());
    left -= want;
  }
  if (v1_) {
    if (auto st = out.Write(v1_->bytes().data(), v1_->bytes().size()); !st) return ErrorHr(st.error());
  }
  in.reset();
  if (auto st = out.Commit(); !st) return ErrorHr(st.error());
  return S_OK;
}

}  // namespace QMZ::Media
