// The hooks that show the suite's skinned windows (see QMZ_DeviceHooks.h).
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "device_windows.h"
#include "hooks_internal.h"

namespace QMZ::Device {

void UseSkinnedWindows() {
  SetMessageBoxHook([](HWND owner, const std::string& text, const std::string& caption, UINT type, UINT icon) {
    const UINT answer = QMZ::Controls::QMZ_MessageBox::Show(owner, text.c_str(),
                                                           caption.empty() ? nullptr : caption.c_str(), type, icon);
    if (answer != static_cast<UINT>(-1)) return static_cast<int>(answer);
    // No box could be shown: the answer of a user who declines.
    if (type == QMZ_MB_YESNO || type == 8004) return QMZ_IDNO;
    if (type == QMZ_MB_OKCANCEL) return QMZ_IDCANCEL;
    return QMZ_IDOK;
  });
  SetTransDialogRunner([](QMZ_TransDialog& model) -> INT_PTR {
    TransDialogWindow window(model, model.m_hOwner ? CWnd::FromHandle(model.m_hOwner) : nullptr);
    const INT_PTR rc = window.DoModal();
    // Without a window the copy still runs, and still ends.
    if (rc == -1 && !model.GetView().ended) return RunTransDialogHeadless(model);
    return rc;
  });
  SetNameDialogRunner([](QMZ::Dialog::QMZ_Dialog_CreateFolder& model) -> INT_PTR {
    QMZ::Dialog::CreateFolderWindow window(model, model.m_hParent ? CWnd::FromHandle(model.m_hParent) : nullptr);
    const INT_PTR rc = window.DoModal();
    return rc == -1 ? QMZ_IDCANCEL : rc;
  });
}

}  // namespace QMZ::Device
