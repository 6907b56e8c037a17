// The comment list of an Ogg Vorbis file as the item rewrites it: the
// comments of the fields that changed are replaced, every other comment
// stays as the file holds it, in its place.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace QMZ::Media {

// The key of a "KEY=value" comment: the text before the first "=", without
// the blanks around it; empty when there is no "=".
std::string_view OggCommentKey(std::string_view comment);

struct OggFieldChange {
  // The keys that hold this field (compared without regard to case); the
  // first is the one written.
  std::vector<std::string> keys;
  std::string value;  // UTF-8; an empty value writes nothing
};

// The new comment list. Every comment whose key belongs to a change goes;
// the change's comment (when its value is not empty) takes the place of the
// first of them, or follows all others when there was none.
std::vector<std::string> RewriteOggComments(const std::vector<std::string>& old,
                                            const std::vector<OggFieldChange>& changes);

}  // namespace QMZ::Media
