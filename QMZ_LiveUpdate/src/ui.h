// Where the live-update program's messages and questions go: the program
// installs one that shows boxes; tests install one that records them and
// answers as told. Without one, a message is written to the log and a
// question is answered No (the safe answer: nothing is ended or changed).
//
// Threads: Current() and the installed object may be used from any thread
// (the download and setup workers show boxes too).
#pragma once
#include <string>

#include "plat/winuser.h"

namespace QMZ::LiveUpdate {

// Captions of the program's boxes.
constexpr char kCaptionList[] = "QMZ LiveUpdate";
constexpr char kCaptionDownload[] = "QMZ HttpDown";

// Box kinds (the plain box's icon styles).
constexpr UINT kBoxError = 0x10;
constexpr UINT kBoxWarning = 0x30;
constexpr UINT kBoxInformation = 0x40;

class QMZ_LiveUpdateUi {
 public:
  virtual ~QMZ_LiveUpdateUi() = default;
  // A box with an OK button; owner may be null.
  virtual void Message(HWND owner, const std::string& text, const std::string& caption, UINT kind);
  // A Yes/No question; true for Yes.
  virtual bool Ask(HWND owner, const std::string& text, const std::string& caption);

  static QMZ_LiveUpdateUi& Current();
  // nullptr: back to the logging default. The object must outlive its use.
  static void Install(QMZ_LiveUpdateUi* ui);
};

}  // namespace QMZ::LiveUpdate
