/*
 * Runs a move, copy, delete or rename of one path and handles the questions, progress and notices
 * around it. RunFolderOperation checks the request, asks where needed, and hands the work as a job
 * to the QMZ_FolderOpUi it was given. The window version runs that job on the progress dialog's
 * thread, where a ProgressJob carries the job in and its status out. Each progress report updates
 * the dialog and returns whether to go on, which is how a cancel reaches the file operation. The
 * final status is then turned into a QMZ_FolderOpResult.
 */
#include <atomic>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_FolderOperation.h"
#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_TREEDLG.h"
#include "plat/file.h"
#include "plat/path.h"

namespace QMZ::Main {

namespace {

using QMZ::Controls::QMZ_MessageBox;
using QMZ::Dialog::QMZ_Dialog_CommonProgress;

std::string Res(UINT id) { return QMZ_MessageBox::QMZ_GetResString(id); }

// The text with its first "%s" replaced by arg (and "%d"s by the numbers);
// the argument is never read as a format.
std::string Fill(UINT id, const std::string& arg) {
  std::string text = Res(id);
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

// Each pass fills the first "%d" still left, so "%d of %d" with 3 and 10 becomes "3 of 10". A text
// with fewer places drops the numbers left over.
std::string Fill2(UINT id, long long a, long long b) {
  std::string text = Res(id);
  for (long long v : {a, b}) {
    const auto at = text.find("%d");
    if (at == std::string::npos) break;
    text.replace(at, 2, std::to_string(v));
  }
  return text;
}

// Lives on the stack of RunWithProgress and only points to the job, so both must outlast the
// dialog's thread.
struct ProgressJob {
  const QMZ_FolderOpJob* job = nullptr;
  std::string title;
  plat::Status result;
};

unsigned ProgressThread(QMZ_Dialog_CommonProgress* dialog) {
  auto* data = static_cast<ProgressJob*>(dialog->m_pData);
  dialog->SetTitle(data->title.c_str());
  // The positions below are in thousandths of the whole.
  dialog->SetProgressMax(1000);
  dialog->EnableCancel(1);
  dialog->SetAutoClose(1);
  dialog->Update();
  data->result = (*data->job)([dialog](const plat::FileOpProgress& p) {
    // The name of the item in hand: whole paths would not fit the line.
    dialog->SetMessage(plat::FileName(p.current).c_str());
    dialog->SetStatus(Fill2(IDS_FOLDEROP_STATUS, static_cast<long long>(p.done_items),
                            static_cast<long long>(p.total_items)).c_str());
    // Bytes are preferred: 250 of 2000 gives 125. When there are no bytes to count, as with empty
    // files, items are used: 1 of 4 gives 250. With neither total the bar stays at 0, which also
    // avoids a division by zero.
    int pos = 0;
    if (p.total_bytes > 0)
      pos = static_cast<int>(p.done_bytes * 1000 / p.total_bytes);
    else if (p.total_items > 0)
      pos = static_cast<int>(p.done_items * 1000 / p.total_items);
    dialog->SetProgressPos(pos);
    dialog->Update();
    // False asks the operation to stop, once the user has cancelled the dialog.
    return dialog->IsTerminated() == 0;
  });
  return 0;
}

}  // namespace

// Any answer but Yes counts as a refusal.
bool QMZ_FolderOpWindowUi::Ask(const std::string& text, const std::string& caption) {
  return QMZ_MessageBox::Show(m_pOwner, text.c_str(), caption.c_str(), 4, 0) == IDYES;
}

void QMZ_FolderOpWindowUi::Notice(const std::string& text, const std::string& caption) {
  QMZ_MessageBox::Show(m_pOwner, text.c_str(), caption.c_str(), 8001, 0);
}

plat::Status QMZ_FolderOpWindowUi::RunWithProgress(const std::string& title, bool show, const QMZ_FolderOpJob& job) {
  // The job still needs a progress callback; this one shows nothing and lets it run to the end.
  if (!show) return job([](const plat::FileOpProgress&) { return true; });
  ProgressJob data;
  data.job = &job;
  data.title = title;
  // Set beforehand for the case that the dialog ends before the thread has run the job. The caller
  // then sees a cancel and not a success.
  data.result = plat::MakeError(ERROR_CANCELLED, "the progress dialog ended before the operation started");
  const unsigned rc = QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(m_pOwner, &ProgressThread, &data);
  // Without a dialog the operation still runs, unseen.
  if (rc == 0xFFFFFFFFu) return job([](const plat::FileOpProgress&) { return true; });
  return data.result;
}

// Cancelled means stopped during the work, Declined means a question was answered with no, and
// Failed covers bad requests as well as errors.
QMZ_FolderOpResult RunFolderOperation(QMZ_FolderOpUi& ui, int kind, int flags, const std::string& from,
                                      const std::string& to, const std::string& title) {
  const std::string caption = Res(IDS_FOLDEROP_CAPTION);
  // This flag silences notices only; the questions below are still asked.
  const bool errors = !(flags & QMZ_FOF_NOERRORUI);
  plat::FileOpKind op;
  UINT titleId;
  switch (kind) {
    case QMZ_FO_MOVE: op = plat::FileOpKind::Move; titleId = IDS_FOLDEROP_TITLE_MOVE; break;
    case QMZ_FO_COPY: op = plat::FileOpKind::Copy; titleId = IDS_FOLDEROP_TITLE_COPY; break;
    case QMZ_FO_DELETE: op = plat::FileOpKind::Delete; titleId = IDS_FOLDEROP_TITLE_DELETE; break;
    case QMZ_FO_RENAME: op = plat::FileOpKind::Rename; titleId = IDS_FOLDEROP_TITLE_RENAME; break;
    default: return QMZ_FolderOpResult::Failed;
  }
  // A delete has no target, so an empty one is accepted there. Bad arguments fail without a
  // notice.
  if (from.empty() || (kind != QMZ_FO_DELETE && to.empty())) return QMZ_FolderOpResult::Failed;
  // Checked before the question, so the user is not asked to confirm deleting something that is
  // not there.
  if (plat::GetFileAttributes(from) == plat::INVALID_FILE_ATTRIBUTES) {
    if (errors) ui.Notice(Fill(IDS_FOLDEROP_NOT_FOUND, from), caption);
    return QMZ_FolderOpResult::Failed;
  }
  plat::FileOpOptions options;
  options.rename_on_collision = (flags & QMZ_FOF_RENAMEONCOLLISION) != 0;
  // Only a delete can go to the trash; for the other kinds the undo flag has no effect.
  options.to_trash = kind == QMZ_FO_DELETE && (flags & QMZ_FOF_ALLOWUNDO);
  if (kind == QMZ_FO_DELETE && !(flags & QMZ_FOF_NOCONFIRMATION) &&
      !ui.Ask(Fill(options.to_trash ? IDS_FOLDEROP_ASK_TRASH : IDS_FOLDEROP_ASK_DELETE, plat::FileName(from)), caption))
    return QMZ_FolderOpResult::Declined;

  const std::string shownTitle = title.empty() ? Res(titleId) : title;
  const bool show = !(flags & QMZ_FOF_SILENT);
  // Works on a copy of the options with the progress callback added, so it can run a second time
  // with changed options.
  auto run = [&](const plat::FileOpOptions& base) {
    return ui.RunWithProgress(shownTitle, show, [&](const QMZ_FolderOpProgress& progress) {
      plat::FileOpOptions o = base;
      o.progress = progress;
      return plat::FileOperation(op, {from}, to, o);
    });
  };
  plat::Status st = run(options);
  // This question is asked even when confirmations are switched off, because the caller asked for
  // a delete that can be undone and this one cannot.
  if (!st.ok() && kind == QMZ_FO_DELETE && options.to_trash && st.error().code == ERROR_NOT_SUPPORTED) {
    // No trash can take it: deleting for good only when the user says so.
    if (!ui.Ask(Fill(IDS_FOLDEROP_ASK_NO_TRASH, plat::FileName(from)), caption)) return QMZ_FolderOpResult::Declined;
    options.to_trash = false;
    st = run(options);
  }
  if (st.ok()) return QMZ_FolderOpResult::Done;
  if (st.error().code == ERROR_CANCELLED) return QMZ_FolderOpResult::Cancelled;
  if (errors) {
    std::string why;
    // Names the path that is in the way. For a rename that is the target itself; for a move or
    // copy it is the item's name inside the target folder, so "/a/x.txt" into "/b" gives
    // "/b/x.txt".
    if (st.error().code == ERROR_ALREADY_EXISTS)
      why = Fill(IDS_FOLDEROP_EXISTS, kind == QMZ_FO_RENAME ? to : plat::Join(to, plat::FileName(from)));
    else if (st.error().code == ERROR_INVALID_PARAMETER && kind != QMZ_FO_DELETE)
      why = Res(IDS_FOLDEROP_INTO_ITSELF);
    else
      why = st.error().message;
    ui.Notice(Fill(IDS_FOLDEROP_FAILED, why), caption);
  }
  return QMZ_FolderOpResult::Failed;
}

}  // namespace QMZ::Main
