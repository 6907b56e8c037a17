// CD drives served from files: a CUE sheet with BINARY files of raw audio, or
// a folder of raw track files. Needs no hardware; used by tests and by
// anyone who keeps discs as images.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>
#include "media_watch.h"
#include "plat/cd.h"

namespace plat::cd {
namespace {

namespace fs = std::filesystem;

// One track of an image. Its sector n lies at sector start + n of file, and at file_base + start +
// n on the disc.
struct ImageTrack {
  std::string file;           // raw audio file holding the track
  std::int64_t start = 0;     // first sector of the track in that file
  std::int64_t sectors = -1;  // length; -1 until known
  bool audio = true;
  std::int64_t file_base = 0;  // where the track's file starts on the disc; -1 when unknown
};

struct Disc {
  std::string path;
  std::string description;
  std::vector<ImageTrack> tracks;
  std::string error;  // why the image gave no disc
};

// Whole sectors in a file, rounded down, so a partial sector at the end is dropped. An unreadable
// or missing file gives -1 rather than an exception.
std::int64_t FileSectors(const std::string& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) return -1;
  return static_cast<std::int64_t>(size / kSectorBytes);
}

// "mm:ss:ff" -> sectors (75 frames a second).
bool ParseMsf(const std::string& text, std::int64_t* out) {
  // tail catches anything after the frames: "00:02:33x" gives four fields instead of three and is
  // refused.
  int m = 0, s = 0, f = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return false;
  // Minutes have no upper limit here. "00:02:33" becomes (0 * 60 + 2) * 75 + 33 = 183.
  if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return false;
  *out = (static_cast<std::int64_t>(m) * 60 + s) * 75 + f;
  return true;
}

// Reads one word, or a quoted text that may hold spaces. There are no escapes, and a missing
// closing quote takes the rest of the line.
std::string Unquote(std::istringstream& in) {
  std::string word;
  in >> std::ws;
  if (in.peek() == '"') {
    in.get();
    std::getline(in, word, '"');
  } else {
    in >> word;
  }
  return word;
}

// Reads the sheet in one pass, then works out the track lengths, which need the start of the
// following track. Lines with other keywords are skipped. On an error the disc comes back with
// error set and perhaps some tracks, so error must be checked first.
Disc ReadCue(const std::string& path) {
  Disc disc;
  disc.path = path;
  disc.description = "Image " + fs::path(path).filename().string();
  std::ifstream in(path);
  if (!in) {
    disc.error = "cannot open the CUE sheet " + path;
    return disc;
  }
  fs::path folder = fs::path(path).parent_path();
  std::string file;
  // Where the current file starts on the disc: the files lie one after the other.
  std::int64_t file_base = 0;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    if (key == "FILE") {
      std::string name = Unquote(words);
      std::string kind;
      words >> kind;
      if (kind != "BINARY") {
        disc.error = path + " line " + std::to_string(line_no) + ": file kind " + kind + ", expected BINARY";
        return disc;
      }
      fs::path p(name);
      if (!file.empty()) {
        // The new file begins where the previous one ends. Once one length is unknown, all later
        // bases stay -1.
        std::int64_t previous = FileSectors(file);
        file_base = (file_base < 0 || previous < 0) ? -1 : file_base + previous;
      }
      file = (p.is_absolute() ? p : folder / p).string();
    } else if (key == "TRACK") {
      int number = 0;
      std::string mode;
      words >> number >> mode;
      // Numbers must run 1, 2, 3 without gaps, so that track n is always tracks[n - 1].
      if (file.empty() || number != static_cast<int>(disc.tracks.size()) + 1) {
        disc.error = path + " line " + std::to_string(line_no) + ": track " + std::to_string(number) +
                     " out of order or without a FILE";
        return disc;
      }
      ImageTrack t;
      t.file = file;
      t.audio = (mode == "AUDIO");
      // Marks that no INDEX 01 has been seen; the default of 0 would pass for a real start.
      t.start = -1;
      t.file_base = file_base;
      disc.tracks.push_back(t);
    } else if (key == "INDEX" && !disc.tracks.empty()) {
      int index = -1;
      std::string msf;
      words >> index >> msf;
      std::int64_t at = 0;
      if (!ParseMsf(msf, &at)) {
        disc.error = path + " line " + std::to_string(line_no) + ": bad time " + msf;
        return disc;
      }
      // Only INDEX 01 sets the start. An INDEX 00 pregap therefore counts towards the track before
      // it when both share a file.
      if (index == 1) disc.tracks.back().start = at;
    }
  }
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    ImageTrack& t = disc.tracks[i];
    if (t.start < 0) {
      disc.error = path + ": track " + std::to_string(i + 1) + " has no INDEX 01";
      return disc;
    }
    // A track ends at the next track's start if that lies in the same file, else at the end of its
    // own file. With 263 sectors in one file and starts 0 and 150, the lengths are 150 and 113.
    std::int64_t end = -1;
    if (i + 1 < disc.tracks.size() && disc.tracks[i + 1].file == t.file)
      end = disc.tracks[i + 1].start;
    else
      end = FileSectors(t.file);
    // A missing file or a start past the end gives -1. The track still counts, but Track() refuses
    // to read it.
    t.sectors = end >= t.start ? end - t.start : -1;
  }
  return disc;
}

// Each .bin or .raw file is one audio track that starts at its sector 0. An empty folder sets no
// error here; TrackCount() reports it as no disc.
Disc ReadFolder(const std::string& path) {
  Disc disc;
  disc.path = path;
  disc.description = "Image " + fs::path(path).filename().string();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (e.is_regular_file() && (ext == ".bin" || ext == ".raw")) files.push_back(e.path().string());
  }
  if (ec) {
    disc.error = "cannot list the image folder " + path;
    return disc;
  }
  // Directory order is unspecified, so the names decide the track order. They compare as text:
  // "10.raw" comes before "2.raw", so numbers need leading zeros.
  std::sort(files.begin(), files.end());
  std::int64_t base = 0;
  for (const auto& f : files) {
    std::int64_t sectors = FileSectors(f);
    disc.tracks.push_back(ImageTrack{f, 0, sectors, true, base});
    base = (base < 0 || sectors < 0) ? -1 : base + sectors;
  }
  return disc;
}

// The door locks of a back end's drives, shared by every Drive opened on them.
struct DoorLocks {
  std::mutex m;
  // One entry for each drive, guarded by m. Entries of a vector<bool> share storage, so even
  // different drives need the lock.
  std::vector<bool> locked;
};

// A drive over the disc as it was read at Open(). Track calls check for a disc through
// TrackCount(). Reads share one stream and its position without a lock, so calls on one object
// must not overlap.
class ImageDrive : public Drive {
 public:
  ImageDrive(Disc disc, std::shared_ptr<DoorLocks> locks, int index)
      : disc_(std::move(disc)), locks_(std::move(locks)), index_(index) {}

  Result<int> TrackCount() override {
    // Errors in the image surface here, since Open() succeeds even when the image cannot be read.
    if (!disc_.error.empty() || disc_.tracks.empty())
      return MakeError(ERROR_NOT_READY_, "no disc in image drive " + disc_.path + (disc_.error.empty() ? "" : ": " + disc_.error));
    return static_cast<int>(disc_.tracks.size());
  }

  Result<std::int64_t> TrackSectors(int index) override {
    auto t = Track(index);
    if (!t) return t.take_error();
    return (*t)->sectors;
  }

  Status ReadAudio(int index, std::int64_t sector, int count, std::uint8_t* out) override {
    auto t = Track(index);
    if (!t) return t.take_error();
    const ImageTrack& tr = **t;
    // Keeps a read from running into the next track of the same file. In a track of 150 sectors,
    // 147+3 passes and 149+2 is refused.
    if (sector < 0 || count < 0 || sector + count > tr.sectors)
      return MakeError(ERROR_INVALID_PARAMETER, disc_.path + ": read of sectors " + std::to_string(sector) + "+" +
                                                    std::to_string(count) + " beyond track " + std::to_string(index + 1));
    // The stream stays open between reads of the same file. After a failed open the name is left
    // empty, so the next call tries again.
    if (open_file_ != tr.file) {
      file_.close();
      file_.clear();
      file_.open(tr.file, std::ios::binary);
      open_file_ = file_ ? tr.file : std::string();
    }
    if (!file_) return MakeError(ERROR_FILE_NOT_FOUND, "cannot open the track file " + tr.file);
    file_.seekg((tr.start + sector) * kSectorBytes);
    file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count) * kSectorBytes);
    // clear() drops the end and fail marks; otherwise the next read of this file would be reported
    // as a failed open.
    if (file_.gcount() != static_cast<std::streamsize>(count) * kSectorBytes) {
      file_.clear();
      return MakeError(ERROR_INVALID_DATA, "short read in " + tr.file);
    }
    return {};
  }

  // Data tracks are listed too, as this does not go through Track(). One track without a known
  // place fails the whole table.
  Result<Toc> TableOfContents() override {
    auto n = TrackCount();
    if (!n) return n.take_error();
    Toc toc;
    for (const ImageTrack& t : disc_.tracks) {
      if (t.file_base < 0 || t.start < 0 || t.sectors < 0)
        return MakeError(ERROR_INVALID_DATA, disc_.path + ": track " + std::to_string(toc.starts.size() + 1) +
                                                 " has no known place on the disc");
      // A second file at base 150 with INDEX 01 at 33 starts at 183.
      toc.starts.push_back(t.file_base + t.start);
    }
    toc.leadout = toc.starts.back() + disc_.tracks.back().sectors;
    return toc;
  }

  // Actions other than Lock and Unlock succeed without doing anything.
  Status Door(DoorAction action) override {
    if (action == DoorAction::Lock || action == DoorAction::Unlock) {
      std::lock_guard<std::mutex> lock(locks_->m);
      locks_->locked[static_cast<size_t>(index_)] = action == DoorAction::Lock;
    }
    return {};
  }

 private:
  static constexpr DWORD ERROR_NOT_READY_ = 21;

  // Common check for calls on one track: a disc, a valid index, audio, a known length. The pointer
  // leads into disc_ and is valid as long as this drive.
  Result<const ImageTrack*> Track(int index) {
    auto n = TrackCount();
    if (!n) return n.take_error();
    if (index < 0 || index >= *n)
      return MakeError(ERROR_INVALID_PARAMETER, disc_.path + ": no track " + std::to_string(index + 1));
    const ImageTrack& t = disc_.tracks[static_cast<size_t>(index)];
    if (!t.audio) return MakeError(ERROR_INVALID_DATA, disc_.path + ": track " + std::to_string(index + 1) + " is a data track");
    if (t.sectors < 0) return MakeError(ERROR_INVALID_DATA, disc_.path + ": track " + std::to_string(index + 1) + " has no length");
    return &t;
  }

  Disc disc_;
  std::shared_ptr<DoorLocks> locks_;
  int index_;
  std::ifstream file_;
  std::string open_file_;
};

// Drive n is the nth path given. The backend keeps only paths and locks; disc contents are read in
// Open().
class ImageBackend : public Backend {
 public:
  explicit ImageBackend(const std::string& paths) {
    std::string part;
    std::istringstream in(paths);
    // A colon always separates, so a path cannot contain one. Empty parts take no drive number:
    // "a::b" gives drives 0 and 1.
    while (std::getline(in, part, ':'))
      if (!part.empty()) paths_.push_back(part);
    locks_->locked.assign(paths_.size(), false);
  }

  int DriveCount() override { return static_cast<int>(paths_.size()); }

  std::optional<DriveInfo> Info(int drive) override {
    if (drive < 0 || drive >= DriveCount()) return std::nullopt;
    const std::string& p = paths_[static_cast<size_t>(drive)];
    std::lock_guard<std::mutex> lock(locks_->m);
    return DriveInfo{"Image drive " + fs::path(p).filename().string(), LetterOfDrive(drive), p,
                     static_cast<bool>(locks_->locked[static_cast<size_t>(drive)])};
  }

  Result<std::unique_ptr<Drive>> Open(int drive) override {
    if (drive < 0 || drive >= DriveCount())
      return MakeError(ERROR_INVALID_PARAMETER, "no CD drive " + std::to_string(drive));
    // The image is read again at each open, as a drive sees a new disc.
    const std::string& p = paths_[static_cast<size_t>(drive)];
    // With ec, a missing path is simply not a directory, and ReadCue() then turns it into a disc
    // with an error.
    std::error_code ec;
    Disc disc = fs::is_directory(p, ec) ? ReadFolder(p) : ReadCue(p);
    return std::unique_ptr<Drive>(new ImageDrive(std::move(disc), locks_, drive));
  }

  std::unique_ptr<MediaMonitor> WatchMedia(MediaChange changed) override {
    DrivePaths drives;
    for (int i = 0; i < DriveCount(); ++i) drives.emplace_back(LetterOfDrive(i), paths_[static_cast<size_t>(i)]);
    return WatchImagePaths(std::move(drives), std::move(changed));
  }

 private:
  std::vector<std::string> paths_;
  // Shared with the drives, which may outlive the backend.
  std::shared_ptr<DoorLocks> locks_ = std::make_shared<DoorLocks>();
};

}  // namespace

std::unique_ptr<Backend> MakeImageBackend(const std::string& paths) {
  return std::make_unique<ImageBackend>(paths);
}

}  // namespace plat::cd
