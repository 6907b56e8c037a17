/*
 * Turns the tag that ReadId3v2 parsed into texts keyed by four-character frame ids. The path
 * overload opens the file and hands it to the other, which copies the header facts, decodes frames
 * in stored order, settles the year and then checks that the mapped items gave a text. That check
 * has to come last, because the year step moves TDRC to TYER.
 */
#include "id3v2_scan.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "id3v2_frames.h"
#include "id3v2_tag.h"

namespace QMZ::Media {

namespace {

const char* MapV22(const std::string& id) {
  static const char* const table[][2] = {{"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TYE", "TYER"},
                                         {"TCO", "TCON"}, {"TRK", "TRCK"}, {"COM", "COMM"}, {"TCM", "TCOM"},
                                         {"TCR", "TCOP"}, {"WCM", "WCOM"}, {"TEN", "TENC"}};
  for (const auto& row : table)
    if (id == row[0]) return row[1];
  return nullptr;
}

}  // namespace

Id3v2Scan ScanId3v2(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  // A file that cannot be opened gives the same result as one without a tag.
  if (!f) return Id3v2Scan();
  return ScanId3v2(f.get());
}

Id3v2Scan ScanId3v2(FILE* file) {
  Id3v2Scan scan;
  const Id3v2Read read = ReadId3v2(file);
  scan.present = read.present;
  scan.revision = read.tag.revision;
  scan.flags = read.tag.flags;
  scan.safe = read.sound;
  scan.size = read.stored_size;
  if (!read.present) return scan;
  const int version = read.tag.version;
  scan.version = version;
  bool sawUntitledComment = false;
  for (const Id3v2Frame& frame : read.tag.frames) {
    std::string id = frame.id;
    if (version == 2) {
      const char* mapped = MapV22(id);
      if (!mapped) continue;
      id = mapped;
    }
    const std::optional<Id3Bytes> content = FrameContent(frame, version, read.tag.unsynchronised());
    // Skipping an empty frame leaves its id free for a later frame with content.
    if (!content || content->empty()) continue;
    if (id == "WCOM") {
      if (!scan.texts.count(id)) scan.texts[id] = UrlFrameText(*content);
      continue;
    }
    if (id == "COMM") {
      if (sawUntitledComment) continue;
      const std::optional<Id3Comment> comment = CommentFrameValue(*content);
      if (!comment) continue;
      const bool untitled = comment->description.empty();
      // An untitled comment replaces a titled one and ends the search: with the descriptions "a",
      // "" and "b", the second comment's text stays.
      if (untitled || !scan.texts.count(id)) {
        scan.texts[id] = comment->text;
        sawUntitledComment = untitled;
      }
      continue;
    }
    if (id[0] != 'T' || id == "TXXX" || scan.texts.count(id)) continue;
    if (std::optional<std::string> text = TextFrameText(*content)) scan.texts[id] = *text;
  }
  // The year: a 2.3 tag may hold it in the 2.4 frame (some writers put it
  // there), a 2.4 tag in the 2.3 one.
  auto tdrc = scan.texts.find("TDRC");
  if (tdrc != scan.texts.end()) {
    // With TYER 1999 and TDRC 2004, a 2.4 tag reports 2004 and a 2.3 tag 1999. Inserting into a
    // std::map leaves tdrc valid for the read.
    if (version == 4 || !scan.texts.count("TYER")) scan.texts["TYER"] = tdrc->second;
    scan.texts.erase("TDRC");
  }
  static const char* const kItemIds[] = {"TIT2", "TPE1", "TALB", "TYER", "TCON", "TRCK",
                                         "COMM", "TCOM", "TCOP", "WCOM", "TENC"};
  // One decoded frame is enough for its id: an unreadable second TIT2 leaves all_texts_read true.
  for (const Id3v2Frame& frame : read.tag.frames) {
    const char* id = version == 2 ? MapV22(frame.id) : frame.id.c_str();
    if (!id) continue;
    for (const char* itemId : kItemIds)
      if (std::strcmp(id, itemId) == 0 && !scan.texts.count(itemId)) scan.all_texts_read = false;
  }
  return scan;
}

}  // namespace QMZ::Media
