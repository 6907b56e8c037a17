/*
 * Works out a new Vorbis comment list in one pass over the old one, matching each comment by its
 * key to the change that owns it.
 */
#include "ogg_comments.h"

#include "plat/text.h"

namespace QMZ::Media {

std::string_view OggCommentKey(std::string_view comment) {
  const size_t eq = comment.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view key = comment.substr(0, eq);
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

std::vector<std::string> RewriteOggComments(const std::vector<std::string>& old,
                                            const std::vector<OggFieldChange>& changes) {
  // A change is marked when its first comment is met, even if its value is empty, so later
  // duplicates are dropped: ARTIST=A, TITLE=T, artist=B with ARTIST set to X gives ARTIST=X,
  // TITLE=T.
  std::vector<bool> placed(changes.size(), false);
  auto written = [&](size_t i) { return changes[i].keys.front() + "=" + changes[i].value; };
  std::vector<std::string> out;
  for (const std::string& comment : old) {
    const std::string_view key = OggCommentKey(comment);
    // The value changes.size() stands for no owner; a comment without a key keeps it and is copied
    // unchanged.
    size_t owner = changes.size();
    for (size_t i = 0; i < changes.size() && owner == changes.size() && !key.empty(); ++i)
      for (const std::string& k : changes[i].keys)
        if (plat::EqualsNoCaseAscii(key, k)) owner = i;
    if (owner == changes.size()) {
      out.push_back(comment);
    } else if (!placed[owner]) {
      placed[owner] = true;
      if (!changes[owner].value.empty()) out.push_back(written(owner));
    }
  }
  for (size_t i = 0; i < changes.size(); ++i)
    if (!placed[i] && !changes[i].value.empty()) out.push_back(written(i));
  return out;
}

}  // namespace QMZ::Media
