// A folder operation of the folder panel (move, copy, delete, rename) over
// the shell's file operation, with this program's own questions, progress
// and error messages. The user interface is a small interface so that the
// folder panel shows skinned boxes and the common progress dialog, and
// tests answer by script.
//
// Paths are handed on whole: no length limit, nothing cut.
//
// Threads: RunFolderOperation on the user-interface thread; the job given
// to QMZ_FolderOpUi::RunWithProgress may run on a worker.
#pragma once
#include <functional>
#include <string>

#include "plat/framework.h"
#include "plat/shell.h"

namespace QMZ::Main {

// Texts of the folder operations (resource ids).
constexpr UINT IDS_FOLDEROP_CAPTION = 1380;
constexpr UINT IDS_FOLDEROP_ASK_TRASH = 1381;        // "%s": the folder
constexpr UINT IDS_FOLDEROP_ASK_DELETE = 1382;       // "%s": deleting for good
constexpr UINT IDS_FOLDEROP_ASK_NO_TRASH = 1383;     // "%s": no trash can take it
constexpr UINT IDS_FOLDEROP_FAILED = 1384;           // "%s": the reason
constexpr UINT IDS_FOLDEROP_TITLE_MOVE = 1385;
constexpr UINT IDS_FOLDEROP_TITLE_COPY = 1386;
constexpr UINT IDS_FOLDEROP_TITLE_DELETE = 1387;
constexpr UINT IDS_FOLDEROP_TITLE_RENAME = 1388;
constexpr UINT IDS_FOLDEROP_STATUS = 1389;           // "%d of %d"
constexpr UINT IDS_FOLDEROP_EXISTS = 1390;           // "%s": the target
constexpr UINT IDS_FOLDEROP_INTO_ITSELF = 1391;
constexpr UINT IDS_FOLDEROP_NOT_FOUND = 1392;        // "%s": the source

// Called with each step of the operation; false once the user cancelled.
using QMZ_FolderOpProgress = std::function<bool(const plat::FileOpProgress&)>;
using QMZ_FolderOpJob = std::function<plat::Status(const QMZ_FolderOpProgress&)>;

class QMZ_FolderOpUi {
 public:
  virtual ~QMZ_FolderOpUi() = default;
  // A yes/no question; true for yes.
  virtual bool Ask(const std::string& text, const std::string& caption) = 0;
  virtual void Notice(const std::string& text, const std::string& caption) = 0;
  // Runs job(progress) and answers its status; progress(p) answers false
  // once the user cancelled. show false: no progress is shown.
  virtual plat::Status RunWithProgress(const std::string& title, bool show, const QMZ_FolderOpJob& job) = 0;
};

// Skinned message boxes and the common progress dialog, owned by owner.
class QMZ_FolderOpWindowUi : public QMZ_FolderOpUi {
 public:
  explicit QMZ_FolderOpWindowUi(CWnd* owner) : m_pOwner(owner) {}
  bool Ask(const std::string& text, const std::string& caption) override;
  void Notice(const std::string& text, const std::string& caption) override;
  plat::Status RunWithProgress(const std::string& title, bool show, const QMZ_FolderOpJob& job) override;

 private:
  CWnd* m_pOwner;
};

// What a folder operation did.
enum class QMZ_FolderOpResult { Done, Declined, Cancelled, Failed };

// Runs the operation (kind QMZ_FO_*, flags QMZ_FOF_*; see QMZ_TREEDLG.h):
// questions before a delete and before deleting for good where no trash
// can take the folder, progress, and the failure's message.
QMZ_FolderOpResult RunFolderOperation(QMZ_FolderOpUi& ui, int kind, int flags, const std::string& from,
                                      const std::string& to, const std::string& title);

}  // namespace QMZ::Main
