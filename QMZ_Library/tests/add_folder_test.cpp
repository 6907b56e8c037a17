// The manager's old folder entry point only tells the user, in the suite's
// message box, and adds nothing.
#include <gtest/gtest.h>
#include <string>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Library.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace {

using QMZ::Controls::QMZ_MessageBox;

// The using-declaration makes AddFolder callable from the test body.
class Manager : public QMZ::Library::QMZ_Manager {
 public:
  Manager() : QMZ_Manager(0) {}
  using QMZ_Manager::AddFolder;
};

struct Found {
  HWND box = nullptr;
};

// Returning FALSE ends the enumeration at the first visible window of the standard dialog class
// "#32770"; a box not yet visible is passed over and found on a later poll.
BOOL FindBox(HWND h, LPARAM lp) {
  char cls[16] = {};
  GetClassName(h, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(h)) {
    reinterpret_cast<Found*>(lp)->box = h;
    return FALSE;
  }
  return TRUE;
}

TEST(AddFolder, ShowsTheNoticeAndAddsNothing) {
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.ok());
  plat::SetResourceHandle(*eng);
  const DWORD me = plat::GetCurrentThreadId();
  std::string title;
  bool found = false;
  plat::Thread answer;
  // The message box holds AddFolder until it is answered, so the answering thread must start
  // before the call. It polls 1000 times at 5 ms, about five seconds, then gives up with found
  // still false.
  answer.Create(
      [&] {
        for (int i = 0; i < 1000; ++i) {
          Found f;
          EnumThreadWindows(me, &FindBox, reinterpret_cast<LPARAM>(&f));
          if (f.box) {
            found = true;
            // The title is taken just from the suite's own box; another dialog leaves it empty and
            // fails the checks below.
            if (auto* box = dynamic_cast<QMZ_MessageBox*>(CWnd::FromHandlePermanent(f.box)))
              title = box->GetTitle().str();
            PostMessage(f.box, WM_COMMAND, IDOK, 0);
            break;
          }
          plat::Sleep(5);
        }
        return DWORD{0};
      },
      false);
  Manager m;
  const unsigned items = m.m_Library.Count(), lists = m.m_PlaylistSet.Count();
  EXPECT_EQ(m.AddFolder(QMZ::Library::QMZ_NONE, "/music"), 0u);
  // The thread writes found and title without a lock, so they may be read only after the join.
  answer.Join();
  EXPECT_TRUE(found) << "the box was shown";
  EXPECT_EQ(title, QMZ_MessageBox::QMZ_GetResString(5231));
  EXPECT_FALSE(title.empty());
  EXPECT_EQ(m.m_Library.Count(), items);
  EXPECT_EQ(m.m_PlaylistSet.Count(), lists);
  plat::SetResourceHandle(nullptr);
  plat::FreeResourceLibrary(*eng);
}

}  // namespace
