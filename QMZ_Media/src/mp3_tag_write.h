// Which ID3 frames and ID3v1 fields an MP3 item's tag fields go to.
#pragma once
#include "QMZ_Media/QMZ_Media.h"
#include "id3v2_editor.h"

namespace QMZ::Media {

// Puts into the editor every tag field in which wanted differs from stored
// (the item as the file holds it now); fields that did not change leave
// their frames alone. An empty text removes the field's frames; the year
// goes to the version's own year frame and no other stays beside it; the
// comment replaces the comments without a description; the track number is
// written as "track/total" (or "track" without a total) and only when it is
// 1 or more. URL and encoded-by are never written. An ID3v1 tag, when the
// file has one, gets the same changes as far as it can hold them.
void PutChangedTags(Id3v2Editor& editor, QMZ_Media& wanted, QMZ_Media& stored);

}  // namespace QMZ::Media
