// A CD database by script for the tests of the CD view and the panes: a
// file's candidates, the files looked up, the looked-up disc, and the rip or
// conversion in hand.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "QMZ_CdFacts.h"

namespace cdtest {

// A CD database by script: a file's candidates (album, artist, title,
// year, genre, seventh field, track number).
struct Candidate {
  std::string album, artist, title, year, genre, seventh;
  int track;
};
class ScriptedFacts : public QMZ::Main::QMZ_CdDriveFacts {
 public:
  std::map<std::string, std::vector<Candidate>> matches;
  std::vector<std::string> looked_up;
  int LookupFile(const char* path) override {
    looked_up.push_back(path);
    auto it = matches.find(path);
    current_ = it == matches.end() ? nullptr : &it->second;
    selected_ = current_ && !current_->empty() ? 0 : -1;
    return current_ ? static_cast<int>(current_->size()) : 0;
  }
  int SelectMatch(int index) override {
    if (!current_ || index < 1 || index > static_cast<int>(current_->size())) return 0;
    selected_ = index - 1;
    return index;
  }
  std::string GetMatchedAlbumText(int field) override {
    if (!current_ || selected_ < 0) return {};
    const Candidate& c = (*current_)[static_cast<std::size_t>(selected_)];
    switch (field) {
      case 0: return c.album;
      case 1: return c.artist;
      case 2: return c.title;
      case 4: return c.year;
      case 5: return c.genre;
      case 6: return c.seventh;
      default: return {};
    }
  }
  int GetMatchedTrackNumber() override {
    return current_ && selected_ >= 0 ? (*current_)[static_cast<std::size_t>(selected_)].track : 0;
  }
  // The looked-up disc's texts by field, the track being ripped and the
  // file being converted.
  std::map<int, std::string> disc;
  int ripped_track = -1;
  std::string source;
  std::string GetDiscInfoText(int field) override {
    auto it = disc.find(field);
    return it == disc.end() ? std::string() : it->second;
  }
  int GetRippedTrack() override { return ripped_track; }
  std::string GetSourcePath() override { return source; }

 private:
  const std::vector<Candidate>* current_ = nullptr;
  int selected_ = -1;
};

}  // namespace cdtest

