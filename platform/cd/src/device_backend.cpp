// CD drives through libcdio (drive list, table of contents, door) and
// libcdio-paranoia (audio reads with error correction). Works on real
// drives and on the disc images libcdio opens (CUE/BIN, TOC, NRG).
#include <cdio/cdio.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>
#include "media_watch.h"
#include "plat/cd.h"

namespace plat::cd {
namespace {

constexpr DWORD kErrorNotReady = 21;

// libcdio reports read errors through a callback without a user pointer;
// the reading thread counts them here.
thread_local int t_read_errors = 0;

// Skips count as errors too, so a sector that paranoia gave up on is reported to the caller
// instead of being passed on as good audio.
void CountReadErrors(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP) ++t_read_errors;
}

int ParanoiaMode() {
  // QMZ_CD_PARANOIA=off reads without correction (fast on good discs).
  const char* v = std::getenv("QMZ_CD_PARANOIA");
  if (v && std::strcmp(v, "off") == 0) return PARANOIA_MODE_DISABLE;
  // FULL includes the NEVERSKIP bit and the exclusive or clears it, so an unreadable spot is given
  // up after the retry limit instead of being tried without end.
  return PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP;
}

// One drive, opened by the first call that needs the disc and then kept open, so that reads in a
// row can go on without a seek. Ensure opens the libcdio handles and Release drops them; Door
// releases them before it moves the tray, and the next read opens the disc afresh.
class DeviceDrive : public Drive {
 public:
  explicit DeviceDrive(std::string path) : path_(std::move(path)) {}
  ~DeviceDrive() override { Release(); }

  Result<int> TrackCount() override {
    PLAT_TRY(Ensure());
    return static_cast<int>(cdio_cddap_tracks(drive_));
  }

  Result<std::int64_t> TrackSectors(int index) override {
    // CheckTrack opens the disc as well, so drive_ is valid from here on. Indexes count from 0 and
    // the track numbers passed to libcdio from 1.
    PLAT_TRY(CheckTrack(index));
    track_t t = static_cast<track_t>(index + 1);
    lsn_t first = cdio_cddap_track_firstsector(drive_, t);
    lsn_t last = cdio_cddap_track_lastsector(drive_, t);
    if (first < 0 || last < first) return MakeError(ERROR_INVALID_DATA, path_ + ": track " + std::to_string(index + 1) + " has no length");
    // Both ends belong to the track: first sector 0 and last sector 299 make 300.
    return static_cast<std::int64_t>(last - first + 1);
  }

  Status ReadAudio(int index, std::int64_t sector, int count, std::uint8_t* out) override {
    // Besides the length this brings the opening and the audio-track check, so drive_ and
    // paranoia_ are set once it succeeds.
    auto len = TrackSectors(index);
    if (!len) return len.take_error();
    if (sector < 0 || count < 0 || sector + count > *len)
      return MakeError(ERROR_INVALID_PARAMETER, path_ + ": read beyond track " + std::to_string(index + 1));
    lsn_t lsn = cdio_cddap_track_firstsector(drive_, static_cast<track_t>(index + 1)) + static_cast<lsn_t>(sector);
    // A read that carries on where the last one ended needs no seek. After an open or an error
    // next_lsn_ is -1, which matches no sector of a track, so the next read seeks.
    if (lsn != next_lsn_) {
      cdio_paranoia_seek(paranoia_, lsn, SEEK_SET);
      next_lsn_ = lsn;
    }
    for (int i = 0; i < count; ++i) {
      // Cleared for each sector, since the callback may fire several times within one read and
      // must not blame this sector for an earlier one. The 5 below is the retry limit.
      t_read_errors = 0;
      int16_t* data = cdio_paranoia_read_limited(paranoia_, CountReadErrors, 5);
      if (!data || t_read_errors > 0) {
        // The reader's position cannot be relied on after a failure, so the next call has to seek.
        // Sectors copied before it remain in out although the call fails.
        next_lsn_ = -1;
        return MakeError(ERROR_INVALID_DATA, path_ + ": read error at sector " + std::to_string(lsn + i));
      }
      // Paranoia hands out samples in host order; the seam's bytes are little-endian.
      std::memcpy(out + static_cast<size_t>(i) * kSectorBytes, data, kSectorBytes);
      ++next_lsn_;
    }
    return {};
  }

  Result<Toc> TableOfContents() override {
    PLAT_TRY(Ensure());
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
      return MakeError(kErrorNotReady, path_ + ": the disc has no table of contents");
    Toc toc;
    toc.first_track = first;
    for (track_t t = first; t < first + count; ++t) {
      lsn_t lsn = cdio_get_track_lsn(cdio_, t);
      if (lsn == CDIO_INVALID_LSN) return MakeError(ERROR_INVALID_DATA, path_ + ": track " + std::to_string(t) + " has no start");
      toc.starts.push_back(lsn);
    }
    lsn_t leadout = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
    // starts has at least one entry here, as a count of 0 was refused above, so back() is valid.
    if (leadout == CDIO_INVALID_LSN || leadout < toc.starts.back())
      return MakeError(ERROR_INVALID_DATA, path_ + ": the disc has no lead-out");
    toc.leadout = leadout;
    return toc;
  }

  Status Door(DoorAction action) override {
    switch (action) {
      case DoorAction::Open: {
        Release();
        CdIo_t* cdio = cdio_open(path_.c_str(), DRIVER_UNKNOWN);
        if (!cdio) return MakeError(kErrorNotReady, "cannot open CD drive " + path_);
        driver_return_code_t rc = cdio_eject_media(&cdio);
        // libcdio frees the object and clears the pointer when the eject succeeds, so only a
        // failed eject leaves something to destroy.
        if (cdio) cdio_destroy(cdio);
        if (rc != DRIVER_OP_SUCCESS) return MakeError(ERROR_INVALID_PARAMETER, path_ + ": the door did not open");
        return {};
      }
      case DoorAction::Close:
        Release();
        if (cdio_close_tray(path_.c_str(), nullptr) != DRIVER_OP_SUCCESS)
          return MakeError(ERROR_INVALID_PARAMETER, path_ + ": the door did not close");
        return {};
      case DoorAction::Lock:
      case DoorAction::Unlock: {
        // Borrows the open handle when there is one, so that locking the door does not interrupt
        // reading; a handle opened just for this call is destroyed again below.
        CdIo_t* cdio = cdio_ ? cdio_ : cdio_open(path_.c_str(), DRIVER_UNKNOWN);
        if (!cdio) return MakeError(kErrorNotReady, "cannot open CD drive " + path_);
        driver_return_code_t rc = mmc_prevent_allow_medium_removal(cdio, false, action == DoorAction::Lock, 0);
        if (cdio != cdio_) cdio_destroy(cdio);
        // Images and drives without the command answer "unsupported": the
        // door then simply stays as it is.
        if (rc != DRIVER_OP_SUCCESS && rc != DRIVER_OP_UNSUPPORTED && rc != DRIVER_OP_UNINIT)
          return MakeError(ERROR_INVALID_PARAMETER, path_ + ": the door lock was refused");
        return {};
      }
    }
    return {};
  }

 private:
  Status Ensure() {
    // drive_ stands for the whole set of handles: the later failures call Release, so it is not
    // left set without paranoia_.
    if (drive_) return {};
    cdio_ = cdio_open(path_.c_str(), DRIVER_UNKNOWN);
    if (!cdio_) return MakeError(kErrorNotReady, "cannot open CD drive " + path_);
    drive_ = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!drive_ || cdio_cddap_open(drive_) != 0) {
      Release();
      return MakeError(kErrorNotReady, "no audio disc in CD drive " + path_);
    }
    paranoia_ = cdio_paranoia_init(drive_);
    if (!paranoia_) {
      Release();
      return MakeError(kErrorNotReady, "cannot read CD drive " + path_);
    }
    cdio_paranoia_modeset(paranoia_, ParanoiaMode());
    next_lsn_ = -1;
    return {};
  }

  Status CheckTrack(int index) {
    PLAT_TRY(Ensure());
    int n = cdio_cddap_tracks(drive_);
    if (index < 0 || index >= n) return MakeError(ERROR_INVALID_PARAMETER, path_ + ": no track " + std::to_string(index + 1));
    if (!cdio_cddap_track_audiop(drive_, static_cast<track_t>(index + 1)))
      return MakeError(ERROR_INVALID_DATA, path_ + ": track " + std::to_string(index + 1) + " is a data track");
    return {};
  }

  // Paranoia works on top of drive_ and is freed first. The last step covers a cdio_ that was
  // opened without a drive_ coming of it. Calling this twice does no harm, as the pointers are
  // cleared.
  void Release() {
    if (paranoia_) cdio_paranoia_free(paranoia_);
    paranoia_ = nullptr;
    if (drive_) {
      // cdio_cddap_close also destroys the CdIo object it was identified from.
      cdio_cddap_close(drive_);
      drive_ = nullptr;
      cdio_ = nullptr;
    }
    if (cdio_) cdio_destroy(cdio_);
    cdio_ = nullptr;
  }

  std::string path_;
  CdIo_t* cdio_ = nullptr;
  cdrom_drive_t* drive_ = nullptr;
  cdrom_paranoia_t* paranoia_ = nullptr;
  lsn_t next_lsn_ = -1;
};

// The drive list is read once, by the first call that needs it, and stays fixed for the life of
// the object. Letters therefore do not shift, and a drive added later does not appear.
class DeviceBackend : public Backend {
 public:
  explicit DeviceBackend(const std::string& paths) : listed_(paths) {}

  int DriveCount() override {
    // Scan takes m_ itself and the mutex is not recursive, so it has to run before the lock is
    // taken here.
    Scan();
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<int>(drives_.size());
  }

  std::optional<DriveInfo> Info(int drive) override {
    Scan();
    std::lock_guard<std::mutex> lock(m_);
    if (drive < 0 || drive >= static_cast<int>(drives_.size())) return std::nullopt;
    return drives_[static_cast<size_t>(drive)];
  }

  Result<std::unique_ptr<Drive>> Open(int drive) override {
    // Info hands out a copy, so the path is used without holding the lock. The disc is not touched
    // yet: a missing one shows at the first call on the drive.
    auto info = Info(drive);
    if (!info) return MakeError(ERROR_INVALID_PARAMETER, "no CD drive " + std::to_string(drive));
    return std::unique_ptr<Drive>(new DeviceDrive(info->path));
  }

  std::unique_ptr<MediaMonitor> WatchMedia(MediaChange changed) override {
    DrivePaths drives;
    Scan();
    {
      std::lock_guard<std::mutex> lock(m_);
      for (const DriveInfo& d : drives_) drives.emplace_back(d.letter, d.path);
    }
    if (drives.empty()) return nullptr;
    return WatchUdevMedia(std::move(drives), std::move(changed));
  }

 private:
  void Scan() {
    std::lock_guard<std::mutex> lock(m_);
    if (scanned_) return;
    scanned_ = true;
    std::vector<std::string> paths;
    if (!listed_.empty()) {
      std::istringstream in(listed_);
      std::string p;
      // Empty entries are skipped and take no letter: a::b gives two drives, D and E by default.
      while (std::getline(in, p, ':'))
        if (!p.empty()) paths.push_back(p);
    } else {
      char** list = cdio_get_devices(DRIVER_DEVICE);
      for (char** d = list; d && *d; ++d) paths.push_back(*d);
      if (list) cdio_free_device_list(list);
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      DriveInfo info;
      info.path = paths[i];
      info.letter = LetterOfDrive(static_cast<int>(i));
      info.description = paths[i];
      // The path serves as the description unless the drive names its vendor. A drive that cannot
      // be opened still stays in the list, so the letters after it do not move.
      if (CdIo_t* cdio = cdio_open(paths[i].c_str(), DRIVER_UNKNOWN)) {
        cdio_hwinfo_t hw{};
        if (cdio_get_hwinfo(cdio, &hw) && hw.psz_vendor[0])
          info.description = std::string(hw.psz_vendor) + " " + hw.psz_model;
        cdio_destroy(cdio);
      }
      drives_.push_back(info);
    }
  }

  std::string listed_;
  std::mutex m_;
  bool scanned_ = false;
  std::vector<DriveInfo> drives_;
};

}  // namespace

std::unique_ptr<Backend> MakeDeviceBackend(const std::string& paths) {
  return std::make_unique<DeviceBackend>(paths);
}

}  // namespace plat::cd
