// A media player's session through libmtp. libmtp is not thread-safe for
// one device, so every call holds the session's lock; the session is shared
// by every object of the process that reaches the player.
#include "mtp_session.h"

#include <libmtp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/text.h"

namespace plat::device {

namespace {

// Sessions may be opened from several threads; call_once lets one of them initialise libmtp while
// the others wait for it to finish.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { LIBMTP_Init(); });
}

// The seam's code for libmtp's error stack; the stack is cleared.
Error TakeError(LIBMTP_mtpdevice_t* dev, const std::string& what) {
  // Code and text are picked separately while the whole stack is walked: the last entry with a
  // known number sets the code, the last entry with a text sets the message. An entry with another
  // number leaves the code as it was, so a stack without known numbers, or an empty one, gives
  // kErrFailed.
  DWORD code = kErrFailed;
  std::string text;
  for (LIBMTP_error_t* e = LIBMTP_Get_Errorstack(dev); e; e = e->next) {
    switch (e->errornumber) {
      case LIBMTP_ERROR_NO_DEVICE_ATTACHED: code = kErrGone; break;
      case LIBMTP_ERROR_STORAGE_FULL: code = kErrFull; break;
      case LIBMTP_ERROR_CANCELLED: code = kErrCancelled; break;
      case LIBMTP_ERROR_CONNECTING: code = kErrBusy; break;
      default: break;
    }
    if (e->error_text) text = e->error_text;
  }
  // Entries left here would be mixed into the error of a later call on the same device.
  LIBMTP_Clear_Errorstack(dev);
  return MakeError(code, what + (text.empty() ? "" : ": " + text));
}

ObjectDate DateOf(time_t t) {
  ObjectDate d;
  std::tm tm {};
  // A time of zero or less counts as "no date" and gives a default ObjectDate. Other times are
  // broken down in the local time zone, with the offsets of std::tm (years since 1900, months from
  // 0) taken out.
  if (t <= 0 || !localtime_r(&t, &tm)) return d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

// Carries the observer through libmtp's untyped callback pointer, and remembers a stop so that the
// caller can tell a cancelled transfer from a failed one. It lives on the caller's stack for the
// length of the transfer call.
struct ProgressBridge {
  TransferObserver* observer = nullptr;
  bool stopped = false;
  static int Callback(uint64_t const sent, uint64_t const /*total*/, void const* const data) {
    // libmtp hands the pointer back as const; the bridges made in SendFile and ReceiveFile are not
    // const themselves, so writing through it is allowed.
    auto* self = const_cast<ProgressBridge*>(static_cast<const ProgressBridge*>(data));
    if (self->observer && !self->observer->Progress(sent)) {
      self->stopped = true;
      return 1;  // libmtp stops the transfer
    }
    return 0;
  }
};

// Owns the open device from construction until the destructor releases it. The public methods take
// the lock and the private DeleteTree relies on it being held: the mutex is not recursive, so a
// public method must not call another one.
class MtpSession : public MediaSession {
 public:
  MtpSession(LIBMTP_mtpdevice_t* dev, std::string name) : dev_(dev), name_(std::move(name)) {}
  ~MtpSession() override { LIBMTP_Release_Device(dev_); }

  Result<std::vector<StorageInfo>> Storages() override {
    std::lock_guard lock(m_);
    if (LIBMTP_Get_Storage(dev_, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0)
      return TakeError(dev_, "cannot read the storages of " + name_);
    std::vector<StorageInfo> out;
    for (LIBMTP_devicestorage_t* s = dev_->storage; s; s = s->next) {
      StorageInfo i;
      i.id = s->id;
      i.name = s->StorageDescription ? s->StorageDescription : "";
      i.total = s->MaxCapacity;
      i.free = s->FreeSpaceInBytes;
      out.push_back(std::move(i));
    }
    return out;
  }

  Result<std::vector<ObjectInfo>> Children(std::uint32_t storage, ObjectId parent) override {
    std::lock_guard lock(m_);
    // A null list stands for an empty folder as well as for a failure, and only the error stack
    // tells them apart. It is emptied first so that an old entry does not turn an empty folder
    // into an error.
    LIBMTP_Clear_Errorstack(dev_);
    LIBMTP_file_t* list = LIBMTP_Get_Files_And_Folders(dev_, storage, parent);
    if (!list && LIBMTP_Get_Errorstack(dev_)) return TakeError(dev_, "cannot list a folder of " + name_);
    std::vector<ObjectInfo> out;
    while (list) {
      // The link is read before the node is destroyed at the end of the round.
      LIBMTP_file_t* next = list->next;
      ObjectInfo o;
      o.id = list->item_id;
      o.name = list->filename ? list->filename : "";
      o.folder = list->filetype == LIBMTP_FILETYPE_FOLDER;
      o.size = o.folder ? 0 : list->filesize;
      o.date = DateOf(list->modificationdate);
      out.push_back(std::move(o));
      LIBMTP_destroy_file_t(list);
      list = next;
    }
    return out;
  }

  Result<ObjectId> SendFile(std::uint32_t storage, ObjectId parent, std::string_view local_path,
                            std::string_view name, TransferObserver* observer) override {
    std::lock_guard lock(m_);
    const std::string path(local_path);
    auto size = plat::FileSize(path);
    if (!size) return MakeError(kErrNotFound, size.error().message);
    // The observer is asked before anything is created on the player, so a refusal here leaves
    // nothing to undo.
    if (observer && !observer->Begin(*size)) return MakeError(kErrCancelled, "sending " + path + " stopped");
    LIBMTP_file_t* f = LIBMTP_new_file_t();
    // LIBMTP_destroy_file_t releases the name with free(), so it has to come from malloc, as
    // strdup's copy does.
    f->filename = strdup(std::string(name).c_str());
    f->filesize = *size;
    f->filetype = LIBMTP_FILETYPE_UNKNOWN;
    // The send call takes 0 for the top of a storage, so kRootObject is translated; CreateFolder
    // does the same, while Children passes the parent on unchanged.
    f->parent_id = parent == kRootObject ? 0 : parent;
    f->storage_id = storage;
    ProgressBridge bridge{observer};
    const int rc = LIBMTP_Send_File_From_File(dev_, path.c_str(), f, &ProgressBridge::Callback, &bridge);
    // The send call stores the new object's id in f, so it is read before f is destroyed. It is
    // needed on failure too, to remove what was begun.
    const ObjectId id = f->item_id;
    LIBMTP_destroy_file_t(f);
    if (rc != 0 || bridge.stopped) {
      // The error is taken before the clean-up below, because the delete may push errors of its
      // own; those are cleared afterwards and the first cause is returned.
      Error e = bridge.stopped ? MakeError(kErrCancelled, "sending " + path + " stopped")
                               : TakeError(dev_, "cannot send " + path + " to " + name_);
      // Leave no partial object behind.
      if (id != 0) LIBMTP_Delete_Object(dev_, id);
      LIBMTP_Clear_Errorstack(dev_);
      return e;
    }
    // By now the whole object is on the player, so a refusal from End has to delete it again.
    if (observer && !observer->End()) {
      LIBMTP_Delete_Object(dev_, id);
      return MakeError(kErrCancelled, "sending " + path + " stopped");
    }
    return id;
  }

  Status ReceiveFile(ObjectId object, std::string_view local_path, TransferObserver* observer) override {
    std::lock_guard lock(m_);
    const std::string path(local_path);
    LIBMTP_file_t* meta = LIBMTP_Get_Filemetadata(dev_, object);
    // Without metadata the transfer still goes ahead, and the observer is told a size of 0.
    const std::uint64_t size = meta ? meta->filesize : 0;
    if (meta) LIBMTP_destroy_file_t(meta);
    if (observer && !observer->Begin(size)) return MakeError(kErrCancelled, "reading stopped");
    ProgressBridge bridge{observer};
    if (LIBMTP_Get_File_To_File(dev_, object, path.c_str(), &ProgressBridge::Callback, &bridge) != 0 ||
        bridge.stopped) {
      ::unlink(path.c_str());
      if (bridge.stopped) return MakeError(kErrCancelled, "reading stopped");
      return TakeError(dev_, plat::Format("cannot read object %u of %s", object, name_.c_str()));
    }
    if (observer && !observer->End()) return MakeError(kErrCancelled, "reading stopped");
    return {};
  }

  Status Delete(ObjectId object) override {
    std::lock_guard lock(m_);
    return DeleteTree(object);
  }

  Status Rename(ObjectId object, std::string_view name) override {
    std::lock_guard lock(m_);
    // The view need not end in a null byte; the temporary string supplies one and lives until the
    // call returns.
    if (LIBMTP_Set_Object_String(dev_, object, LIBMTP_PROPERTY_ObjectFileName, std::string(name).c_str()) != 0)
      return TakeError(dev_, plat::Format("cannot rename object %u of %s", object, name_.c_str()));
    return {};
  }

  Result<ObjectId> CreateFolder(std::uint32_t storage, ObjectId parent, std::string_view name) override {
    std::lock_guard lock(m_);
    // LIBMTP_Create_Folder takes a writable, null-terminated name, which the caller's view cannot
    // give.
    std::string n(name);
    const uint32_t id = LIBMTP_Create_Folder(dev_, n.data(), parent == kRootObject ? 0 : parent, storage);
    if (id == 0) return TakeError(dev_, "cannot create folder " + n + " on " + name_);
    return id;
  }

 private:
  // Children first: not every player deletes a folder's contents with it.
  Status DeleteTree(ObjectId object) {
    // The metadata tells whether there are children to delete and which storage to list them from;
    // both values are copied out before it is destroyed.
    LIBMTP_file_t* meta = LIBMTP_Get_Filemetadata(dev_, object);
    if (!meta) return TakeError(dev_, plat::Format("no object %u on %s", object, name_.c_str()));
    const bool folder = meta->filetype == LIBMTP_FILETYPE_FOLDER;
    const uint32_t storage = meta->storage_id;
    LIBMTP_destroy_file_t(meta);
    if (folder) {
      LIBMTP_file_t* list = LIBMTP_Get_Files_And_Folders(dev_, storage, object);
      while (list) {
        LIBMTP_file_t* next = list->next;
        // The id is copied because the node is freed before the recursion, which then needs only
        // the id.
        const uint32_t child = list->item_id;
        LIBMTP_destroy_file_t(list);
        list = next;
        Status s = DeleteTree(child);
        if (!s) {
          // After a failed child the nodes not yet visited still have to be freed. Siblings
          // deleted earlier stay deleted, and the folder itself is kept.
          while (list) {
            next = list->next;
            LIBMTP_destroy_file_t(list);
            list = next;
          }
          return s;
        }
      }
    }
    if (LIBMTP_Delete_Object(dev_, object) != 0)
      return TakeError(dev_, plat::Format("cannot delete object %u of %s", object, name_.c_str()));
    return {};
  }

  std::mutex m_;
  LIBMTP_mtpdevice_t* const dev_;  // used under m_
  const std::string name_;
};

}  // namespace

Result<std::shared_ptr<MediaSession>> OpenMtpSession(const MediaPlayer& player) {
  InitOnce();
  // key is "usb:<bus>-<devnum>"
  unsigned bus = 0, devnum = 0;
  // "usb:1-7" gives bus 1 and device 7. A disk's key is a sysfs path and does not match.
  if (std::sscanf(player.key.c_str(), "usb:%u-%u", &bus, &devnum) != 2)
    return MakeError(kErrInvalidArg, "not a media player: " + player.key);
  LIBMTP_raw_device_t raw {};
  raw.device_entry.vendor_id = player.usb.vendor;
  raw.device_entry.product_id = player.usb.product;
  raw.bus_location = bus;
  raw.devnum = static_cast<uint8_t>(devnum);
  // libmtp's own table knows the device's quirks: take its entry when it has one.
  LIBMTP_raw_device_t* list = nullptr;
  int count = 0;
  if (LIBMTP_Detect_Raw_Devices(&list, &count) == LIBMTP_ERROR_NONE) {
    // The match is by place on the bus, not by product, so two players of the same model are kept
    // apart. Without a match the entry filled in above is used.
    for (int i = 0; i < count; ++i)
      if (list[i].bus_location == bus && list[i].devnum == devnum) raw = list[i];
  }
  LIBMTP_mtpdevice_t* dev = LIBMTP_Open_Raw_Device_Uncached(&raw);
  // raw holds a copy of the chosen entry, so the list can go; free() accepts the null pointer of a
  // detection that found nothing.
  std::free(list);
  if (!dev) return MakeError(kErrBusy, "cannot open a session with " + player.name + " (" + player.key + ")");
  return std::shared_ptr<MediaSession>(std::make_shared<MtpSession>(dev, player.name));
}

}  // namespace plat::device
