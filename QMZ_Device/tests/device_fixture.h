// Players for the device library's tests: each a sub-folder of the folder
// back end's watched folder (QMZ_DEVICE_FOLDER, set for this test program)
// with a marker; a window that collects what the library posts; hooks that
// record the message boxes and dialogs.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_Manager.h"
#include "QMZ_Device/QMZ_UMS.h"
#include "plat/device.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace devtest {

using namespace QMZ::Device;

// Makes the English library the resource source (once); false when it
// cannot be loaded.
bool LoadEnglish();
// The text of a resource string.
std::string Res(UINT id);

struct Player {
  Player(std::string n, std::string k, int prod, int rel, std::string ser, std::string lab)
      : name(std::move(n)), kind(std::move(k)), product(prod), release(rel), serial(std::move(ser)), label(std::move(lab)) {}
  std::string name;  // sub-folder
  std::string kind = "disk";
  int product = 0x5031;
  int release = 0x0100;
  std::string serial = "S1";
  std::string label = "RP-G8";
  long long capacity = 100000000;
  long long free = 50000000;
  std::string faults;  // lines of the [faults] section
};

// Each test process watches a folder of its own (tests run in parallel), set
// before the folder back end is first used.
inline std::string PlayersFolder() {
  static const std::string folder = [] {
    auto f = plat::UniqueTempFolder("players-");
    setenv("QMZ_DEVICE_FOLDER", f->c_str(), 1);
    return *f;
  }();
  return folder;
}

inline std::string Plug(const Player& p) {
  const std::string dir = plat::Join(PlayersFolder(), p.name);
  const std::string storage = plat::Join(dir, "storage");
  EXPECT_TRUE(plat::CreateFolders(storage));
  std::string marker = plat::Format(
      "[player]\nkind=%s\nvendor=0x2F47\nproduct=0x%04X\nrelease=0x%04X\nserial=%s\nproduct_name=%s\nlabel=%s\n"
      "capacity=%lld\nfree=%lld\n",
      p.kind.c_str(), p.product, p.release, p.serial.c_str(), p.label.c_str(), p.label.c_str(), p.capacity, p.free);
  if (!p.faults.empty()) marker += "[faults]\n" + p.faults;
  EXPECT_TRUE(plat::WriteFileAtomic(plat::Join(dir, "player.ini"), marker));
  return storage;
}

inline void Unplug(const std::string& name) {
  EXPECT_TRUE(plat::DeleteFolderTree(plat::Join(PlayersFolder(), name)));
}

inline std::string WriteFile(const std::string& path, const std::string& content) {
  EXPECT_TRUE(plat::CreateFolders(plat::Parent(path)));
  EXPECT_TRUE(plat::WriteFileAtomic(path, content));
  return path;
}

inline std::string ReadAll(const std::string& path) {
  auto r = plat::ReadFile(path);
  return r ? *r : std::string("<missing>");
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  if (auto list = plat::ListFolder(folder, "*"))
    for (const auto& e : *list) out.push_back(e.name);
  return out;
}

struct Shown {
  std::string text, caption;
  UINT type;
};

// A message-only window of the test thread that keeps what it is posted.
class Inbox {
 public:
  Inbox() {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc {};
      wc.lpfnWndProc = &Inbox::Proc;
      wc.lpszClassName = "QMZ_DeviceTestInbox";
      plat::RegisterClass(&wc);
      registered = true;
    }
    hwnd_ = plat::CreateWindowEx(0, "QMZ_DeviceTestInbox", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    plat::SetProp(hwnd_, "inbox", this);
  }
  ~Inbox() { plat::DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  // Pumps until pred holds or ms pass.
  bool PumpUntil(const std::function<bool()>& pred, DWORD ms = 10000) {
    const auto start = plat::GetTickCount64();
    for (;;) {
      MSG msg;
      while (plat::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) plat::DispatchMessage(&msg);
      if (pred()) return true;
      if (plat::GetTickCount64() - start > ms) return false;
      plat::Sleep(5);
    }
  }
  struct Got {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };
  size_t Count(UINT message) {
    size_t n = 0;
    for (const auto& m : got) n += m.msg == message;
    return n;
  }
  std::vector<Got> got;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<Inbox*>(plat::GetProp(hwnd, "inbox"));
    if (self && msg >= WM_USER) {
      self->got.push_back({msg, wp, lp});
      return 0;
    }
    return plat::DefWindowProc(hwnd, msg, wp, lp);
  }
  HWND hwnd_ = nullptr;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadEnglish());
    (void)PlayersFolder();
    (void)plat::DeleteFolderTree(PlayersFolder());
    ASSERT_TRUE(plat::CreateFolders(PlayersFolder()));
    QMZ_DeviceInfo::Open();
    SetMessageBoxHook([this](HWND, const std::string& text, const std::string& caption, UINT type, UINT) {
      std::lock_guard lock(m_);
      shown_.push_back({text, caption, type});
      return answer_;
    });
    SetTransDialogRunner(nullptr);
    SetNameDialogRunner(nullptr);
    SetProgressRunner(nullptr);
    SetLyricsConverter(nullptr);
    auto pc = plat::UniqueTempFolder("pc-");
    ASSERT_TRUE(pc);
    pc_ = *pc;
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SetTransDialogRunner(nullptr);
    SetNameDialogRunner(nullptr);
    SetProgressRunner(nullptr);
    SetLyricsConverter(nullptr);
    (void)plat::DeleteFolderTree(pc_);
    (void)plat::DeleteFolderTree(PlayersFolder());
  }
  std::vector<Shown> TakeShown() {
    std::lock_guard lock(m_);
    auto out = shown_;
    shown_.clear();
    return out;
  }
  // A file on the PC side.
  std::string Pc(const std::string& name, const std::string& content) {
    return WriteFile(plat::Join(pc_, name), content);
  }

  std::mutex m_;
  std::vector<Shown> shown_;
  int answer_ = QMZ_IDOK;
  std::string pc_;
};

// A mass-storage device of any row on a plugged disk player's letter.
class TestUms : public QMZ_UMS_Device {
 public:
  TestUms(int row, char drive) : QMZ_UMS_Device(row, drive) {}
};

// The drive letter of the plugged disk player with that serial.
inline char LetterOf(const std::string& serial) {
  for (const auto& d : plat::device::TheBackend().Disks())
    if (d.usb.serial == serial) return d.letter;
  return 0;
}

}  // namespace devtest
