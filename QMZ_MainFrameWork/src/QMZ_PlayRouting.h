// Where a list of media items plays: audio to the player bar, a video to
// the video popup, a picture to the image viewer; and whether the player
// bar plays a given file.
//
// Threads: any (the functions touch only what they are given).
#pragma once
#include <string>

#include "QMZ_PlayRoad.h"

namespace QMZ::Main {

enum class PlayKind { kNothing, kAudio, kVideo, kPicture };

// Classifies list around its current item (current, or the first item when
// null) and reduces it in place: a video or picture list keeps only the
// current item, an audio list every item that is no video or picture, in
// order. The items taken out are deleted; null items are dropped. An ASF item reads its properties
// first. An empty list gives kNothing. current is set to the kept current
// item.
PlayKind ClassifyMediaList(MediaItems& list, QMZ::Media::QMZ_Media*& current);

// Whether a playing item's path names the same file as path. Paths compare
// byte for byte; in Windows-form paths (a drive letter or a backslash)
// doubled backslashes count as one.
bool SamePlayPath(const std::string& playing, const std::string& path);

}  // namespace QMZ::Main
