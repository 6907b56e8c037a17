// CD tracks as streams, and the CD drive queries, through the CD seam.
#include <algorithm>
#include <cstring>
#include <map>
#include "internal.h"
#include "plat/cd.h"

namespace qaudio {
namespace {

// Reads a track in blocks of sectors and hands it out as float frames. It owns its drive object,
// apart from those kept for queries, so a query that reopens a drive does not pull it away from a
// running stream.
class CdSource : public Source {
 public:
  CdSource(std::unique_ptr<plat::cd::Drive> drive, int track, std::int64_t sectors)
      : drive_(std::move(drive)), track_(track), sectors_(sectors) {}

  // Fills out with interleaved stereo and returns the frames delivered. The count falls short only
  // at the track's end or at a read error; 0 means the end, -1 an error with nothing delivered.
  long Read(float* out, long frames) override {
    long got = 0;
    while (got < frames) {
      if (buf_pos_ >= buf_frames_) {
        if (next_sector_ >= sectors_) break;
        // The last block is cut to what is left: a track of 20 sectors is read as 16 and then 4.
        int count = static_cast<int>(std::min<std::int64_t>(kSectorsPerRead, sectors_ - next_sector_));
        auto st = drive_->ReadAudio(track_, next_sector_, count, raw_);
        if (!st) {
          error_sector_ = static_cast<BASS_DWORD>(next_sector_);
          // Frames copied before the failure are handed out first. The position has not moved, so
          // the next call asks for the same block again and returns -1 if that fails too.
          return got > 0 ? got : -1;
        }
        next_sector_ += count;
        buf_frames_ = count * plat::cd::kFramesPerSector;
        // After a seek the first block starts partway into its first sector; later blocks start at
        // 0 because the skip is used up here.
        buf_pos_ = skip_;
        skip_ = 0;
        continue;
      }
      long n = std::min(frames - got, buf_frames_ - buf_pos_);
      for (long i = 0; i < n * 2; ++i) {
        // A frame is four bytes, left sample first. For buf_pos_ 10 and i 1 the offset is (20 + 1)
        // * 2 = 42, the right sample of frame 10.
        const std::uint8_t* p = raw_ + (static_cast<size_t>(buf_pos_) * 2 + static_cast<size_t>(i)) * 2;
        // The low byte comes first, and the cast to a signed type restores the sign: bytes 00 80
        // give -32768, which becomes -1.0.
        auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        out[2 * got + i] = static_cast<float>(s) / 32768.0f;
      }
      buf_pos_ += n;
      got += n;
    }
    return got;
  }

  // Sets the position without touching the disc. The end itself is allowed, and the next Read then
  // returns 0. With the 588 frames of a CD audio sector, frame 1,000 is sector 1 with 412 frames
  // to skip.
  bool Seek(std::int64_t frame) override {
    if (frame < 0 || frame > LengthFrames()) return false;
    next_sector_ = frame / plat::cd::kFramesPerSector;
    skip_ = static_cast<long>(frame % plat::cd::kFramesPerSector);
    // Empties the buffer, or the rest of the old block would be played before the new position.
    buf_frames_ = buf_pos_ = 0;
    return true;
  }

  std::int64_t LengthFrames() const override { return sectors_ * plat::cd::kFramesPerSector; }
  // The first sector of the block that failed, counted from the track's start; the bad sector may
  // lie later in that block.
  BASS_DWORD ErrorData() const override { return error_sector_; }
  bool IsCd() const override { return true; }

 private:
  static constexpr int kSectorsPerRead = 16;
  std::unique_ptr<plat::cd::Drive> drive_;
  int track_;
  std::int64_t sectors_;
  std::int64_t next_sector_ = 0;
  long skip_ = 0;
  long buf_frames_ = 0, buf_pos_ = 0;
  BASS_DWORD error_sector_ = 0;
  std::uint8_t raw_[kSectorsPerRead * plat::cd::kSectorBytes];
};

// Drives opened for table-of-contents queries and the door, one per index.
struct CdState {
  // Guards both maps, and stays locked while a drive from the map is in use, since another thread
  // could otherwise replace or erase it.
  std::mutex m;
  std::map<BASS_DWORD, std::unique_ptr<plat::cd::Drive>> drives;
  std::map<BASS_DWORD, std::string> descriptions;  // handed out as C texts; kept for the process
};

CdState& Cd() {
  static CdState* s = new CdState;  // lives for the whole process
  return *s;
}

// Call with Cd().m held.
plat::cd::Drive* QueryDrive(BASS_DWORD drive, bool fresh) {
  // Gives out a pointer that the map still owns, good until the entry is replaced or erased. With
  // fresh set the drive is opened again even if one is kept; if that fails, the kept one stays in
  // the map.
  CdState& cd = Cd();
  auto it = cd.drives.find(drive);
  if (it != cd.drives.end() && !fresh) return it->second.get();
  auto opened = plat::cd::TheBackend().Open(static_cast<int>(drive));
  if (!opened) return nullptr;
  // Taken before the move, which leaves the opened pointer empty.
  auto* raw = opened->get();
  cd.drives[drive] = std::move(*opened);
  return raw;
}

}  // namespace

// Checks drive, disc and track in that order, so the error names the first thing that is missing.
// On success the opened drive passes into the source.
std::unique_ptr<Source> OpenCdSource(BASS_DWORD drive, BASS_DWORD track, int* error) {
  if (!plat::cd::TheBackend().Info(static_cast<int>(drive))) {
    *error = BASS_ERROR_DEVICE;
    return nullptr;
  }
  auto opened = plat::cd::TheBackend().Open(static_cast<int>(drive));
  if (!opened) {
    *error = BASS_ERROR_DEVICE;
    return nullptr;
  }
  auto count = (*opened)->TrackCount();
  if (!count) {
    *error = BASS_ERROR_NOCD;
    return nullptr;
  }
  auto sectors = (*opened)->TrackSectors(static_cast<int>(track));
  if (!sectors) {
    *error = BASS_ERROR_CDTRACK;
    return nullptr;
  }
  *error = BASS_OK;
  return std::make_unique<CdSource>(std::move(*opened), static_cast<int>(track), *sectors);
}

}  // namespace qaudio

using namespace qaudio;

const char* BASS_CD_GetDriveDescription(BASS_DWORD drive) {
  auto info = plat::cd::TheBackend().Info(static_cast<int>(drive));
  if (!info) return Fail(BASS_ERROR_DEVICE, static_cast<const char*>(nullptr));
  CdState& cd = Cd();
  std::lock_guard<std::mutex> lock(cd.m);
  std::string& text = cd.descriptions[drive];
  // Assigned only when it differs, because assigning could move or rewrite characters that an
  // earlier caller still points to.
  if (text != info->description) text = info->description;
  SetError(BASS_OK);
  return text.c_str();
}

BASS_DWORD BASS_CD_GetDriveLetter(BASS_DWORD drive) {
  auto info = plat::cd::TheBackend().Info(static_cast<int>(drive));
  if (!info || info->letter < 'A' || info->letter > 'Z') return Fail(BASS_ERROR_DEVICE, static_cast<BASS_DWORD>(-1));
  SetError(BASS_OK);
  // Drive D gives 3.
  return static_cast<BASS_DWORD>(info->letter - 'A');
}

BASS_DWORD BASS_CD_GetTracks(BASS_DWORD drive) {
  if (!plat::cd::TheBackend().Info(static_cast<int>(drive))) return Fail(BASS_ERROR_DEVICE, static_cast<BASS_DWORD>(-1));
  CdState& cd = Cd();
  std::lock_guard<std::mutex> lock(cd.m);
  // Asked afresh each time: the disc may have changed.
  plat::cd::Drive* d = QueryDrive(drive, true);
  if (!d) return Fail(BASS_ERROR_DEVICE, static_cast<BASS_DWORD>(-1));
  auto n = d->TrackCount();
  if (!n) return Fail(BASS_ERROR_NOCD, static_cast<BASS_DWORD>(-1));
  SetError(BASS_OK);
  return static_cast<BASS_DWORD>(*n);
}

BASS_DWORD BASS_CD_GetTrackLength(BASS_DWORD drive, BASS_DWORD track) {
  if (!plat::cd::TheBackend().Info(static_cast<int>(drive))) return Fail(BASS_ERROR_DEVICE, static_cast<BASS_DWORD>(-1));
  CdState& cd = Cd();
  std::lock_guard<std::mutex> lock(cd.m);
  // Uses the kept drive, so asking for the length of track after track does not reopen it each
  // time.
  plat::cd::Drive* d = QueryDrive(drive, false);
  if (!d) return Fail(BASS_ERROR_DEVICE, static_cast<BASS_DWORD>(-1));
  if (!d->TrackCount()) return Fail(BASS_ERROR_NOCD, static_cast<BASS_DWORD>(-1));
  auto sectors = d->TrackSectors(static_cast<int>(track));
  if (!sectors) return Fail(BASS_ERROR_CDTRACK, static_cast<BASS_DWORD>(-1));
  SetError(BASS_OK);
  // At 2,352 bytes a sector and 75 sectors a second, a one-minute track of 4,500 sectors gives
  // 10,584,000 bytes.
  return static_cast<BASS_DWORD>(*sectors * plat::cd::kSectorBytes);
}

BASS_BOOL BASS_CD_Door(BASS_DWORD drive, BASS_DWORD action) {
  if (action > BASS_CD_DOOR_UNLOCK) return Fail(BASS_ERROR_ILLPARAM, 0);
  if (!plat::cd::TheBackend().Info(static_cast<int>(drive))) return Fail(BASS_ERROR_DEVICE, 0);
  CdState& cd = Cd();
  std::lock_guard<std::mutex> lock(cd.m);
  plat::cd::Drive* d = QueryDrive(drive, false);
  if (!d) return Fail(BASS_ERROR_DEVICE, 0);
  // The cast relies on DoorAction having the same numbers as the BASS_CD_DOOR constants.
  auto st = d->Door(static_cast<plat::cd::DoorAction>(action));
  if (!st) return Fail(BASS_ERROR_NOTAVAIL, 0);
  // The disc may be another one after the door has moved, so the kept drive is dropped and the
  // next query opens it anew. Locking and unlocking keep it. After the erase d must not be used.
  if (action == BASS_CD_DOOR_OPEN || action == BASS_CD_DOOR_CLOSE) cd.drives.erase(drive);
  SetError(BASS_OK);
  return 1;
}

HSTREAM BASS_CD_StreamCreate(BASS_DWORD drive, BASS_DWORD track, BASS_DWORD flags) {
  // A decoding stream is pulled by its caller and needs no output, so it works without BASS_Init.
  if (!(flags & BASS_STREAM_DECODE) && !PlaybackReady()) return Fail(BASS_ERROR_INIT, HSTREAM{0});
  int error = BASS_OK;
  auto src = OpenCdSource(drive, track, &error);
  if (!src) return Fail(error, HSTREAM{0});
  return AddStream(std::move(src), flags);
}
