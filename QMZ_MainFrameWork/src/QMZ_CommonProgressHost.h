// The player-access library's long jobs (the photo and video copier's
// uploads, deletions on a player) shown in the suite's common progress
// dialog (QMZ_Dialog_CommonProgress).
//
// UseCommonProgressDialog makes RunProgressDialog (QMZ_DeviceHooks.h) run
// the job on the dialog's worker thread under the modal dialog, owned by the
// window it is given; the job's QMZ_ProgressDialog is the running dialog,
// its window the one that takes the copier's WM_COPYDATA records. Called on
// the user-interface thread, as UseSkinnedWindows is; setting the runner to
// an empty function restores the library's window-less default.
#pragma once

namespace QMZ::Main {

void UseCommonProgressDialog();

}  // namespace QMZ::Main
