/*
 * Carries the edits of an MP3 item into an Id3v2Editor, and into the ID3v1 tag the editor holds if
 * there is one. Each value is fetched from both items through the same getter, and only a
 * difference touches a frame. Simple text frames run through one table; the ID3v1 genre, the year,
 * the comment and the track follow with steps of their own.
 */
#include "mp3_tag_write.h"

#include <string>

#include "id3v2_frames.h"

namespace QMZ::Media {

namespace {

using V1 = Id3v1Tag::Field;

// A frame that cannot be decoded counts as having a description, so PutChangedTags neither
// replaces nor removes it.
bool IsUntitledComment(const Id3v2Editor& editor, const Id3v2Frame& frame) {
  const std::optional<Id3Bytes> content = editor.Content(frame);
  if (!content) return false;
  const std::optional<Id3Comment> comment = CommentFrameValue(*content);
  return comment && comment->description.empty();
}

void PutText(Id3v2Editor& editor, const char* id, const std::string& text) {
  if (text.empty()) editor.Remove(id);
  else editor.Replace(id, MakeTextContent(editor.version(), text));
}

}  // namespace

void PutChangedTags(Id3v2Editor& editor, QMZ_Media& wanted, QMZ_Media& stored) {
  Id3v1Tag* v1 = editor.v1();
  const int version = editor.version();
  struct Text {
    const char* id;
    std::string (QMZ_Media::*get)();
    int v1Field;  // -1: ID3v1 has no such field
  } const texts[] = {
      {"TIT2", &QMZ_Media::get_Title, static_cast<int>(V1::kTitle)},
      {"TPE1", &QMZ_Media::get_Artist, static_cast<int>(V1::kArtist)},
      {"TALB", &QMZ_Media::get_Album, static_cast<int>(V1::kAlbum)},
      {"TCOM", &QMZ_Media::get_Composer, -1},
      {"TCON", &QMZ_Media::get_Genre, -1},
      {"TCOP", &QMZ_Media::get_Copyright, -1},
  };
  for (const Text& t : texts) {
    const std::string value = (wanted.*t.get)();
    if (value == (stored.*t.get)()) continue;
    PutText(editor, t.id, value);
    if (v1 && t.v1Field >= 0) v1->SetText(static_cast<V1>(t.v1Field), value);
  }
  // Genre has -1 in the table because ID3v1 stores it as a number from a list, not as text, so it
  // needs SetGenre.
  if (const std::string genre = wanted.get_Genre(); v1 && genre != stored.get_Genre()) v1->SetGenre(genre);

  if (const std::string year = wanted.get_Year(); year != stored.get_Year()) {
    // One year frame: the one this version defines.
    const char* own = version >= 4 ? "TDRC" : "TYER";
    editor.Remove(version >= 4 ? "TYER" : "TDRC");
    PutText(editor, own, year);
    if (v1) v1->SetText(V1::kYear, year);
  }

  if (const std::string comment = wanted.get_Comment(); comment != stored.get_Comment()) {
    auto untitled = [&editor](const Id3v2Frame& f) { return IsUntitledComment(editor, f); };
    // A replaced comment keeps its language. The content starts with one encoding byte and three
    // language letters, hence the minimum of 4 bytes; "eng" is used when there is no such comment
    // to take it from.
    std::string language = "eng";
    if (const Id3v2Frame* old = editor.Find("COMM"); old && untitled(*old))
      if (const std::optional<Id3Bytes> content = editor.Content(*old); content && content->size() >= 4)
        language.assign(reinterpret_cast<const char*>(content->data() + 1), 3);
    if (comment.empty()) editor.Remove("COMM", untitled);
    else editor.Replace("COMM", MakeCommentContent(version, language, comment), untitled);
    if (v1) v1->SetText(V1::kComment, comment);
  }

  const int track = wanted.get_TrackNumber(), total = wanted.get_TrackMaxNumber();
  // A change of the total alone also rewrites TRCK, since both numbers share that frame.
  if (track >= 1 && (track != stored.get_TrackNumber() || total != stored.get_TrackMaxNumber())) {
    PutText(editor, "TRCK", total > 0 ? std::to_string(track) + "/" + std::to_string(total) : std::to_string(track));
    if (v1) v1->SetTrack(track);
  }
}

}  // namespace QMZ::Media
