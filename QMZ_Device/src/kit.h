// The player kit: our stand-in for the firm's kit that serves the kit
// players. One per process, made by the first kit player. It reads its
// player records from the plug-in "Lomadev" (loaded by full path from the
// program's folder, then unloaded), detects attached players by the
// records' USB ids, checks a player's firmware (its USB release number)
// against the minimum in the record's kit parameters, reads the tag record
// of a file through the media model, and copies files onto the player on a
// thread of its own (through a temporary name, renamed when complete).
//
// Threads: the kit is used by one thread at a time (the user-interface
// thread, or one transfer worker); its copy runs on its own thread and is
// watched through TransferState.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "plat/types.h"

namespace QMZ::Device {

struct KitRecord {
  std::string name;      // as the kit reports it, e.g. "Quil RP-11"
  WORD vendor = 0, product = 0;
  WORD min_release = 0;  // the oldest firmware the kit serves (kit parameter 1)
  std::string model;
  std::string music_folder;
};

struct KitPlayer {
  std::string name;      // the record's name
  int type = 0;          // 9: a mass-storage player the kit serves
  char drive = 0;
  WORD release = 0;
  WORD min_release = 0;
};

// The 580-byte tag record: title at 8, artist at 104, album at 168, genre at 232.
constexpr size_t kTagRecordSize = 580;

class NdmKit {
 public:
  enum State { kIdle = 0, kRunning = 2, kDone = 3, kStopped = 4, kFailed = 5 };

  // The process's kit, made on the first call; null when it cannot be made
  // (*error says why: "Failed to Initialize NDM Library" or
  // "Lomadev.dll open error").
  static NdmKit* Instance(std::string* error);
  // Whether the kit was ever made in this process.
  static bool Exists();

  const std::vector<KitRecord>& Records() const { return records_; }
  std::vector<KitPlayer> GetDetectedDevice();
  bool CheckFirmware(const KitPlayer& player);
  // The player the kit works on from now on (its drive), and letting go.
  void UsePlayer(char drive) { drive_ = drive; }
  void ReleasePlayer(char drive);
  // The current folder on the player: a path without drive, ending in a backslash.
  void SetCurrentFolder(const std::string& path);
  // How many files of that name the current folder holds (0 or 1).
  int FindFile(const std::string& name);
  bool ReadTagRecord(const std::string& name, unsigned char record[kTagRecordSize]);
  // Starts copying a PC file into the current folder; false when refused.
  bool StartTransfer(const std::string& source);
  void TransferState(std::uint64_t* size, DWORD* done, int* state);
  // Stops the running copy and waits for it (its partial file is removed).
  void StopTransfer();

 private:
  NdmKit() = default;
 public:
  ~NdmKit();

 private:
  bool LoadRecords();
  std::string LocalFolder() const;
  void Copy(std::string source, std::string target);

  std::vector<KitRecord> records_;
  char drive_ = 0;
  std::string folder_ = "\\";
  std::thread copier_;
  std::atomic<int> state_{kIdle};
  std::atomic<std::uint64_t> size_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace QMZ::Device
