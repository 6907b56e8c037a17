// The pickers on the test tree (shell_fixture.h): answers given ahead,
// checked as typed input would be; and each picker driven by scripted input
// from a second thread while its modal loop runs, with the results in the
// form callers read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "plat/commdlg.h"
#include "plat/file.h"
#include "plat/filedialog.h"
#include "plat/listview.h"
#include "plat/path.h"
#include "plat/thread.h"
#include "plat/treeview.h"
#include "plat/windlg.h"
#include "plat/window.h"
#include "plat/window_input.h"
#include "shell_fixture.h"

namespace {

using shelltest::Place;

// Control ids of the file pickers and the folder browser.
constexpr int kPathId = 1092, kListId = 1120, kNameId = 1152;
constexpr int kBrowserStatus = 14146, kBrowserTree = 14147, kBrowserEdit = 14149;

// Adds four files to Music before a test and takes them away after it, because the tree itself
// outlives the test. With the sub-folder Albums already there, the expected list counts and names
// below depend on exactly these files.
class Pickers : public shelltest::Fixture {
 protected:
  void SetUp() override {
    shelltest::Fixture::SetUp();
    // The queue of answers is not part of the fixture, so an answer left over from an earlier test
    // would otherwise go to the first picker opened here.
    plat::ClearPickerAnswers();
    music_ = Place("home/Music");
    // The two songs differ in the case of their extension, so a filter must match both without
    // regard to case. cover.jpg and list.m3u are there to be filtered out, and list.m3u is also
    // the existing file a save would replace.
    for (const char* f : {"a.mp3", "B.MP3", "cover.jpg", "list.m3u"})
      ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(music_, f), "x"));
  }
  void TearDown() override {
    // Google Test calls this even when SetUp stopped halfway, so a file may not be there; the
    // results of the deletes are ignored.
    for (const char* f : {"a.mp3", "B.MP3", "cover.jpg", "list.m3u"}) (void)plat::DeleteFile(plat::Join(music_, f));
  }
  // Set in SetUp because the root of the tree is known only once the test environment has run.
  std::string music_;
};

// What lpstrFile holds: one name up to its zero, or with
// OFN_ALLOWMULTISELECT everything up to the empty name that ends the list.
std::string ResultOf(const OPENFILENAME& ofn) {
  if (!(ofn.Flags & OFN_ALLOWMULTISELECT)) return ofn.lpstrFile;
  // Finds the first of the two zeros that end a list. For "/m", "a.mp3" and the empty name, the
  // zeros stand at 2, 8 and 9, so n stops at 8.
  std::size_t n = 0;
  while (n + 1 < ofn.nMaxFile && !(ofn.lpstrFile[n] == 0 && ofn.lpstrFile[n + 1] == 0)) ++n;
  // The two zeros belong to the result: with n at 8 that is 10 bytes, equal to Z("/m") +
  // Z("a.mp3") + Z(""), or 3 + 6 + 1.
  return std::string(ofn.lpstrFile, n + 2);
}

// Adds the zero as a counted character, since a string built from a literal stops before the
// literal's own zero. Z("") is one zero, the empty name that ends a list.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// Runs a table of cases, one queued answer and one picker call for each, then checks that calls
// refused for their structure leave the queue alone.
TEST_F(Pickers, AnswersGivenAheadAreCheckedAndWrittenInTheWindowsForm) {
  const std::string m = music_;
  // Index of the file name behind the folder and one separator. It holds in both result forms,
  // because the slash of a full path and the zero after the folder in a list take the same place.
  // A folder of 8 characters gives 9, and the extension of a.mp3, counted from after its dot,
  // gives 11.
  const WORD name_at = static_cast<WORD>(m.size() + 1);
  struct Case {
    const char* what;
    bool save;
    DWORD flags;
    std::vector<std::string> answer;  // none: cancel
    // Size of the result buffer in bytes, passed on as nMaxFile.
    DWORD buffer;
    const char* def_ext;
    BOOL ok;
    std::string result;  // when ok
    // Zero together with ok FALSE stands for a cancel or a refused answer; a code is expected only
    // where the buffer is too small.
    DWORD error;
    // Compared only when ok is TRUE, so the zeros in the failing cases carry no meaning.
    WORD offset, extension;
  } cases[] = {
      {"one file", false, OFN_FILEMUSTEXIST, {m + "/a.mp3"}, 260, nullptr, TRUE, m + "/a.mp3", 0, name_at,
       static_cast<WORD>(name_at + 2)},
      {"several files", false, OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST, {m + "/a.mp3", m + "/B.MP3"},
       260, nullptr, TRUE, Z(m) + Z("a.mp3") + Z("B.MP3") + Z(""), 0, name_at, static_cast<WORD>(name_at + 2)},
      {"one file where several may be", false, OFN_ALLOWMULTISELECT | OFN_EXPLORER, {m + "/cover.jpg"}, 260, nullptr,
       TRUE, Z(m + "/cover.jpg") + Z(""), 0, name_at, static_cast<WORD>(name_at + 6)},
      {"several where one is asked", false, OFN_FILEMUSTEXIST, {m + "/a.mp3", m + "/B.MP3"}, 260, nullptr, FALSE,
       "", 0, 0, 0},
      {"files of two folders", false, OFN_ALLOWMULTISELECT, {m + "/a.mp3", Place("home/Documents/x.mp3")}, 260,
       nullptr, FALSE, "", 0, 0, 0},
      {"a missing file that must exist", false, OFN_FILEMUSTEXIST, {m + "/gone.mp3"}, 260, nullptr, FALSE, "", 0, 0,
       0},
      {"a missing file that may be made", false, 0, {m + "/new.mp3"}, 260, nullptr, TRUE, m + "/new.mp3", 0, name_at,
       static_cast<WORD>(name_at + 4)},
      {"a folder", false, 0, {m}, 260, nullptr, FALSE, "", 0, 0, 0},
      {"cancelled", false, OFN_FILEMUSTEXIST, {}, 260, nullptr, FALSE, "", 0, 0, 0},
      {"a result larger than the buffer", false, OFN_FILEMUSTEXIST, {m + "/a.mp3"}, 10, nullptr, FALSE, "",
       FNERR_BUFFERTOOSMALL, 0, 0},
      {"several larger than the buffer", false, OFN_ALLOWMULTISELECT, {m + "/a.mp3", m + "/B.MP3"},
       static_cast<DWORD>(m.size() + 8), nullptr, FALSE, "", FNERR_BUFFERTOOSMALL, 0, 0},
      {"saved with the default extension", true, OFN_OVERWRITEPROMPT, {m + "/mix"}, 260, "m3u", TRUE,
       m + "/mix.m3u", 0, name_at, static_cast<WORD>(name_at + 4)},
      {"saved over a file without a question", true, OFN_OVERWRITEPROMPT, {m + "/list.m3u"}, 260, "m3u", TRUE,
       m + "/list.m3u", 0, name_at, static_cast<WORD>(name_at + 5)},
      {"saved into a missing folder", true, 0, {m + "/nowhere/x.m3u"}, 260, nullptr, FALSE, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with a byte that is not zero, so that the zeros ResultOf looks for are ones the
    // picker wrote.
    std::vector<char> buf(c.buffer, '\x7f');
    // lpstrFile is input as well as output: an empty string means no initial name.
    buf[0] = 0;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = c.buffer;
    ofn.Flags = c.flags;
    ofn.lpstrDefExt = c.def_ext;
    // The call must use up its answer even when it refuses it, or the next case would be given the
    // wrong one.
    plat::QueuePickerAnswer(c.answer);
    BOOL ok = c.save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    ASSERT_EQ(ok, c.ok);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    if (ok) {
      EXPECT_EQ(ResultOf(ofn), c.result);
      EXPECT_EQ(ofn.nFileOffset, c.offset);
      EXPECT_EQ(ofn.nFileExtension, c.extension);
    }
    if (c.error == FNERR_BUFFERTOOSMALL) {
      // The first two bytes tell the size the result needs.
      WORD need = 0;
      // Copied instead of read through a WORD pointer, as a char buffer need not be aligned for
      // one.
      std::memcpy(&need, buf.data(), sizeof need);
      // One path needs its length and a zero. The list needs the folder and its zero, 6 bytes for
      // each of the two names with its zero, and 1 for the empty name: m.size() + 14, which is 6
      // more than that case's buffer has.
      std::size_t want = c.answer.size() == 1 ? c.answer[0].size() + 1 : m.size() + 1 + 6 + 6 + 1;
      if (c.flags & OFN_ALLOWMULTISELECT) want = m.size() + 1 + 6 + 6 + 1;
      EXPECT_EQ(need, want);
    }
  }
  // Structure errors fail before any answer is taken.
  plat::QueuePickerAnswer({m + "/a.mp3"});
  OPENFILENAME bad{};
  bad.lStructSize = sizeof bad - 4;
  EXPECT_FALSE(GetOpenFileName(&bad));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  char buf[260] = {};
  OPENFILENAME hook{};
  hook.lStructSize = sizeof hook;
  hook.lpstrFile = buf;
  hook.nMaxFile = sizeof buf;
  // Announces a hook while lpfnHook is still null from the zeroed structure, which is the error
  // expected here.
  hook.Flags = OFN_ENABLEHOOK;
  EXPECT_FALSE(GetOpenFileName(&hook));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
  hook.Flags = 0;
  EXPECT_TRUE(GetOpenFileName(&hook)) << "the queued answer is still there";
  EXPECT_EQ(std::string(buf), m + "/a.mp3");
}

// The answers file has one answer per line, its paths split by tabs, with "cancel" for a cancel
// and "#" starting a comment. Three pickers take the three answers in order: the open dialog, the
// save dialog and the folder browser.
TEST_F(Pickers, AnswersFromAFileAndTheFrameworkDialog) {
  const std::string answers = Place("answers.txt");
  ASSERT_TRUE(plat::WriteFileAtomic(answers, "# the pickers of a scripted run\n" + music_ + "/a.mp3\t" + music_ +
                                                 "/B.MP3\ncancel\n" + Place("media/STICK/songs") + "\n"));
  ::setenv("QMZ_PICKER_ANSWERS", answers.c_str(), 1);
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Songs (*.mp3)|*.mp3||");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  std::vector<std::string> paths;
  // GetNextPathName moves pos on and makes it null after the last path, so the loop has no step of
  // its own.
  for (void* pos = dlg.GetStartPosition(); pos;) paths.push_back(dlg.GetNextPathName(pos).GetString());
  EXPECT_EQ(paths, (std::vector<std::string>{music_ + "/a.mp3", music_ + "/B.MP3"}));
  CFileDialog save(FALSE, "m3u", "mix");
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  BROWSEINFO bi{};
  char name[260] = {};
  bi.pszDisplayName = name;
  LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
  ::unsetenv("QMZ_PICKER_ANSWERS");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(plat::PathFromIDList(chosen), Place("media/STICK/songs"));
  EXPECT_STREQ(name, "songs");
  // The returned ID list belongs to the caller.
  ILFree(chosen);
  // A file is no folder; an empty answer is a cancel.
  plat::QueuePickerAnswer({music_ + "/a.mp3"});
  EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
  plat::QueuePickerAnswer({});
  EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
}

// ---- scripted input ----

bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
  std::uint64_t end = plat::GetTickCount64() + static_cast<std::uint64_t>(ms);
  while (plat::GetTickCount64() < end) {
    // A predicate may store what it finds, as the scripts do with window handles. After a timeout
    // the variable holds what the last try gave, so a failed search leaves it null.
    if (pred()) return true;
    plat::Sleep(5);
  }
  // One last try, so that a condition that came true during the final sleep still counts.
  return pred();
}

// Holds the modifier, if there is one, around the key and lets it go afterwards; left down, it
// would change the input that follows.
void Press(UINT vk, UINT modifier = 0) {
  if (modifier) plat::input::Key(modifier, true);
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
  if (modifier) plat::input::Key(modifier, false);
}

// Input goes to the control with the focus, so the wanted edit must have it before this is called.
void Type(const std::string& text) {
  Press('A', VK_CONTROL);  // replaces what the edit holds
  plat::input::Text(text);
}

// Gives screen coordinates, which the scripted click takes: the middle of an 80 by 24 client area
// is (40, 12) before the conversion.
POINT CentreOf(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(w, &p);
  return p;
}

// A top-level window with this title that has the control id, other than
// except (a picker and its message boxes share their title).
HWND FindWith(const char* title, int id, HWND except = nullptr) {
  // Each search goes on behind the window found last, so one that shares the title but lacks the
  // control is passed over. Hidden windows are skipped because a dialog exists before it is shown.
  for (HWND w = FindWindowEx(nullptr, nullptr, nullptr, title); w; w = FindWindowEx(nullptr, w, nullptr, title))
    if (w != except && IsWindowVisible(w) && GetDlgItem(w, id)) return w;
  return nullptr;
}

std::string Text(HWND w) { return GetWindowTextString(w); }

// Runs script on a second thread while the calling thread runs the picker;
// the script's failed checks are collected.
class Hand {
 public:
  // The script starts at once, before the test has opened its picker, so a script has to begin by
  // waiting for the window.
  explicit Hand(std::function<void(Hand&)> script) : thread_([this, script] { script(*this); }) {}
  // Joins when a failed assertion leaves the test early, since destroying a joinable thread ends
  // the program. Whatever a script captures by reference must be declared before the Hand, so that
  // it outlives this join.
  ~Hand() {
    if (thread_.joinable()) thread_.join();
  }
  void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard lk(mu_);
    failed_ += what + "\n";
  }
  // Ends the picker when a check failed, so the test reports instead of waiting.
  void Finish(HWND dlg) {
    std::lock_guard lk(mu_);
    // Posted, so this thread does not wait for the dialog to handle it. The cancel ends the modal
    // loop and the test gets on to Failed().
    if (!failed_.empty() && dlg) PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  }
  // Call it after the picker has returned, as the script needs the picker's loop to make progress.
  // After the join no other thread writes failed_, so it is read without the lock.
  std::string Failed() {
    if (thread_.joinable()) thread_.join();
    return failed_;
  }

 private:
  std::mutex mu_;
  std::string failed_;
  // Declared last so that it is built last: the script may use mu_ and failed_ as soon as the
  // thread runs.
  std::thread thread_;
};

TEST_F(Pickers, OpenPickerByInputNavigatesFiltersWithoutCaseAndSelectsSeveral) {
  const std::string m = music_;
  Hand hand([&](Hand& h) {
    HWND dlg = nullptr;
    h.Check(WaitFor([&] { return (dlg = FindWith("Pick songs", kListId)) != nullptr; }), "the picker shows");
    if (!dlg) return;
    HWND list = GetDlgItem(dlg, kListId), name = GetDlgItem(dlg, kNameId), path = GetDlgItem(dlg, kPathId);
    h.Check(WaitFor([&] { return Text(path) == Place("home"); }), "it starts in the initial folder");
    // A typed folder is entered; the chosen filter is "*.MP3", which the
    // files match whatever their case. Folders always show.
    Type("Music");
    Press(VK_RETURN);
    h.Check(WaitFor([&] { return Text(path) == m; }), "Music entered: " + Text(path));
    h.Check(WaitFor([&] { return SendMessage(list, LVM_GETITEMCOUNT, 0, 0) == 3; }),
            "Albums, a.mp3 and B.MP3 listed, cover.jpg and list.m3u not");
    auto row = [&](int i) {
      RECT r{};
      // LVM_GETITEMRECT reads from left which part of the row is wanted, then overwrites the whole
      // rectangle.
      r.left = LVIR_BOUNDS;
      SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      POINT p{r.left + 20, (r.top + r.bottom) / 2};
      ClientToScreen(list, &p);
      return p;
    };
    // Row 0 is the folder Albums, so rows 1 and 2 are a.mp3 and B.MP3.
    plat::input::Click(row(1));
    plat::input::Key(VK_CONTROL, true);
    plat::input::Click(row(2));
    plat::input::Key(VK_CONTROL, false);
    // Waiting for both names makes sure the two clicks have taken effect before OK is pressed.
    h.Check(WaitFor([&] { return Text(name) == "\"a.mp3\" \"B.MP3\""; }), "the selection is named: " + Text(name));
    plat::input::Click(CentreOf(GetDlgItem(dlg, IDOK)));
    h.Finish(dlg);
  });
  std::vector<char> buf(512, 0);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrTitle = "Pick songs";
  ofn.lpstrFilter = "Pictures\0*.jpg;*.png\0Songs\0*.MP3\0";
  // Filters count from 1, so 2 is "Songs" and cover.jpg would show only under the first.
  ofn.nFilterIndex = 2;
  // Kept in a variable because lpstrInitialDir only points to the text, which must last until the
  // picker returns.
  const std::string home = Place("home");
  ofn.lpstrInitialDir = home.c_str();
  ofn.lpstrFile = buf.data();
  ofn.nMaxFile = static_cast<DWORD>(buf.size());
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
  // OFN_NOCHANGEDIR is not among the flags and the picker moves from home to Music, so the
  // comparison below shows that browsing leaves the process's folder alone.
  char cwd[4096] = {}, after[4096] = {};
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  BOOL ok = GetOpenFileName(&ofn);
  // Checked before ok, so that the script's failures are reported even when the assertion after it
  // ends the test.
  EXPECT_EQ(hand.Failed(), "");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ResultOf(ofn), Z(m) + Z("a.mp3") + Z("B.MP3") + Z(""));
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  ASSERT_TRUE(::getcwd(after, sizeof after));
  EXPECT_STREQ(after, cwd) << "the process's current folder stays";
}

TEST_F(Pickers, SavePickerAsksBeforeReplacingAndRefusesAMissingFolder) {
  const std::string m = music_;
  std::atomic<int> questions{0};
  Hand hand([&](Hand& h) {
    HWND dlg = nullptr;
    h.Check(WaitFor([&] { return (dlg = FindWith("Save the playlist", kListId)) != nullptr; }), "the picker shows");
    if (!dlg) return;
    HWND name = GetDlgItem(dlg, kNameId);
    h.Check(WaitFor([&] { return Text(name) == "list"; }), "the initial name: " + Text(name));
    // A name in a folder that is not there: a warning, the picker stays.
    Type("nowhere/x");
    Press(VK_RETURN);
    HWND box = nullptr;
    // The picker has an IDOK button under the same title, so it has to be excluded here. The later
    // searches look for the Yes and No buttons instead.
    h.Check(WaitFor([&] { return (box = FindWith("Save the playlist", IDOK, dlg)) != nullptr; }), "a warning");
    Press(VK_ESCAPE);
    h.Check(WaitFor([&] { return !IsWindow(box); }), "the warning closes");
    // The name without its extension names an existing file: a question.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(name), TRUE);
    Type("list");
    Press(VK_RETURN);
    h.Check(WaitFor([&] { return (box = FindWith("Save the playlist", IDNO)) != nullptr; }), "the question");
    ++questions;
    if (box) plat::input::Click(CentreOf(GetDlgItem(box, IDNO)));
    h.Check(WaitFor([&] { return !IsWindow(box); }) && IsWindow(dlg), "No keeps the picker open");
    // The edit still holds "list", so Enter alone submits the same name again.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(name), TRUE);
    Press(VK_RETURN);
    h.Check(WaitFor([&] { return (box = FindWith("Save the playlist", IDYES)) != nullptr; }), "asked again");
    ++questions;
    if (box) plat::input::Click(CentreOf(GetDlgItem(box, IDYES)));
    // After a failed check the message box is cancelled before the picker, as it is modal above
    // it.
    h.Finish(box);
    h.Finish(dlg);
  });
  // Serves as the initial name going in and as the full path coming out.
  char buf[260] = "list";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrTitle = "Save the playlist";
  ofn.lpstrFilter = "Playlists (*.m3u)\0*.m3u\0";
  ofn.lpstrInitialDir = m.c_str();
  ofn.lpstrFile = buf;
  ofn.nMaxFile = sizeof buf;
  ofn.lpstrDefExt = "m3u";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  BOOL ok = GetSaveFileName(&ofn);
  EXPECT_EQ(hand.Failed(), "");
  ASSERT_TRUE(ok);
  EXPECT_EQ(questions.load(), 2);
  EXPECT_EQ(std::string(buf), m + "/list.m3u");
}

// Shared by the callback, which adds events while the browser runs, and the script's thread, which
// reads them; mu guards events. initial is set before either starts and only read afterwards, so
// it needs no lock.
struct BrowseLog {
  std::mutex mu;
  std::vector<std::string> events;
  std::string initial;
  void Add(const std::string& e) {
    std::lock_guard lk(mu);
    events.push_back(e);
  }
};

int BrowseCallback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
  auto* log = reinterpret_cast<BrowseLog*>(data);
  switch (msg) {
    case BFFM_INITIALIZED:
      // Logged before the selection is set, because setting it brings the first "selected" event,
      // and the test checks that order.
      log->Add("initialized");
      SendMessage(dlg, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>("Where the songs go"));
      // TRUE says that the last argument is a path; with FALSE it is an ID list, as the script
      // uses for the computer.
      SendMessage(dlg, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(log->initial.c_str()));
      return 0;
    case BFFM_SELCHANGED: {
      // lp is an ID list here. An entry with no path, such as the computer, gives an empty string
      // and is logged as "<virtual>".
      std::string p = plat::PathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lp));
      log->Add("selected " + (p.empty() ? std::string("<virtual>") : p));
      return 0;
    }
    case BFFM_VALIDATEFAILED:
      log->Add(std::string("failed ") + reinterpret_cast<const char*>(lp));
      return 1;  // stay open
  }
  return 0;
}

TEST_F(Pickers, FolderBrowserByInputWithCallbacksValidationAndFileSystemFoldersOnly) {
  BrowseLog log;
  log.initial = music_;
  Hand hand([&](Hand& h) {
    HWND dlg = nullptr;
    h.Check(WaitFor([&] { return (dlg = FindWith("Browse For Folder", kBrowserTree)) != nullptr; }), "it shows");
    if (!dlg) return;
    HWND tree = GetDlgItem(dlg, kBrowserTree), edit = GetDlgItem(dlg, kBrowserEdit), ok = GetDlgItem(dlg, IDOK);
    h.Check(WaitFor([&] { return Text(edit) == "Music"; }), "the callback selected Music: " + Text(edit));
    h.Check(Text(GetDlgItem(dlg, kBrowserStatus)) == "Where the songs go", "the status text");
    // The computer has no path: OK is off for it.
    LPITEMIDLIST computer = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
    SendMessage(dlg, BFFM_SETSELECTION, FALSE, reinterpret_cast<LPARAM>(computer));
    // Can be freed right away, since SendMessage returns only after the browser has handled the
    // message.
    ILFree(computer);
    h.Check(WaitFor([&] { return Text(edit) == "Computer" && !IsWindowEnabled(ok); }), "OK off for Computer");
    SendMessage(dlg, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(log.initial.c_str()));
    h.Check(WaitFor([&] { return IsWindowEnabled(ok); }), "OK on for Music");
    // Keys in the tree: open Music, down to Albums.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tree), TRUE);
    // Arrow keys go to the focused control, so the focus is awaited before they are pressed.
    h.Check(WaitFor([&] { return GetFocus() == tree; }), "the tree has the focus");
    Press(VK_RIGHT);
    Press(VK_DOWN);
    h.Check(WaitFor([&] { return Text(edit) == "Albums"; }), "Albums selected: " + Text(edit));
    // A typed name that is no folder goes to the callback, which keeps the
    // browser open; a typed path is taken.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    Type("no such folder");
    Press(VK_RETURN);
    h.Check(WaitFor([&] {
              // The browser's thread may be adding an event at this moment.
              std::lock_guard lk(log.mu);
              return !log.events.empty() && log.events.back() == "failed no such folder";
            }),
            "the validation callback");
    h.Check(IsWindow(dlg), "still open");
    Type(Place("media/STICK/songs"));
    Press(VK_RETURN);
    h.Finish(dlg);
  });
  char name[260] = {};
  BROWSEINFO bi{};
  bi.lpszTitle = "Choose the folder of your songs";
  bi.pszDisplayName = name;
  // The validation callback needs both BIF_EDITBOX and BIF_VALIDATE; BIF_RETURNONLYFSDIRS is what
  // turns OK off for the computer.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE;
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
  EXPECT_EQ(hand.Failed(), "");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(plat::PathFromIDList(chosen), Place("media/STICK/songs"));
  EXPECT_STREQ(name, "songs");
  ILFree(chosen);
  // The script has been joined and the browser has returned, so events is read without the lock.
  // The size is asserted because fixed positions are read next.
  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(log.events[0], "initialized") << "nothing is heard before";
  EXPECT_EQ(log.events[1], "selected " + music_);
  // These two are looked for anywhere in the log, because only the first two events have a fixed
  // place.
  bool albums = false, virtual_seen = false;
  for (const std::string& e : log.events) {
    albums = albums || e == "selected " + music_ + "/Albums";
    virtual_seen = virtual_seen || e == "selected <virtual>";
  }
  EXPECT_TRUE(albums);
  EXPECT_TRUE(virtual_seen);
}

}  // namespace
