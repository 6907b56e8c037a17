// What the live-update tests share: a temporary install tree with its own
// key pair, signed lists served or stored, fake system probes, and a box
// handler that records messages and answers questions as told.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "QMZ_Version/QMZ_Version.h"
#include "config.h"
#include "setting.h"
#include "context.h"
#include "folders.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "paths.h"
#include "signature.h"
#include "ui.h"

namespace liveupdatetest {

using namespace QMZ::LiveUpdate;

// System answers for the decisions: the OS code, the language, and file
// versions by path (unknown paths read through the real version stamp).
class FakeProbes : public QMZ_LiveUpdateProbes {
 public:
  // An ItemSpec left at its defaults names this same OS value, and its Language list holds 1033,
  // so the default item and the default probes match. A test that wants an item passed over
  // changes one of the two sides.
  DWORD os = 0x80000000u;
  UINT lcid = 1033;
  QWORD ie = 0, wmp = 0;
  DWORD directx = 0;
  // Setting a failing code here makes GetIEVersion return that code and hand out 0, whatever ie
  // holds.
  long ie_result = S_OK;

  long GetOSVersion(DWORD* code) override {
    *code = os;
    return S_OK;
  }
  long GetCompatibleOSLCID(UINT* out) override {
    *out = lcid;
    return S_OK;
  }
  long GetIEVersion(QWORD* v) override {
    *v = ie_result == S_OK ? ie : 0;
    return ie_result;
  }
  long GetDirectXVersion(DWORD* code) override {
    *code = directx;
    return S_OK;
  }
  long GetWMPVersion(QWORD* v) override {
    *v = wmp;
    return S_OK;
  }
};

// Records every box; questions are answered from a queue (No when empty).
class RecordingUi : public QMZ_LiveUpdateUi {
 public:
  // The window and the flags are dropped; caption and text are joined into one string, so "Error"
  // and "No file" are kept as "Error: No file". The lock lets one thread show a box while another
  // reads the record.
  void Message(HWND, const std::string& text, const std::string& caption, UINT) override {
    std::lock_guard lk(m_);
    messages_.push_back(caption + ": " + text);
  }
  // The question is recorded before the queue is looked at, so it shows up in Questions() even
  // when no answer was prepared. Answers are used up in the order they were queued, one for each
  // question.
  bool Ask(HWND, const std::string& text, const std::string&) override {
    std::lock_guard lk(m_);
    questions_.push_back(text);
    if (answers_.empty()) return false;
    const bool a = answers_.front();
    answers_.pop_front();
    return a;
  }
  void Answer(bool yes) {
    std::lock_guard lk(m_);
    answers_.push_back(yes);
  }
  // The copy is made under the lock, so a test may walk through the result while further boxes are
  // being recorded.
  std::vector<std::string> Messages() const {
    std::lock_guard lk(m_);
    return messages_;
  }
  std::vector<std::string> Questions() const {
    std::lock_guard lk(m_);
    return questions_;
  }
  // No lock is taken here, because Messages() takes it and std::mutex can't be locked twice by one
  // thread.
  std::string AllMessages() const {
    std::string all;
    for (const std::string& m : Messages()) all += m + "\n";
    return all;
  }
  // Answers still in the queue stay there and go to the next questions.
  void Clear() {
    std::lock_guard lk(m_);
    messages_.clear();
    questions_.clear();
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  std::deque<bool> answers_;
};

// Repeatable filler bytes: the same length and seed give the same string. The unsigned arithmetic
// wraps by definition, and the byte comes from bits 16 to 23 because the low bits of such a
// generator repeat after few steps. With seed 1 the first x is 1103527590, and shifted right by 16
// it is 16838, so the first byte is 0xC6.
inline std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// One item of a list as text; the setters chain.
struct ItemSpec {
  std::string name = "Main";
  std::string file = "main.bin";
  std::string folder = "%TARGETDIR%";
  std::string url;         // SourceLocation
  std::string content;     // for Sha256 and RealFileSize
  std::string setup = "COPY";
  std::string compatible;  // CompatibleFileVersion, "" for none
  std::string os = "0x80000000";
  std::string language = "1033|1042";
  std::string domains;     // SupportDomain; "" takes the fixture's domain
  std::string extra;       // more lines
  // When false, ListText leaves out the RealFileSize line as well as the Sha256 line.
  bool with_hash = true;

  // Each setter returns a reference to the object it was called on. A chain that begins with a
  // temporary ItemSpec() must therefore be stored or returned by value, as a kept reference would
  // dangle once the statement ends.
  ItemSpec& Name(std::string v) { name = std::move(v); return *this; }
  ItemSpec& File(std::string v) { file = std::move(v); return *this; }
  ItemSpec& Folder(std::string v) { folder = std::move(v); return *this; }
  ItemSpec& Url(std::string v) { url = std::move(v); return *this; }
  ItemSpec& Content(std::string v) { content = std::move(v); return *this; }
  ItemSpec& Setup(std::string v) { setup = std::move(v); return *this; }
  ItemSpec& Compatible(std::string v) { compatible = std::move(v); return *this; }
  ItemSpec& Os(std::string v) { os = std::move(v); return *this; }
  ItemSpec& Language(std::string v) { language = std::move(v); return *this; }
  ItemSpec& Domains(std::string v) { domains = std::move(v); return *this; }
  ItemSpec& Extra(std::string v) { extra = std::move(v); return *this; }
  ItemSpec& NoHash() { with_hash = false; return *this; }
};

// A temporary install tree with a program file, a key pair, a
// configuration and a domain of its own (so registry values never leak
// between tests).
class TreeFixture : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("liveupd");
    ASSERT_TRUE(dir);
    root_ = *dir;
    tree_ = plat::Join(root_, "install");
    ASSERT_TRUE(plat::CreateFolders(tree_));
    program_ = plat::Join(tree_, "QMZ_LiveUpdate");
    // A stub that is enough for tests that only need a file at the program path. The tests that
    // run the real program copy it over this one.
    ASSERT_TRUE(plat::WriteFileAtomic(program_, "#!/bin/sh\nexit 0\n"));
    // Deleted first, so that path, mode and domain below don't land on top of what an earlier test
    // left in the shared context.
    QMZ_LiveUpdateContext::Delete();
    QMZ_LiveUpdateContext::Get().SetProgramPath(program_);
    QMZ_LiveUpdateContext::Get().SetMode(qmz_liveupdate_appmode_Normal);
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for tests within one process. The first test of process 4711 gets a name such as
    // TestDomain4711_1_ReadsTheWholeCommandLine.
    static int serial = 0;
    domain_ = "TestDomain" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    QMZ_LiveUpdateContext::Get().SetDomain(domain_);
    ASSERT_TRUE(GenerateKeyPair(&private_key_, &public_key_));
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, kPublicKeyFileName), public_key_));
    // The probes and the box handler are members of this fixture, so TearDown has to uninstall
    // both before the fixture object goes away.
    QMZ_LiveUpdateProbes::Install(&probes_);
    QMZ_LiveUpdateUi::Install(&ui_);
  }
  void TearDown() override {
    QMZ_LiveUpdateUi::Install(nullptr);
    QMZ_LiveUpdateProbes::Install(nullptr);
    QMZ_LiveUpdateContext::Delete();
    (void)plat::DeleteFolderTree(root_);
  }

  std::string ListText(const std::vector<ItemSpec>& items, const std::string& version = "1.0.0.1") const {
    std::string t = "[GENERAL]\n";
    // An empty version leaves the VERSION line out altogether, which gives a list without a
    // version.
    if (!version.empty()) t += "VERSION = " + version + "\n";
    t += "DATE = 2024-01-01\n\n";
    for (const ItemSpec& i : items) {
      t += "[" + i.name + "]\n";
      t += "Name = " + i.name + "\n";
      t += "OS = " + i.os + "\n";
      t += "Language = " + i.language + "\n";
      t += "RealFileName = " + i.file + "\n";
      // Size and hash are worked out from the item's content, so they fit as long as the test
      // serves exactly those bytes.
      if (i.with_hash) {
        t += "RealFileSize = " + std::to_string(i.content.size()) + "\n";
        t += "Sha256 = " + Sha256Hex(i.content) + "\n";
      }
      t += "SourceLocation = " + i.url + "\n";
      t += "TargetFolder = " + i.folder + "\n";
      t += "SetupOption = " + i.setup + "\n";
      if (!i.compatible.empty()) t += "CompatibleFileVersion = " + i.compatible + "\n";
      t += "SupportDomain = " + (i.domains.empty() ? domain_ : i.domains) + "\n";
      // Added as it stands, so the text has to bring its own line end, as in "ModuleIndex = 1\n".
      t += i.extra;
      t += "\n";
    }
    return t;
  }
  // EXPECT_TRUE is used because the ASSERT macros return without a value and can't stand in a
  // function that returns a string. A failed signing marks the test as failed and yields an empty
  // signature.
  std::string Sign(const std::string& text) const {
    auto sig = SignData(private_key_, text);
    EXPECT_TRUE(sig);
    return sig ? *sig : std::string();
  }
  // qmzupdate.inf in the tree.
  void WriteConfig(const std::string& required, const std::string& update, const std::string& method = "REAL",
                   const std::string& main = "main_program") {
    const std::string text = "Method = " + method + "\nCompany = Korvel\nDomain = " + domain_ +
                             "\nTitle = Quil Studio\nRequiredConfig = " + required + "\nUpdateConfig = " + update +
                             "\nMainProgram = " + main + "\nAgentProgram = agent_program\n";
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, kConfigFileName), text));
  }
  // A list stored in the tree with its signature.
  void StoreList(const std::string& name, const std::string& text) {
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, name), text));
    // The signature covers the exact bytes of the text, so a test that changes a stored list has
    // to store it again through here, unless it wants the two to disagree.
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, name + ".sig"), Sign(text)));
  }
  // Gives the path only; the folder is not created.
  std::string Update() const { return plat::Join(tree_, "update"); }

  std::string root_, tree_, program_, domain_;
  std::string private_key_, public_key_;
  FakeProbes probes_;
  RecordingUi ui_;
};

// Every regular file under folder with its bytes, by relative path.
inline std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  // Folders still to be read, relative to the start folder; the empty string stands for the start
  // folder itself.
  std::vector<std::string> todo = {""};
  while (!todo.empty()) {
    const std::string rel = todo.back();
    todo.pop_back();
    auto entries = plat::ListFolder(rel.empty() ? folder : plat::Join(folder, rel));
    // A folder that can't be listed is passed over, so a missing start folder gives an empty
    // snapshot and not a failure.
    if (!entries) continue;
    for (const auto& e : *entries) {
      const std::string r = rel.empty() ? e.name : plat::Join(rel, e.name);
      if (e.is_directory()) {
        // Folders are queued but not recorded, so an empty folder leaves no trace in the snapshot.
        todo.push_back(r);
      } else {
        auto bytes = plat::ReadFile(e.path);
        out.emplace_back(r, bytes ? *bytes : std::string("<unreadable>"));
      }
    }
  }
  // Sorted by path, so two snapshots can be compared with == whatever order the folders were
  // listed in.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace liveupdatetest
