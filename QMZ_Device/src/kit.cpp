/*
 * Reads player records from the Lomadev library once per process, matches them with the attached
 * disks, and copies files to the chosen player in the background. The records are plain copies, so
 * the library is not needed after loading. File calls work in the folder built from the current
 * drive and folder, and fail while no drive is set. StartTransfer runs Copy on its own thread; the
 * two sides share the size, progress, stop and state members, which TransferState reads out.
 */
#include "kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "Lomadev/Lomadev.h"
#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Media/QMZ_Media.h"
#include "plat/debug.h"
#include "plat/device.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Device {

namespace {

std::mutex g_kit_lock;
NdmKit* g_kit = nullptr;  // made once, kept for the process; guarded by g_kit_lock while made

// A field filled to its last byte may have no terminating zero, hence the bounded length.
std::string Text(const char* buf, size_t size) { return std::string(buf, strnlen(buf, size)); }

// Copies text into a zero-terminated field of the record without cutting
// a UTF-8 character.
void PutText(unsigned char* field, size_t size, const std::string& text) {
  // Leaves one byte for the zero, then backs up while the first byte left out continues a
  // character. With size 4, "abé" is four bytes: n starts at 3, meets the second byte of "é", and
  // drops to 2, leaving "ab".
  size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

// A failed load is not remembered, so the next call tries again. The text in error is written only
// on failure.
NdmKit* NdmKit::Instance(std::string* error) {
  std::lock_guard lock(g_kit_lock);
  if (g_kit) return g_kit;
  std::unique_ptr<NdmKit> kit(new NdmKit());
  if (!kit->LoadRecords()) {
    if (error) *error = "Lomadev.dll open error";
    return nullptr;
  }
  g_kit = kit.release();
  return g_kit;
}

// Does not create the kit, so asking never loads the library.
bool NdmKit::Exists() {
  std::lock_guard lock(g_kit_lock);
  return g_kit != nullptr;
}

// Destroying a std::thread that is still joinable ends the program, so the copier is joined first.
NdmKit::~NdmKit() { StopTransfer(); }

bool NdmKit::LoadRecords() {
  plat::Library lib;  // unloaded again when the records are read
  if (auto st = lib.Load(plat::ProgramLibraryPath("Lomadev")); !st) {
    plat::Log(plat::LogLevel::Error, "device", st.error().message);
    return false;
  }
  auto info = lib.Function<lomadev::GetDLLInfoFn>("NDMM_GetDLLInfo");
  auto device = lib.Function<lomadev::GetDeviceInfoFn>("NDMM_GetDeviceInfo");
  if (!info || !device) {
    plat::Log(plat::LogLevel::Error, "device", lib.path() + ": NDMM_GetDLLInfo or NDMM_GetDeviceInfo is missing");
    return false;
  }
  int count = 0;
  char version[64] = {};
  // Rejects a count outside 0 to 1000 before it drives the loop.
  if (!info(&count, version) || count < 0 || count > 1000) return false;
  records_.clear();
  for (int i = 0; i < count; ++i) {
    char name[lomadev::kNameBytes] = {}, address[lomadev::kAddressBytes] = {}, mail[lomadev::kMailBytes] = {};
    char phone[lomadev::kPhoneBytes] = {}, web[lomadev::kWebBytes] = {}, model[lomadev::kModelBytes] = {};
    char text1[lomadev::kTextBytes] = {}, text2[lomadev::kTextBytes] = {};
    char music[lomadev::kMusicFolderBytes] = {};
    unsigned char vendor[2] = {}, product[2] = {};
    unsigned int ids[2] = {};
    unsigned short p1 = 0;
    unsigned char p2 = 0, p6 = 0, p7 = 0;
    unsigned int p3 = 0, p5 = 0;
    signed char p4 = 0;
    // The call fills all of these buffers, though only some are kept. One failed record fails the
    // whole load.
    if (!device(i, name, vendor, product, ids, address, mail, phone, web, &p1, &p2, &p3, &p4, &p5, &p6, &p7, model,
                text1, text2, music))
      return false;
    KitRecord r;
    r.name = Text(name, sizeof name);
    // The high byte comes first: 0x2F, 0x47 becomes 0x2F47.
    r.vendor = static_cast<WORD>((vendor[0] << 8) | vendor[1]);
    r.product = static_cast<WORD>((product[0] << 8) | product[1]);
    r.min_release = p1;
    r.model = Text(model, sizeof model);
    r.music_folder = Text(music, sizeof music);
    records_.push_back(std::move(r));
  }
  return !records_.empty();
}

// Disks without a drive letter are passed over. Each remaining disk gives at most one player, from
// the first record with the same vendor and product.
std::vector<KitPlayer> NdmKit::GetDetectedDevice() {
  std::vector<KitPlayer> out;
  for (const auto& d : plat::device::TheBackend().Disks()) {
    if (!d.letter) continue;
    for (const auto& r : records_) {
      if (r.vendor != d.usb.vendor || r.product != d.usb.product) continue;
      KitPlayer p;
      p.name = r.name;
      p.type = 9;
      p.drive = d.letter;
      p.release = d.usb.release;
      p.min_release = r.min_release;
      out.push_back(std::move(p));
      break;
    }
  }
  return out;
}

// A release of 0 fails even when the record's minimum is 0.
bool NdmKit::CheckFirmware(const KitPlayer& player) { return player.release != 0 && player.release >= player.min_release; }

// Does nothing for a drive other than the current one. The copy is stopped and waited for before
// the drive is forgotten.
void NdmKit::ReleasePlayer(char drive) {
  if (drive_ == drive) {
    StopTransfer();
    drive_ = 0;
    folder_ = "\\";
  }
}

// Keeps folder_ ending in a backslash: "\MUSIC" becomes "\MUSIC\" and an empty path the root. A
// running copy is unaffected, as its target was fixed at the start.
void NdmKit::SetCurrentFolder(const std::string& path) {
  folder_ = path.empty() ? "\\" : path;
  if (folder_.back() != '\\') folder_ += '\\';
}

std::string NdmKit::LocalFolder() const {
  if (!drive_) return {};
  auto local = plat::FromWindows(std::string(1, drive_) + ":" + folder_);
  return local ? *local : std::string();
}

int NdmKit::FindFile(const std::string& name) {
  const std::string folder = LocalFolder();
  // A name with a slash would lead out of the current folder, so it counts as not found.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return 0;
  return plat::FileExists(plat::Join(folder, name)) ? 1 : 0;
}

// Fills fixed fields that end at byte 264 (232 + 32); the first 8 bytes stay zero. On failure the
// record is left untouched.
bool NdmKit::ReadTagRecord(const std::string& name, unsigned char record[kTagRecordSize]) {
  if (!FindFile(name)) return false;
  const std::string path = plat::Join(LocalFolder(), name);
  HRESULT hr = 0;
  std::unique_ptr<QMZ::Media::QMZ_Media> media(QMZ::Media::QMZ_Media::Instance(path.c_str(), true, &hr));
  if (!media) return false;
  std::memset(record, 0, kTagRecordSize);
  PutText(record + 8, 96, media->get_Title());
  PutText(record + 104, 64, media->get_Artist());
  PutText(record + 168, 64, media->get_Album());
  PutText(record + 232, 32, media->get_Genre());
  return true;
}

bool NdmKit::StartTransfer(const std::string& source) {
  // The earlier copier must have ended before the shared members are reset, and assigning to a
  // joinable std::thread would end the program. This happens even if the new transfer is then
  // refused.
  StopTransfer();
  const std::string folder = LocalFolder();
  struct stat st {};
  if (folder.empty() || ::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_ = static_cast<std::uint64_t>(st.st_size);
  done_ = 0;
  stop_ = false;
  // Set before the thread starts, so that it cannot overwrite the result of a very quick copy.
  state_ = kRunning;
  copier_ = std::thread(&NdmKit::Copy, this, source, plat::Join(folder, plat::FileName(source)));
  return true;
}

void NdmKit::TransferState(std::uint64_t* size, DWORD* done, int* state) {
  if (size) *size = size_;
  if (done) *done = static_cast<DWORD>(done_.load());
  if (state) *state = state_;
}

// Blocks until the copier has ended. Without a copier it only sets the flag, which StartTransfer
// clears again.
void NdmKit::StopTransfer() {
  stop_ = true;
  if (copier_.joinable()) copier_.join();
}

void NdmKit::Copy(std::string source, std::string target) {
  // The data goes to a temporary name in the target's folder, so an unfinished copy never appears
  // under the final name.
  const std::string temp = plat::Join(plat::Parent(target), TemporaryNameFor(plat::FileName(target)));
  // With O_NONBLOCK the open does not hang if the path has become a pipe since it was checked.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  auto writer = plat::device::TheBackend().OpenWriter(temp);
  int result = kDone;
  if (in < 0 || !writer) {
    result = kFailed;
  } else {
    std::vector<char> buf(65536);
    while (done_ < size_) {
      if (stop_) {
        result = kStopped;
        break;
      }
      const ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = kFailed;  // unreadable, or shorter than it was
        break;
      }
      // Never copies beyond the size taken at the start, even if the source has grown.
      const size_t take = static_cast<size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), size_ - done_));
      if (!(*writer)->Write(buf.data(), take)) {
        result = kFailed;
        break;
      }
      done_ += take;
    }
    if (result == kDone && !(*writer)->Flush()) result = kFailed;
    // Closes after every outcome, but a close error changes only a finished copy, so a stopped one
    // stays stopped.
    if (!(*writer)->Close() && result == kDone) result = kFailed;
  }
  if (in >= 0) ::close(in);
  if (result == kDone && ::rename(temp.c_str(), target.c_str()) != 0) result = kFailed;
  if (result != kDone) ::unlink(temp.c_str());
  if (result == kFailed) plat::Log(plat::LogLevel::Warn, "device", "the kit could not copy " + source);
  // Set last: whoever reads kDone finds the file already under its final name.
  state_ = result;
}

}  // namespace QMZ::Device
