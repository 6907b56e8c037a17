// The library's windows on the headless display: the name dialog and the
// transfer dialog driven by scripted input (alone, and shown by the library
// for a player's folder and a copy), and their looks against the images in
// tests/golden/ (QMZ_UPDATE_GOLDEN=1 renews them; look at the new ones).
#include <atomic>

#include "QMZ_Controls/tests/controls_fixture.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "QMZ_Device/src/device_windows.h"
#include "device_fixture.h"
#include "plat/window_input.h"

namespace devtest {
namespace {

using QMZ::Dialog::CreateFolderWindow;
using QMZ::Dialog::QMZ_Dialog_CreateFolder;

// Drives the name dialog and the transfer dialog with scripted mouse and keys, and checks the
// windows together with the models they write their outcome to. A modeless dialog is worked from
// the test thread, with ctltest::Settle after each input. When the library shows a modal dialog,
// the test thread is held inside that call, so an Answerer set up beforehand with the thread's id
// does the typing and clicking and polls with WaitFor. Tests that need a player call Connect first
// and then look at its storage folder for the result.
std::string TextOf(HWND dlg, int id) {
  // Filled with zeros, so the result is an empty string if nothing is written. Longer texts are
  // cut to fit.
  char buf[512] = {};
  ::GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

// The point is in screen coordinates, as GetWindowRect gives them, and goes straight to
// plat::input::Click.
POINT CentreOf(HWND w) {
  RECT r;
  ::GetWindowRect(w, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void PressKey(UINT vk) {
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
}

// Waits (at most ms) for pred, without pumping: for the answering thread.
bool WaitFor(const std::function<bool()>& pred, DWORD ms = 10000) {
  // The condition is tried before the clock is read, so one that already holds succeeds even with
  // ms 0.
  const auto end = plat::GetTickCount64() + ms;
  while (!pred()) {
    if (plat::GetTickCount64() > end) return false;
    plat::Sleep(1);
  }
  return true;
}

// Adds a connected player to the base fixture. SetUp does not plug one in; tests of the windows
// alone leave storage_ and device_ empty.
class DeviceWindowsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(ctltest::LoadEnglish());
  }
  // A disk player of the RP-G8 row reached as plain mass storage.
  void Connect(const std::string& faults = "") {
    // The faults must be set before Plug, which writes them into the player's marker. Plug in turn
    // must come before LetterOf, which finds the drive by the serial "G8" among the back end's
    // disks.
    Player p("g8", "disk", 0x5031, 0x100, "G8", "RP-G8");
    p.faults = faults;
    storage_ = Plug(p);
    device_ = std::make_unique<TestUms>(14, LetterOf("G8"));
    ASSERT_NE(device_->GetFolder(), nullptr);
  }
  // The name dialog for a model, shown modeless with the focus in its box.
  std::unique_ptr<CreateFolderWindow> ShowNameDialog(QMZ_Dialog_CreateFolder& model) {
    // The window works on the caller's model, so the model must last until the window is
    // destroyed.
    auto w = std::make_unique<CreateFolderWindow>(model, nullptr);
    EXPECT_TRUE(w->Create(CreateFolderWindow::kTemplate, nullptr));
    w->ShowWindow(SW_SHOW);
    ::SetActiveWindow(w->m_hWnd);
    ::SetFocus(::GetDlgItem(w->m_hWnd, CreateFolderWindow::kEditID));
    // Lets the show and focus messages run, so that text typed next lands in the box.
    ctltest::Settle();
    return w;
  }

  std::string storage_;
  std::unique_ptr<TestUms> device_;
};

TEST_F(DeviceWindowsTest, TheNameBoxKeepsOutWhatANameCannotHold) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"a/b", "ab"},
      {"\\/:*?\"<>|", ""},
      {"x\\y/z:1*2?3\"4<5>6|7", "xyz1234567"},
      {".hidden", "hidden"},
      {"..", ""},
      {"a.b", "a.b"},
      {"v1.0.", "v1.0."},
      {"노래 목록", "노래 목록"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new model and dialog for each case: the rule for dots depends on the position, so the box
    // must start empty.
    QMZ_Dialog_CreateFolder model(nullptr);
    auto w = ShowNameDialog(model);
    plat::input::Text(c.typed);
    ctltest::Settle();
    EXPECT_EQ(TextOf(w->m_hWnd, CreateFolderWindow::kEditID), c.kept);
    w->DestroyWindow();
  }
}

// One dialog goes through an empty OK, a refused name and an accepted one, so each step also shows
// that the step before left it usable.
TEST_F(DeviceWindowsTest, OkTakesANameAndRefusesALeadingDotCancelEnds) {
  QMZ_Dialog_CreateFolder model(nullptr);
  // The string works both ways: it fills the box when the dialog is created, and OK replaces it
  // with what the box then holds.
  model.m_strValue = "Old";
  auto w = ShowNameDialog(model);
  const HWND dlg = w->m_hWnd;
  EXPECT_EQ(w->GetTitle(), Res(9238)) << "the default title";
  EXPECT_EQ(TextOf(dlg, CreateFolderWindow::kLabelID), Res(9239)) << "the default prompt";
  EXPECT_EQ(TextOf(dlg, CreateFolderWindow::kEditID), "Old");

  // An empty box: OK does nothing.
  ::SetDlgItemText(dlg, CreateFolderWindow::kEditID, "");
  ctltest::Click(::GetDlgItem(dlg, IDOK), 10, 10);
  EXPECT_TRUE(::IsWindowVisible(dlg));
  EXPECT_FALSE(model.m_bEnded);
  // An empty name is passed over in silence, unlike the leading dot below, which brings exactly
  // one notice.
  EXPECT_TRUE(TakeShown().empty());

  // A pasted name beginning with a dot is refused at OK, with the notice.
  ::SetDlgItemText(dlg, CreateFolderWindow::kEditID, ".hidden");
  ::SetFocus(::GetDlgItem(dlg, CreateFolderWindow::kEditID));
  PressKey(VK_RETURN);
  ctltest::Settle();
  EXPECT_TRUE(::IsWindowVisible(dlg));
  EXPECT_FALSE(model.m_bEnded);
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, Res(9235));
  EXPECT_EQ(shown[0].caption, Res(9237));
  EXPECT_EQ(shown[0].type, QMZ_MB_NOTICE);

  // A name: OK ends the dialog with it.
  ::SetDlgItemText(dlg, CreateFolderWindow::kEditID, "Songs");
  ctltest::Click(::GetDlgItem(dlg, IDOK), 10, 10);
  EXPECT_TRUE(model.m_bEnded);
  EXPECT_EQ(model.m_nEndCode, QMZ_IDOK);
  EXPECT_EQ(model.m_strValue, "Songs");
  EXPECT_FALSE(::IsWindowVisible(dlg));
  w->DestroyWindow();

  // Cancel ends it without taking the text.
  QMZ_Dialog_CreateFolder other(nullptr);
  other.m_strValue = "kept";
  w = ShowNameDialog(other);
  // Makes the box differ from the model; otherwise the check for "kept" could not tell whether
  // Cancel had taken the text.
  plat::input::Text("typed");
  ctltest::Click(::GetDlgItem(w->m_hWnd, IDCANCEL), 10, 10);
  EXPECT_TRUE(other.m_bEnded);
  EXPECT_EQ(other.m_nEndCode, QMZ_IDCANCEL);
  EXPECT_EQ(other.m_strValue, "kept");
  // w was declared before other and outlives it, so the window has to be destroyed here, while its
  // model still exists.
  w->DestroyWindow();
}

TEST_F(DeviceWindowsTest, APlayerFolderIsNamedAndRenamedThroughTheWindow) {
  Connect();
  UseSkinnedWindows();
  // The notices are recorded, not shown.
  SetMessageBoxHook([this](HWND, const std::string& text, const std::string& caption, UINT type, UINT) {
    std::lock_guard lock(m_);
    shown_.push_back({text, caption, type});
    return QMZ_IDOK;
  });
  QMZ_Folder* f = device_->GetFolder();
  // Taken on the test thread, because the library's dialogs open there while the answers come from
  // another thread.
  const DWORD tid = plat::GetCurrentThreadId();

  struct Step {
    std::string typed;  // then Enter; empty: Cancel
    std::string prompt;
  };
  // The step is copied into the lambda, since the one passed in is a temporary that is gone before
  // the dialog opens. The prompt is passed as a pointer to a string of the test, which outlives
  // the answer.
  auto answer = [&](const Step& step, std::string* prompt) {
    return std::make_unique<ctltest::Answerer>(tid, [step, prompt](HWND dlg) {
      *prompt = TextOf(dlg, CreateFolderWindow::kLabelID);
      if (step.typed.empty()) {
        plat::input::Click(CentreOf(::GetDlgItem(dlg, IDCANCEL)));
        return;
      }
      ::SetDlgItemText(dlg, CreateFolderWindow::kEditID, "");
      plat::input::Text(step.typed);
      // The box was emptied first, so any text in it now has been typed. Enter sent before that
      // could meet an empty box, where OK does nothing.
      WaitFor([&] { return !TextOf(dlg, CreateFolderWindow::kEditID).empty(); });
      PressKey(VK_RETURN);
      // Whatever went wrong, the dialog ends.
      if (!WaitFor([&] { return !::IsWindowVisible(dlg); }, 5000)) ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
  };

  std::string prompt;
  {
    // The slash is dropped and the outer spaces are trimmed, which gives the single folder
    // "NewSongs" and not a "Songs" inside a "New".
    auto a = answer({" New/Songs ", ""}, &prompt);
    EXPECT_TRUE(f->CreateFolder(nullptr, "initial", true));
  }
  EXPECT_EQ(prompt, Res(9239));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "NewSongs"))) << "filtered and trimmed";
  {
    auto a = answer({"Album", ""}, &prompt);
    EXPECT_TRUE(f->RenameFolder(nullptr, "NewSongs", "NewSongs", true));
  }
  EXPECT_EQ(prompt, Res(9252));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "Album")));
  {
    auto a = answer({"", ""}, &prompt);
    EXPECT_FALSE(f->CreateFolder(nullptr, "initial", true)) << "cancelled";
    // Shows that a dialog did appear; a call that failed without one would return false as well.
    EXPECT_TRUE(a->found());
  }
  EXPECT_EQ(Names(storage_), std::vector<std::string>{"Album"});
  EXPECT_TRUE(TakeShown().empty());
}

// The visible dialogs of a thread.
std::vector<HWND> VisibleDialogs(DWORD tid) {
  // The callback must be a plain function and cannot capture, so the list reaches it through the
  // LPARAM. The enumeration ends before the call returns, so the pointer stays valid.
  std::vector<HWND> out;
  ::EnumThreadWindows(
      tid,
      [](HWND h, LPARAM lp) -> BOOL {
        char cls[32] = {};
        ::GetClassName(h, cls, sizeof cls);
        // "#32770" is the system's window class for dialogs; it keeps other top-level windows of
        // the thread out of the list.
        if (std::string(cls) == "#32770" && ::IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

TEST_F(DeviceWindowsTest, ALeadingDotIsRefusedInTheSuitesMessageBox) {
  Connect();
  // Takes the place of the recording hook from SetUp, so that the notice opens as a real window
  // and can be clicked.
  UseSkinnedWindows();
  const DWORD tid = plat::GetCurrentThreadId();
  // Both are set by the answering thread before it ends the name dialog, so they are final once
  // CreateFolder returns.
  bool boxed = false, stayed = false;
  ctltest::Answerer a(tid, [&](HWND dlg) {
    ::SetDlgItemText(dlg, CreateFolderWindow::kEditID, ".hidden");  // pasted: no typing filter
    PressKey(VK_RETURN);
    HWND box = nullptr;
    boxed = WaitFor([&] {
      // The message box opens on the same thread as the name dialog, so it is recognised as the
      // visible dialog that is not dlg.
      for (HWND h : VisibleDialogs(tid))
        if (h != dlg) box = h;
      return box != nullptr;
    });
    if (boxed) {
      plat::Sleep(30);  // the box settles before it is used
      plat::input::Click(CentreOf(::GetDlgItem(box, IDOK)));
      // The box has gone once its owner takes input again.
      WaitFor([&] { return !::IsWindowVisible(box) && ::IsWindowEnabled(dlg); });
      stayed = ::IsWindowVisible(dlg) != 0;
      ::SetDlgItemText(dlg, CreateFolderWindow::kEditID, "Visible");
      plat::input::Click(CentreOf(::GetDlgItem(dlg, IDOK)));
    }
    // Whatever went wrong, the dialog ends.
    if (!WaitFor([&] { return !::IsWindowVisible(dlg); }, 5000)) ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(device_->GetFolder()->CreateFolder(nullptr, "", true));
  EXPECT_TRUE(boxed) << "the notice is shown in the suite's message box";
  EXPECT_TRUE(stayed) << "the name dialog stays open behind it";
  EXPECT_EQ(Names(storage_), std::vector<std::string>{"Visible"});
}

// The steps share one window, and each starts from the state the last one left, so their order
// matters.
TEST_F(DeviceWindowsTest, TheTransferDialogShowsItsModelAndCancelAsksTheCopyToStop) {
  QMZ_TransDialog model(nullptr);
  TransDialogWindow w(model, nullptr);
  ASSERT_TRUE(w.Create(TransDialogWindow::kTemplate, nullptr));
  w.ShowWindow(SW_SHOW);
  ::SetActiveWindow(w.m_hWnd);
  ::SetFocus(w.m_hWnd);
  ctltest::Settle();
  EXPECT_EQ(model.GetReady(), 1);
  EXPECT_EQ(w.GetTitle(), Res(9211));
  EXPECT_EQ(::GetDlgItem(w.m_hWnd, TransDialogWindow::kProgressID), w.Progress().m_hWnd) << "the bar took the place";
  RECT bar;
  ::GetClientRect(w.Progress().m_hWnd, &bar);
  // 51 * 8 + 6 gives a client width of 414, and 9 + 6 a height of 15.
  EXPECT_EQ(bar.right, 51 * 8 + 6);
  EXPECT_EQ(bar.bottom, 9 + 6);
  EXPECT_EQ(w.GetCloseButton()->IsWindowVisible(), FALSE);

  // Message 5474, as a back end sends it.
  const struct {
    // Type 3 sets current * 100 / total: 50 of 200 gives 25. For 3000000000 of 4000000000 the
    // product is 300000000000, too big for 32 bits, and the result is 75. The row with total 0
    // expects that 75 to stay, so the rows must keep their order. Type 2 sets 100 and type 1 sets
    // 0 whatever the counts, type 100 answers 1 and moves nothing, and type 7 has no effect.
    int type;
    DWORD current, total;
    LRESULT result;
    int percent;
  } records[] = {
      {3, 50, 200, 0, 25},
      {3, 3000000000u, 4000000000u, 0, 75},  // 64-bit product
      {3, 10, 0, 0, 75},                     // no total: unchanged
      {2, 0, 0, 0, 100},
      {1, 0, 0, 0, 0},
      {100, 0, 0, 1, 0},  // may the copy go on?
      {7, 0, 0, 0, 0},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " " << r.current << "/" << r.total);
    QMZ_TRANSDIALOG_PROGRESS rec{r.type, r.current, r.total};
    // Sent and not posted: the message carries a pointer to a local record, which must still exist
    // when the dialog reads it.
    EXPECT_EQ(::SendMessage(w.m_hWnd, WM_QMZ_TRANSDIALOG_PROGRESS, 0, reinterpret_cast<LPARAM>(&rec)), r.result);
    ctltest::Settle();
    EXPECT_EQ(w.Progress().GetPos(), r.percent);
  }

  // The worker's texts.
  plat::Thread worker;
  ASSERT_TRUE(worker.Create(
      [&] {
        model.SetMessage("Sending: Song one.mp3");
        model.SetStatus("File 1 of 2");
        model.SetPercent(40);
        return DWORD{0};
      },
      false));
  worker.Wait(5000);
  ctltest::Settle();
  EXPECT_EQ(TextOf(w.m_hWnd, TransDialogWindow::kMessageID), "Sending: Song one.mp3");
  EXPECT_EQ(TextOf(w.m_hWnd, TransDialogWindow::kStatusID), "File 1 of 2");
  EXPECT_EQ(w.Progress().GetPos(), 40);

  // Enter does nothing; Escape asks the copy to stop and the dialog stays.
  PressKey(VK_RETURN);
  ctltest::Settle();
  EXPECT_EQ(model.GetReady(), 1);
  EXPECT_TRUE(w.IsWindowVisible());
  PressKey(VK_ESCAPE);
  ctltest::Settle();
  // Escape only clears the flag that lets the copy go on. The window and the model stay as they
  // are until the close message below.
  EXPECT_EQ(model.GetReady(), 0);
  EXPECT_TRUE(w.IsWindowVisible()) << "open until the worker has stopped";
  EXPECT_FALSE(model.GetView().ended);

  // The worker has stopped: its close ends the dialog.
  model.SetAutoClose(1);
  model.SendCloseMessage();
  ctltest::Settle();
  EXPECT_TRUE(model.GetView().ended);
  EXPECT_FALSE(w.IsWindowVisible());
  w.DestroyWindow();
  // The model outlives its window, so the handle must be cleared, or a later call on the model
  // could address a window that is gone.
  EXPECT_EQ(model.m_hWnd.load(), nullptr);
}

TEST_F(DeviceWindowsTest, CancellingACopyKeepsTheDialogOpenUntilTheWorkerStops) {
  Connect("delay_ms=150\n");
  UseSkinnedWindows();
  SetMessageBoxHook(nullptr);
  // 65536 * 8 is 524288 bytes. Together with the delay this keeps the copy running long enough to
  // be cancelled halfway.
  const std::string big = Pc("big.mp3", std::string(65536 * 8, 'x'));
  const std::string next = Pc("next.mp3", "next");
  QMZ_TransDialog* model = nullptr;
  std::atomic<bool> answered{false};
  bool open_after_cancel = false, found = false;
  // Set after UseSkinnedWindows so that this runner is the one in force. It gives the test the
  // model and lets it put an Answerer around DoModal.
  SetTransDialogRunner([&](QMZ_TransDialog& m) {
    // Kept only to show later that the runner was called; it is compared with null and not
    // followed.
    model = &m;
    INT_PTR rc;
    {
      ctltest::Answerer a(plat::GetCurrentThreadId(), [&](HWND dlg) {
        // Cancel waits for the first progress, so that the copy of big.mp3 is under way and there
        // is something to clean up.
        if (WaitFor([&] { return m.GetView().percent > 0; })) {
          plat::input::Click(CentreOf(::GetDlgItem(dlg, IDCANCEL)));
          if (WaitFor([&] { return m.GetReady() == 0; }))
            open_after_cancel = ::IsWindowVisible(dlg) && !m.GetView().ended;
        }
        // Set on each path, even when a wait above has failed; otherwise the runner would sit out
        // its full ten seconds.
        answered = true;
      });
      TransDialogWindow w(m, nullptr);
      rc = w.DoModal();
      // The model lives until this returns: the answer is in before that.
      EXPECT_TRUE(WaitFor([&] { return answered.load(); }));
      found = a.found();
    }
    return rc;
  });
  // The call returns true although the copy was cancelled; the cancel is reported through
  // GetResult.
  EXPECT_TRUE(device_->GetFolder()->DownloadFiles(nullptr, {big, next}, 1));
  EXPECT_TRUE(found);
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(open_after_cancel) << "Cancel leaves the dialog open while the worker stops";
  EXPECT_EQ(device_->GetFolder()->GetResult(), QMZDV_ERROR_TRANS_CANCEL);
  EXPECT_TRUE(Names(storage_).empty()) << "no partial file, and the later file is skipped";
}

// Texts and percentage are fixed and the focus is taken away before each picture, so that no caret
// or focus mark can make it differ from the stored image.
TEST_F(DeviceWindowsTest, Looks) {
  {
    QMZ_TransDialog model(nullptr);
    TransDialogWindow w(model, nullptr);
    ASSERT_TRUE(w.Create(TransDialogWindow::kTemplate, nullptr));
    model.SetMessage("Sending: Song one.mp3");
    model.SetStatus("File 1 of 2");
    model.SetPercent(40);
    w.ShowWindow(SW_SHOW);
    ::SetFocus(nullptr);
    ctltest::Settle();
    ctltest::ExpectLooksLike(w.m_hWnd, "trans_dialog");
    w.DestroyWindow();
  }
  {
    QMZ_Dialog_CreateFolder model(nullptr);
    model.m_strValue = "New Songs";
    CreateFolderWindow w(model, nullptr);
    ASSERT_TRUE(w.Create(CreateFolderWindow::kTemplate, nullptr));
    w.ShowWindow(SW_SHOW);
    ::SetFocus(nullptr);
    ctltest::Settle();
    ctltest::ExpectLooksLike(w.m_hWnd, "name_dialog");
    w.DestroyWindow();
  }
}

}  // namespace
}  // namespace devtest
