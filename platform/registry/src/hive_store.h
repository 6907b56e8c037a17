// One hive file with its lock, its loaded tree and the identity of the file
// the tree was read from. All members are guarded by the registry's lock
// (RegistryMutex()); a hive is never used without holding it.
#pragma once
#include <sys/types.h>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include "hive_format.h"

namespace plat::reg {

std::mutex& RegistryMutex();

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const FileStamp& o) const;
};

class Hive {
 public:
  explicit Hive(std::string path);

  // Brings the tree up to date with the file (reloads when another process
  // replaced it). ERROR_BADDB when the file was found damaged (it is moved
  // aside and the tree starts empty, or it stays and the hive is refused).
  LONG Refresh();

  // A change: takes the hive's file lock, refreshes, runs `change` on the
  // tree and, when it reports a change (changed = true) and succeeds, writes
  // the file atomically before the lock is released.
  using Change = std::function<LONG(Key& root, bool& changed)>;
  LONG Modify(const Change& change);

  Key& root() { return *root_; }
  const std::string& path() const { return path_; }

 private:
  LONG Load(bool have_lock);
  LONG HandleDamage(const FileStamp& damaged, const std::string& why, bool have_lock);
  LONG Write();

  std::string path_;
  std::string lock_path_;
  std::unique_ptr<Key> root_;
  FileStamp stamp_;
  bool valid_ = false;  // root_ reflects the file with stamp_
};

// The hive of a predefined root in the current ConfigFolder(); null for an
// unknown root. The same object is returned for the same file.
std::shared_ptr<Hive> HiveFor(ULONG_PTR root);

}  // namespace plat::reg
