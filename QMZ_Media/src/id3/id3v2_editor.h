// Changes the tags of an MPEG audio file: frames of the ID3v2 tag at its
// start and fields of the ID3v1 tag at its end.
//
// Only the frames the caller replaces or removes change; every other frame
// is written back byte for byte, in its place, and the tag keeps its version
// (2.3 or 2.4), its unsynchronisation and its extended header (with the
// padding size and checksum made anew). A file without an ID3v2 tag gets a
// 2.3 tag when a frame is added. A tag that is damaged, or that uses what
// the editor does not write (version 2.2, a footer, compressed or encrypted
// frames, unknown flags), is never rewritten: Open refuses it.
//
// A path that is a symbolic link is edited at its target; the link stays.
// The new file is written beside the old one and renamed over it; a file
// without write permission is not touched.
//
// One editor works on one file on one thread; the file is opened and closed
// inside Open and Save.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "plat/types.h"

namespace QMZ::Media {

class Id3v2Editor {
 public:
  using FramePick = std::function<bool(const Id3v2Frame&)>;

  // Reads the tags of the file. 0; E_FAIL when the ID3v2 tag may not be
  // rewritten (the reason is logged); the HRESULT of the system error when
  // the file cannot be read.
  HRESULT Open(const std::string& path);

  int version() const { return tag_.version; }
  // The file the editor works on: the path's target.
  const std::string& path() const { return path_; }
  // A frame's content with the frame's and the tag's coding undone; nothing
  // for a frame it cannot read.
  std::optional<Id3Bytes> Content(const Id3v2Frame& frame) const {
    return FrameContent(frame, tag_.version, tag_.unsynchronised());
  }
  // Every frame with this id, in tag order.
  std::vector<const Id3v2Frame*> FindAll(std::string_view id) const;
  // The first frame with this id, or null.
  const Id3v2Frame* Find(std::string_view id) const;
  // Replaces the frames with this id that pick chooses (all of them without
  // pick) by one frame with this content, in the place of the first of them;
  // it keeps that frame's status flags. Without such a frame the new one is
  // added after the others.
  void Replace(std::string_view id, Id3Bytes content, const FramePick& pick = {});
  // Removes the frames with this id that pick chooses (all without pick).
  void Remove(std::string_view id, const FramePick& pick = {});
  // The ID3v1 tag of the file, or null when it has none; changes to it are
  // written by Save.
  Id3v1Tag* v1() { return v1_ ? &*v1_ : nullptr; }

  // Writes the changes, when there are any: the new ID3v2 tag in the old
  // one's place (in its room when it fits, so that the audio does not move),
  // the audio unchanged, the ID3v1 tag. The new file is written beside the
  // old one and renamed over it, keeping its permission bits; on failure the
  // old file stays as it was. 0, or the HRESULT of what failed (access
  // denied for a file without write permission).
  HRESULT Save();

 private:
  std::string path_;
  Id3v2Tag tag_;
  std::uint64_t stored_size_ = 0;  // bytes of the old ID3v2 tag
  std::uint64_t file_size_ = 0;
  std::optional<Id3v1Tag> v1_;
  std::optional<Id3v1Tag> v1_before_;
  bool changed_ = false;
};

}  // namespace QMZ::Media
